/*
 * Exercises the temporary files made beside a target, the sweep that clears leftovers by name, and
 * the lock that gives a folder one holder at a time. The name prefix ties the first two together:
 * creation puts it on, and the sweep goes by it and by the entry being a regular file. The tests
 * work on real files in a fresh folder and check names, modes and errno values.
 */
#include "platform/temp_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(TempFiles, MadeBesideTheTargetWithThePrefixAndPrivate) {
  testing::TempFolder dir;
  std::string temp;
  const int fd = CreateTempFor(dir.File("Lista_OK_144.pdf"), temp);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(fs::path(temp).parent_path(), fs::path(dir.Path()));
  // The target's own name follows the prefix and a dot comes after it; the ending is left open
  // because it differs from one file to the next.
  EXPECT_EQ(fs::path(temp).filename().string().rfind(".corvane-tmp-Lista_OK_144.pdf.", 0), 0u)
      << temp;
  struct stat st {};
  ASSERT_EQ(::stat(temp.c_str(), &st), 0);
  // The mask keeps the permission bits alone, without the file type: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ReleaseTemp(temp);
  ::unlink(temp.c_str());

  // Cleared first, so that the ENOENT checked below can only come from this call.
  errno = 0;
  EXPECT_EQ(CreateTempFor(dir.File("no-such-folder/Lista_OK_144.pdf"), temp), -1);
  EXPECT_EQ(errno, ENOENT);
}

// Only what a run of ours leaves: a regular file with the prefix. A user's backups, the old
// naming's look-alikes, and folders or links that happen to carry the prefix all stay.
TEST(TempFiles, LeftoversAreRemovedByPrefixOnly) {
  testing::TempFolder dir;
  struct Entry {
    const char* name;
    enum { File, Folder, Link } kind;
    bool removed;
  };
  const Entry entries[] = {
      {".corvane-tmp-Lista_OK_144.pdf.Ab12Cd", Entry::File, true},
      {".corvane-tmp-CLASAMENT-WW.txt.x", Entry::File, true},
      {"Lista_OK_144.pdf.backup", Entry::File, false},
      {"Lista_OK_144.pdf.Ab12Cd", Entry::File, false},
      {"corvane-tmp-no-dot", Entry::File, false},
      {".corvane-tmp-folder", Entry::Folder, false},
      {".corvane-tmp-link", Entry::Link, false},
  };
  testing::WriteBytes(dir.File("target"), "kept");
  for (const Entry& e : entries) {
    if (e.kind == Entry::File) testing::WriteBytes(dir.File(e.name), "x");
    if (e.kind == Entry::Folder) fs::create_directory(dir.File(e.name));
    if (e.kind == Entry::Link) fs::create_symlink(dir.File("target"), dir.File(e.name));
  }
  const std::vector<std::string> removed = RemoveLeftoverTempFiles(dir.Path());
  // symlink_status looks at the link itself. Plain exists on the path would follow it and answer
  // for the target instead.
  for (const Entry& e : entries)
    EXPECT_EQ(!fs::exists(fs::symlink_status(dir.File(e.name))), e.removed) << e.name;
  EXPECT_EQ(removed.size(), 2u);
  // The link points at this file, so its content shows that the sweep did not reach through the
  // link.
  EXPECT_EQ(testing::ReadBytes(dir.File("target")), "kept");
}

TEST(FolderLock, OneHolderAtATime) {
  testing::TempFolder dir;
  FolderLock first, second;
  // Both locks ask without waiting. With Wait::Yes the second Take could block for good, since the
  // first holder is in this same thread.
  ASSERT_TRUE(first.Take(dir.Path(), FolderLock::Wait::No));
  EXPECT_EQ(second.Take(dir.Path(), FolderLock::Wait::No).What(), Status::Kind::Busy);
  EXPECT_FALSE(second.Held());
  first.Release();
  EXPECT_TRUE(second.Take(dir.Path(), FolderLock::Wait::No));
  EXPECT_TRUE(second.Held());

  FolderLock missing;
  // A folder that cannot be opened is a System failure and not Busy, and it returns even when
  // asked to wait.
  EXPECT_EQ(missing.Take(dir.File("missing"), FolderLock::Wait::Yes).What(), Status::Kind::System);
  EXPECT_FALSE(missing.Held());
}

}  // namespace
}  // namespace corvane
