// corvane-batch over a band folder holding things that are not logs, and over a broken letterhead:
// every entry left unread is named on standard error, and a failed run says which documents it
// did replace.
#include "app/batch/batch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/hardening/contest.h"

namespace corvane::hardening {
namespace {

struct BatchOutcome {
  int status;
  std::vector<std::string> out, err;
};

BatchOutcome Batch(const Contest& c) {
  const std::string base = c.st.settings.programFolder, out = c.st.settings.outputFolder;
  const char* argv[] = {"corvane-batch", "--date",     "2023-05-06", "--band",
                        "144",           "--minim-yo", "0",          "--quiet",
                        "--base",        base.c_str(), "--out",      out.c_str()};
  std::FILE* o = std::tmpfile();
  std::FILE* e = std::tmpfile();
  const int status = batch::RunBatch(static_cast<int>(std::size(argv)), argv, o, e);
  return {status, SplitLines(Drain(o)), SplitLines(Drain(e))};
}

TEST(BatchHardening, EntriesThatAreNoFilesAreNamedWithTheReason) {
  Contest c;
  c.AddGoodPair();
  ASSERT_EQ(::mkfifo((c.BandFolder() + "FIFO.EDI").c_str(), 0644), 0);
  ASSERT_TRUE(MakeSocket(c.BandFolder(), "SOCKET.EDI"));
  fs::create_symlink(c.Root() + "/moved-away.edi", c.BandFolder() + "YO9GONE.EDI");
  fs::create_directory(c.Root() + "/folder");
  fs::create_directory_symlink(c.Root() + "/folder", c.BandFolder() + "LINKED.EDI");
  fs::create_directory(c.BandFolder() + "SUBFOLDER");  // a plain folder is no log and passes unsaid

  const BatchOutcome o = Batch(c);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out.size(), 4u);
  EXPECT_EQ(
      o.err,
      (std::vector<std::string>{
          "corvane-batch: warning: 144 MHz: skipped Logs144/FIFO.EDI: it is a FIFO, not a file",
          "corvane-batch: warning: 144 MHz: skipped Logs144/LINKED.EDI: it is a link to a folder, "
          "not a file",
          "corvane-batch: warning: 144 MHz: skipped Logs144/SOCKET.EDI: it is a socket, not a file",
          "corvane-batch: warning: 144 MHz: skipped Logs144/YO9GONE.EDI: it is a symbolic link to "
          "nothing",
      }));
}

TEST(BatchHardening, BrokenLetterheadListsOnlyTheDocumentsReplacedAndKeepsTheRankings) {
  Contest c;
  c.AddGoodPair();
  ASSERT_EQ(Batch(c).status, 0);
  const std::string national = ReadBytes(c.Out("CLASAMENT-YO.pdf")),
                    world = ReadBytes(c.Out("CLASAMENT-WW.pdf"));

  // Present, so the check before the first band lets it by; it fails when the rankings print it.
  WriteBytes(c.Letterhead(), "\x89PNG\r\n\x1a\n");
  const BatchOutcome o = Batch(c);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out,
            (std::vector<std::string>{c.Out("Lista_OK_144.pdf"), c.Out("Lista_Erori_144.pdf")}));
  ASSERT_FALSE(o.err.empty());
  EXPECT_EQ(o.err.back().rfind("corvane-batch: error: JPFPDF error: ", 0), 0u) << o.err.back();
  EXPECT_NE(o.err.back().find(c.Letterhead()), std::string::npos) << o.err.back();
  EXPECT_EQ(ReadBytes(c.Out("CLASAMENT-YO.pdf")), national);
  EXPECT_EQ(ReadBytes(c.Out("CLASAMENT-WW.pdf")), world);
}

}  // namespace
}  // namespace corvane::hardening
