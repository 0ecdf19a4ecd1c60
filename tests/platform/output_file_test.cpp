/*
 * Exercises OutputFile on a real file system: it is created beside a name or as a scratch file,
 * written in pieces, and then put in place, discarded or read back. WriteAndPlace holds the shared
 * success path and needs a file that was already created; the failure and discard tests drive the
 * steps themselves. Steps report through Status, which is true on success and otherwise carries a
 * kind and a reason. Counts of folder entries show whether a temporary file was left behind.
 */
#include "platform/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::EntriesIn;

// Gives 0 when stat fails, so a missing file cannot pass for one with mode 0644.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Builds the exact message expected of a failed step: "Cannot replace", /t/doc.pdf and EACCES give
// `Cannot replace "/t/doc.pdf": ` followed by the system's text for that error.
std::string Reason(const char* what, const std::string& path, int err) {
  return std::string(what) + " \"" + path + "\": " + std::strerror(err);
}

// Writes two pieces and puts the file in place over an older file at `target`.
void WriteAndPlace(OutputFile& out, const std::string& target) {
  // A failed ASSERT returns from this helper only; the calling test goes on with its own checks.
  ASSERT_TRUE(out.IsOpen());
  ASSERT_TRUE(out.Write("new "));
  ASSERT_TRUE(out.Write("bytes"));
  const Status placed = out.PutInPlace(target);
  EXPECT_TRUE(placed) << placed.Why();
  EXPECT_FALSE(out.IsOpen());
  EXPECT_EQ(testing::ReadBytes(target), "new bytes");
  EXPECT_EQ(ModeOf(target), 0644u);  // the temporary file was private
}

TEST(OutputFile, TakesTheTargetsPlaceWholeAndLeavesNoTemporaryFile) {
  struct Case {
    const char* what;
    enum { BesideTarget, BesideOtherName, Scratch } made;
  };
  const Case cases[] = {
      {"beside its target", Case::BesideTarget},
      {"beside a name in another folder", Case::BesideOtherName},
      {"unnamed scratch file, copied", Case::Scratch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two folders, so that the file can be created in one and placed in the other; `other` must
    // end up empty.
    testing::TempFolder dir, other;
    const std::string target = dir.File("Lista_OK_144.pdf");
    testing::WriteBytes(target, "old");
    OutputFile out;
    const Status created = c.made == Case::BesideTarget      ? out.CreateBeside(target)
                           : c.made == Case::BesideOtherName ? out.CreateBeside(other.File("a.pdf"))
                                                             : out.CreateScratch("corvane-test");
    ASSERT_TRUE(created) << created.Why();
    WriteAndPlace(out, target);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
    EXPECT_EQ(EntriesIn(other.Path()), 0u);
  }
}

TEST(OutputFile, CopiedWhenTheTargetIsOnAnotherFileSystem) {
  struct stat shm {
  }, tmp{};
  // The device numbers tell whether the two folders are on different file systems. A rename cannot
  // cross from one to another, so with equal numbers this test would not reach the copy it is
  // meant for.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(fs::temp_directory_path().c_str(), &tmp) != 0 ||
      shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  testing::TempFolder here, there("/dev/shm");
  const std::string target = there.File("Lista_OK_144.pdf");
  testing::WriteBytes(target, "old");
  OutputFile out;
  ASSERT_TRUE(out.CreateBeside(here.File("Lista_OK_144.pdf")));
  WriteAndPlace(out, target);
  // After a copy the temporary file in the first folder has to be removed separately; a rename
  // would have taken it along.
  EXPECT_EQ(EntriesIn(here.Path()), 0u);
  EXPECT_EQ(EntriesIn(there.Path()), 1u);
}

TEST(OutputFile, FailuresNameTheFileAndKeepTheOldOne) {
  struct Case {
    const char* what;
    const char* madeFor;  // relative to the folder; nullptr for a scratch file
    const char* target;   // where it is put in place
    bool readOnlyTarget;
    const char* failure;  // of the first step that fails
    int err;
  };
  const Case cases[] = {
      {"read-only target", "doc.pdf", "doc.pdf", true, "Cannot replace", EACCES},
      {"temporary file in a missing folder", "none/doc.pdf", "none/doc.pdf", false, "Cannot create",
       ENOENT},
      {"put in place in a missing folder", "doc.pdf", "none/doc.pdf", false, "Cannot replace",
       ENOENT},
      {"scratch copied into a missing folder", nullptr, "none/doc.pdf", false, "Cannot create",
       ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder dir;
    const std::string target = dir.File(c.target);
    // False for the targets under none/, a folder that is never created; there is then no old file
    // to keep and the folder must end up empty.
    const bool hasOld = fs::exists(fs::path(target).parent_path());
    if (hasOld) testing::WriteBytes(target, "old");
    if (c.readOnlyTarget) {
      fs::permissions(target, fs::perms::owner_read);
      // Replaceable can be asked before any file is made and must give the same reason as the full
      // run below.
      EXPECT_EQ(OutputFile::Replaceable(target).Why(), Reason(c.failure, target, c.err));
    }
    OutputFile out;
    Status failed =
        c.madeFor ? out.CreateBeside(dir.File(c.madeFor)) : out.CreateScratch("corvane-test");
    // A successful create means the failure is due in PutInPlace; otherwise `failed` already holds
    // the create error. "doc.pdf" put at "none/doc.pdf" takes the first way, "none/doc.pdf" made
    // beside itself the second.
    if (failed) {
      ASSERT_TRUE(out.Write("new"));
      failed = out.PutInPlace(target);
    }
    EXPECT_EQ(failed.What(), Status::Kind::System);
    EXPECT_EQ(failed.Why(), Reason(c.failure, target, c.err));
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(EntriesIn(dir.Path()), hasOld ? 1u : 0u) << "a temporary file was left behind";
    if (hasOld) {
      EXPECT_EQ(testing::ReadBytes(target), "old");
    }
  }
}

TEST(OutputFile, DiscardedUnplacedLeavesNothing) {
  testing::TempFolder dir;
  const std::string target = dir.File("doc.pdf");
  testing::WriteBytes(target, "old");
  {
    OutputFile dropped;
    ASSERT_TRUE(dropped.CreateBeside(target));
    ASSERT_TRUE(dropped.Write("new"));
    // The old file and the temporary one, which therefore has a name in the folder until it is
    // dropped at the end of the block.
    EXPECT_EQ(EntriesIn(dir.Path()), 2u);
  }
  OutputFile discarded;
  ASSERT_TRUE(discarded.CreateBeside(target));
  discarded.Discard();
  EXPECT_FALSE(discarded.IsOpen());
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
  EXPECT_EQ(testing::ReadBytes(target), "old");
}

// A scratch file as a spool: any stretch of what was written reads back as written, pieces of any
// size; a stretch past the end is an error naming the file.
TEST(OutputFile, ScratchFileReadsBackWhatWasWritten) {
  OutputFile spool;
  ASSERT_TRUE(spool.CreateScratch("corvane-test"));
  std::string written;
  // The growing number varies the piece length: the first piece has 12 bytes, the second, with
  // 7919, has 15.
  for (int i = 0; written.size() < 200000; ++i) {
    const std::string piece = "{\"item\": " + std::to_string(i * 7919) + "}\n";
    ASSERT_TRUE(spool.Write(piece));
    written += piece;
  }
  // The whole text, an empty stretch, an odd start, a stretch from the middle (ending at 131072,
  // within the 200000 or more written) and the last three bytes.
  const std::pair<uint64_t, uint64_t> stretches[] = {
      {0, written.size()}, {0, 0}, {1, 70000}, {65536, 65536}, {written.size() - 3, 3}};
  for (const auto& [at, size] : stretches) {
    std::string read;
    const Status ok = spool.ReadBack(at, size, [&](std::string_view p) { read.append(p); });
    ASSERT_TRUE(ok) << ok.Why();
    EXPECT_EQ(read, written.substr(at, size)) << at << " " << size;
  }
  // Starts three bytes before the end and asks for four, so it runs over by exactly one byte.
  const Status past = spool.ReadBack(written.size() - 3, 4, [](std::string_view) {});
  EXPECT_FALSE(past);
  EXPECT_NE(past.Why().find("corvane-test"), std::string::npos) << past.Why();
}

}  // namespace
}  // namespace corvane
