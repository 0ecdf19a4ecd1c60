/*
 * Checks file placement, atomic writing and the recognition of plain folders on a real disk, with
 * each test working in temporary folders of its own. Placement is judged twice: by what the
 * returned Placement says and by what the folders hold afterwards. The writer is held to the rule
 * that its target keeps the old content until Commit and that no other entry stays in the folder.
 * Failures are expected as std::runtime_error, and where the folder is missing the message must
 * contain the path.
 */
#include "platform/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::EntriesIn;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Bare names, so that a comparison with the expected set also catches a stray temporary file,
// which a check of the target alone would miss.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Placing never replaces a file: a copy or a move lands only on a free name, and leaves nothing
// else behind in either folder.
TEST(PlaceFile, CopiesOrMovesOntoAFreeNameOnly) {
  struct Case {
    const char* what;
    bool move;
    bool taken;
  };
  const Case cases[] = {
      {"copy", false, false},
      {"move", true, false},
      {"copy onto a taken name", false, true},
      {"move onto a taken name", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tmp;
    fs::create_directory(tmp.File("in"));
    fs::create_directory(tmp.File("band"));
    const std::string from = tmp.File("in/YO2AAA.EDI"), to = tmp.File("band/YO2AAA.EDI");
    WriteBytes(from, "PCALL=YO2AAA\r\n");
    if (c.taken) WriteBytes(to, "PCALL=YO9ZZZ\r\n");

    const Placement p = PlaceFile(from, to, c.move);
    EXPECT_EQ(p.placed, !c.taken);
    // Stays empty in all four cases, also when the name was taken and the source is still there.
    EXPECT_TRUE(p.sourceKept.empty());
    EXPECT_EQ(ReadBytes(to), c.taken ? "PCALL=YO9ZZZ\r\n" : "PCALL=YO2AAA\r\n");
    // Only a successful move takes the source away: move onto a free name gives `!true || false`,
    // so it must be gone; the other three cases expect it to remain.
    EXPECT_EQ(fs::exists(from), !c.move || c.taken);
    if (fs::exists(from)) {
      EXPECT_EQ(ReadBytes(from), "PCALL=YO2AAA\r\n");
    }
    EXPECT_EQ(Names(tmp.File("band")), std::set<std::string>{"YO2AAA.EDI"});
  }
}

// A link in the inbox is placed as the file it leads to; the link goes with --move, the file it led
// to stays where it was.
TEST(PlaceFile, LinkIsPlacedAsTheFileItLeadsTo) {
  for (const bool move : {false, true}) {
    TempFolder tmp;
    fs::create_directory(tmp.File("in"));
    fs::create_directory(tmp.File("band"));
    WriteBytes(tmp.File("real.edi"), "PCALL=YO2AAA\r\n");
    // A relative link is resolved from the folder that holds it, so from in/ the file is one level
    // up.
    fs::create_symlink("../real.edi", tmp.File("in/LINK.EDI"));
    const Placement p = PlaceFile(tmp.File("in/LINK.EDI"), tmp.File("band/LINK.EDI"), move);
    EXPECT_TRUE(p.placed) << move;
    EXPECT_FALSE(fs::is_symlink(tmp.File("band/LINK.EDI"))) << move;
    EXPECT_EQ(ReadBytes(tmp.File("band/LINK.EDI")), "PCALL=YO2AAA\r\n") << move;
    EXPECT_EQ(fs::is_symlink(tmp.File("in/LINK.EDI")), !move);
    EXPECT_EQ(ReadBytes(tmp.File("real.edi")), "PCALL=YO2AAA\r\n") << move;
  }
}

TEST(PlaceFile, FailuresNameTheFileAndChangeNothing) {
  TempFolder tmp;
  WriteBytes(tmp.File("A.EDI"), "PCALL=YO2AAA\r\n");
  for (const bool move : {false, true}) {
    try {
      PlaceFile(tmp.File("A.EDI"), tmp.File("missing/A.EDI"), move);
      // ADD_FAILURE records the failure and lets the loop go on to the other mode; FAIL would
      // leave the test here.
      ADD_FAILURE() << "no error, move " << move;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("missing/A.EDI"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadBytes(tmp.File("A.EDI")), "PCALL=YO2AAA\r\n");
  }
  EXPECT_THROW(PlaceFile(tmp.File("none.edi"), tmp.File("B.EDI"), false), std::runtime_error);
  EXPECT_FALSE(fs::exists(tmp.File("B.EDI")));
}

TEST(AtomicFileWriter, PiecesOfAnySizeMakeTheFileOnlyAtCommit) {
  TempFolder tmp;
  const std::string path = tmp.File("data.csv");
  WriteBytes(path, "old");
  // 300000 bytes between two short pieces, so a mix-up in the order of buffered and direct writes
  // would show in the final content.
  const std::string big(300000, 'x');  // past the buffer: written straight through
  {
    AtomicFileWriter file(path);
    file.Write("a,b\r\n");
    file.Write(big);
    file.Write("");
    file.Write("end");
    EXPECT_EQ(ReadBytes(path), "old") << "the old file stands until the commit";
    file.Commit();
  }
  EXPECT_EQ(ReadBytes(path), "a,b\r\n" + big + "end");
  EXPECT_EQ(EntriesIn(tmp.Path()), 1u) << "no temporary file left";
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mode is checked because a temporary file is commonly created private; the finished one
  // must be readable by others.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(AtomicFileWriter, DroppedOrRefusedLeavesTheOldFileAndNoTrace) {
  TempFolder tmp;
  const std::string path = tmp.File("results.json");
  {
    AtomicFileWriter file(path);
    // There is no Commit, so the end of the block destroys the writer with 200000 bytes pending,
    // and neither target nor temporary file may remain.
    file.Write(std::string(200000, 'y'));
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(EntriesIn(tmp.Path()), 0u);

  // A file the user marked read-only is kept.
  WriteBytes(path, "kept");
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
  // The refusal comes from the constructor, before anything is written.
  EXPECT_THROW(AtomicFileWriter{path}, std::runtime_error);
  EXPECT_EQ(ReadBytes(path), "kept");

  // A folder that does not exist: the error names the file.
  try {
    AtomicFileWriter file(tmp.File("missing/results.json"));
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("missing/results.json"), std::string::npos) << e.what();
  }
  // The one entry is the read-only results.json from above; the failed attempts added nothing.
  EXPECT_EQ(EntriesIn(tmp.Path()), 1u);
}

TEST(IsPlainFolder, OnlyAFolderThatIsNoLink) {
  TempFolder tmp;
  fs::create_directory(tmp.File("folder"));
  fs::create_directory_symlink(tmp.File("folder"), tmp.File("link"));
  WriteBytes(tmp.File("file"), "x");
  struct Case {
    const char* name;
    bool plain;
  };
  // The trailing slash matters for "link/": the system then follows the link even in calls that
  // otherwise look at the link itself, so the answer must still be false.
  for (const Case c : {Case{"folder", true}, Case{"folder/", true}, Case{"link", false},
                       Case{"link/", false}, Case{"file", false}, Case{"missing", false}}) {
    EXPECT_EQ(IsPlainFolder(tmp.File(c.name)), c.plain) << c.name;
  }
}

}  // namespace
}  // namespace corvane
