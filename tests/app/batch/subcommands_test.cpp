// The subcommands beside the run, end to end through the batch command's entry point: sort-logs on
// inboxes in temporary folders, check-log on small logs.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/gen/gen.h"
#include "intake/inbox_sort.h"
#include "platform/temp_files.h"
#include "tests/app/batch/band_fixture.h"
#include "tests/app/batch/in_process.h"
#include "tests/support/edi.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;

using corvane::testing::EdiLog;
using corvane::testing::LogHeader;
using corvane::testing::QsoFields;
using corvane::testing::QsoLine;
using corvane::testing::ReadBytes;
using corvane::testing::SplitLines;
using corvane::testing::TempFolder;
using corvane::testing::WriteBytes;

const fs::path kExample = CORVANE_EXAMPLE;
const fs::path kExpected = fs::path(CORVANE_TEST_DATA) / "expected" / "example";

using Outcome = corvane::testing::BatchOutcome;
using corvane::testing::Batch;

std::string Log(const std::string& call, const std::string& band) {
  return EdiLog({.call = call, .locator = "KN05PS", .section = "SOSB", .band = band},
                {QsoLine({.call = "YO9ZZZ", .locator = "KN34AK"})});
}

std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> names;
  if (!fs::exists(root)) return names;
  for (const auto& e : fs::recursive_directory_iterator(root))
    names.insert(fs::relative(e.path(), root).string());
  return names;
}

// ---- sort-logs -------------------------------------------------------------------------------

// Each log goes into the folder of the band its "PBAND=" names, however written; what is no log
// stays, and a subfolder of the inbox is named, not searched.
TEST(SortLogs, EachLogIntoTheBandFolderItsPbandNames) {
  TempFolder tmp;
  const std::string in = tmp.File("in"), base = tmp.File("base");
  fs::create_directories(in + "/old");
  fs::create_directories(base + "/Logs144");
  WriteBytes(in + "/yo2aaa.edi", Log("YO2AAA", "145 MHz"));
  WriteBytes(in + "/YO3BBB_23.EDI", Log("YO3BBB", "1,3 GHz"));
  WriteBytes(in + "/ha1ccc.log", Log("HA1CCC", "70cm"));
  WriteBytes(in + "/DL1DDD.edi", Log("DL1DDD", "24 GHz"));
  WriteBytes(in + "/notes.txt", "Dear committee,\r\nmy logs attached.\r\n");

  const Outcome o = Batch({"sort-logs", "--inbox", in, "--base", base});
  EXPECT_EQ(o.status, 1);  // the folder may hold logs
  EXPECT_EQ(o.out, (std::vector<std::string>{
                       "copied " + in + "/DL1DDD.edi -> " + base + "/Logs24200/DL1DDD.edi",
                       "copied " + in + "/ha1ccc.log -> " + base + "/Logs432/ha1ccc.log",
                       "stays " + in + "/notes.txt: not a log: it has no \"PCALL=\" line",
                       "stays " + in +
                           "/old: a folder: not searched; put the logs in it into the inbox itself",
                       "copied " + in + "/yo2aaa.edi -> " + base + "/Logs144/yo2aaa.edi",
                       "copied " + in + "/YO3BBB_23.EDI -> " + base + "/Logs1296/YO3BBB_23.EDI",
                   }));
  EXPECT_EQ(o.err, (std::vector<std::string>{"corvane-batch: 4 logs copied; 2 files stay in the "
                                             "inbox (1 log among them)"}));
  EXPECT_EQ(Tree(base), (std::set<std::string>{
                            "Logs144", "Logs144/yo2aaa.edi", "Logs1296", "Logs1296/YO3BBB_23.EDI",
                            "Logs432", "Logs432/ha1ccc.log", "Logs24200", "Logs24200/DL1DDD.edi"}));
  EXPECT_EQ(ReadBytes(base + "/Logs1296/YO3BBB_23.EDI"), Log("YO3BBB", "1,3 GHz"));
  EXPECT_EQ(Tree(in).size(), 6u);  // a copy leaves the inbox as it was
}

// A log that cannot go where it belongs stays in the inbox with the reason, and the band folder
// keeps what it held; only a log already in place, byte for byte, counts as sorted.
TEST(SortLogs, LogsWithoutAPlaceStayWithTheReason) {
  struct Case {
    const char* what;
    std::string name, bytes;
    std::vector<std::pair<std::string, std::string>> before;  // files under the base first
    std::string line;                                         // IN stands for the inbox
    int status;
  };
  const std::string log = Log("YO2AAA", "144 MHz");
  std::string utf16 = "\xFF\xFE";
  for (const char c : log) utf16 += std::string{c, '\0'};
  const Case cases[] = {
      {"no band line",
       "A.EDI",
       Log("YO2AAA", ""),
       {},
       "stays IN/A.EDI: it has no \"PBAND=\" line",
       1},
      {"a band outside the contest",
       "A.EDI",
       Log("YO2AAA", "50 MHz"),
       {},
       "stays IN/A.EDI: its \"PBAND=\" line names no band of the contest: \"50 MHz\"",
       1},
      {"name taken",
       "A.EDI",
       log,
       {{"Logs144/A.EDI", "other"}},
       "stays IN/A.EDI: BASE/Logs144/A.EDI is taken by another file",
       1},
      {"name taken but for case",
       "A.EDI",
       log,
       {{"Logs144/a.edi", "other"}},
       "stays IN/A.EDI: BASE/Logs144/a.edi differs from its name only in case",
       1},
      {"already in place",
       "A.EDI",
       log,
       {{"Logs144/a.edi", log}},
       "present IN/A.EDI: BASE/Logs144/a.edi holds the same log (removed from the inbox)",
       0},
      {"band folder differs but for case",
       "A.EDI",
       log,
       {{"logs144/B.EDI", "other"}},
       "stays IN/A.EDI: Logs144/ is missing, but logs144/ differs from it only in case (rename "
       "it)",
       1},
      {"a log saved as UTF-16",
       "A.EDI",
       utf16,
       {},
       "stays IN/A.EDI: not a log: it has no \"PCALL=\" line: it looks like UTF-16 text; save it "
       "as plain text (ANSI or UTF-8) and run the band again",
       1},
      {"no log",
       "A.EDI",
       "\x01\x02\x03",
       {},
       "stays IN/A.EDI: not a log: it has no \"PCALL=\" line: it looks like a binary file, not an "
       "EDI text log; ask the station for its EDI log",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tmp;
    const std::string in = tmp.File("in"), base = tmp.File("base");
    fs::create_directories(in);
    fs::create_directories(base);
    WriteBytes(in + "/" + c.name, c.bytes);
    for (const auto& [path, bytes] : c.before) {
      fs::create_directories(fs::path(base + "/" + path).parent_path());
      WriteBytes(base + "/" + path, bytes);
    }
    const std::set<std::string> baseBefore = Tree(base);
    const Outcome o = Batch({"sort-logs", "--inbox", in, "--base", base, "--move"});
    EXPECT_EQ(o.status, c.status);
    std::string line = c.line;
    line.replace(line.find("IN"), 2, in);
    if (const size_t at = line.find("BASE"); at != std::string::npos) line.replace(at, 4, base);
    EXPECT_EQ(o.out, std::vector<std::string>{line});
    EXPECT_EQ(Tree(base), baseBefore);
    for (const auto& [path, bytes] : c.before) EXPECT_EQ(ReadBytes(base + "/" + path), bytes);
    // --move takes from the inbox only what is in place.
    EXPECT_EQ(fs::exists(in + "/" + c.name), c.line.rfind("present", 0) != 0);
  }
}

// Of two inbox logs whose names differ only in case, the load would read one: the second stays,
// as a second log of the same station.
TEST(SortLogs, TwoInboxNamesAlikeButForCase) {
  TempFolder tmp;
  const std::string in = tmp.File("in"), base = tmp.File("base");
  fs::create_directories(in);
  fs::create_directories(base);
  WriteBytes(in + "/yo2aaa.edi", Log("YO2AAA", "144"));
  WriteBytes(in + "/YO2AAA.EDI", Log("YO2AAA", "2m"));
  const Outcome o = Batch({"sort-logs", "--inbox", in, "--base", base});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, (std::vector<std::string>{
                       "copied " + in + "/YO2AAA.EDI -> " + base + "/Logs144/YO2AAA.EDI",
                       "stays " + in + "/yo2aaa.edi: " + base +
                           "/Logs144/YO2AAA.EDI holds a log of YO2AAA already: keep one of them "
                           "(with --replace, this one takes its place and the other goes to "
                           "Logs144/superseded/)",
                   }));
  EXPECT_EQ(Tree(base), (std::set<std::string>{"Logs144", "Logs144/YO2AAA.EDI"}));
}

// A dry run prints the plan the real run then carries out, and changes nothing; --move empties
// the inbox of the logs it places.
TEST(SortLogs, DryRunPlansWhatTheRunDoes) {
  TempFolder tmp;
  const std::string in = tmp.File("in"), base = tmp.File("base");
  fs::create_directories(in);
  fs::create_directories(base);
  WriteBytes(in + "/A.EDI", Log("YO2AAA", "432 MHz"));
  WriteBytes(in + "/B.EDI", Log("YO2BBB", "VHF"));
  WriteBytes(in + "/C.TXT", "thanks");

  const Outcome plan = Batch({"sort-logs", "--inbox", in, "--base", base, "--move", "--dry-run"});
  EXPECT_EQ(plan.status, 1);
  EXPECT_TRUE(Tree(base).empty());
  EXPECT_EQ(Tree(in).size(), 3u);
  const Outcome run = Batch({"sort-logs", "--inbox", in, "--base", base, "--move"});
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(plan.out.size(), 3u);
  EXPECT_EQ(plan.out[0], "would move " + in + "/A.EDI -> " + base + "/Logs432/A.EDI");
  EXPECT_EQ(run.out[0], "moved " + in + "/A.EDI -> " + base + "/Logs432/A.EDI");
  EXPECT_EQ(std::vector<std::string>(plan.out.begin() + 1, plan.out.end()),
            std::vector<std::string>(run.out.begin() + 1, run.out.end()));
  EXPECT_EQ(plan.err, (std::vector<std::string>{"corvane-batch: 1 log would be moved; 2 files "
                                                "stay in the inbox (1 log among them)"}));
  EXPECT_EQ(Tree(in), (std::set<std::string>{"B.EDI", "C.TXT"}));
  EXPECT_EQ(Tree(base), (std::set<std::string>{"Logs432", "Logs432/A.EDI"}));
}

// Names come from the mail: printed raw, one could forge a line or reach the terminal.
TEST(SortLogs, NamesArePrintedEscaped) {
  TempFolder tmp;
  const std::string in = tmp.File("in"), base = tmp.File("base");
  fs::create_directories(in);
  fs::create_directories(base);
  WriteBytes(in + "/a\nb\x1B[31m.edi", Log("YO2AAA", "144 MHz"));
  WriteBytes(in + "/c\td.edi", Log("YO2CCC", "x\x1B[2J"));
  std::string raw;
  const Outcome o = Batch({"sort-logs", "--inbox", in, "--base", base}, &raw);
  EXPECT_EQ(o.out,
            (std::vector<std::string>{
                "copied " + in + "/a\\nb\\x1B[31m.edi -> " + base + "/Logs144/a\\nb\\x1B[31m.edi",
                "stays " + in +
                    "/c\\td.edi: its \"PBAND=\" line names no band of the contest: "
                    "\"x\\x1B[2J\"",
            }));
  EXPECT_EQ(raw.find('\x1B'), std::string::npos);
  EXPECT_TRUE(fs::exists(base + "/Logs144/a\nb\x1B[31m.edi"));
}

// The inbox's own file, reached by another name, is never a second copy: an inbox that is a band
// folder (or lies in one, or is reached through a link either way) is refused before anything is
// done, and a band entry that is a link is a taken name. A file under two names, as a move killed
// between its two steps leaves it, is in place.
TEST(SortLogs, NeverRemovesTheOnlyCopy) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string& tmp)> layout;  // gives the inbox to sort
    int status;
    std::string says;  // on standard error (refused) or standard output; TMP for the folder
    bool logStaysInTheInbox;
  };
  const std::string log = Log("YO2AAA", "144 MHz");
  const auto put = [&](const std::string& folder) {
    fs::create_directories(folder);
    WriteBytes(folder + "/A.EDI", log);
  };
  const Case cases[] = {
      {"the inbox is the band folder",
       [&](const std::string& t) {
         put(t + "/Logs144");
         return t + "/Logs144";
       },
       2, "the inbox TMP/Logs144 is the band folder TMP/Logs144", true},
      {"the inbox is a link to the band folder",
       [&](const std::string& t) {
         put(t + "/Logs144");
         fs::create_directory_symlink(t + "/Logs144", t + "/in");
         return t + "/in";
       },
       2, "the inbox TMP/in is the band folder TMP/Logs144", true},
      {"the band folder is a link to the inbox",
       [&](const std::string& t) {
         put(t + "/in");
         fs::create_directory_symlink(t + "/in", t + "/Logs144");
         return t + "/in";
       },
       2, "the inbox TMP/in is the band folder TMP/Logs144", true},
      {"the inbox lies inside the band folder",
       [&](const std::string& t) {
         put(t + "/Logs144/mail");
         return t + "/Logs144/mail";
       },
       2, "the inbox TMP/Logs144/mail lies inside the band folder TMP/Logs144", true},
      {"the band entry is a link to the inbox's file",
       [&](const std::string& t) {
         put(t + "/in");
         fs::create_directories(t + "/Logs144");
         fs::create_symlink(t + "/in/A.EDI", t + "/Logs144/A.EDI");
         return t + "/in";
       },
       1,
       "stays TMP/in/A.EDI: TMP/Logs144/A.EDI is taken by a link, or by something else that is "
       "no file",
       true},
      {"one file under two names",
       [&](const std::string& t) {
         put(t + "/in");
         fs::create_directories(t + "/Logs144");
         fs::create_hard_link(t + "/in/A.EDI", t + "/Logs144/A.EDI");
         return t + "/in";
       },
       0, "present TMP/in/A.EDI: TMP/Logs144/A.EDI holds the same log (removed from the inbox)",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tmp;
    const std::string in = c.layout(tmp.Path());
    const Outcome o = Batch({"sort-logs", "--inbox", in, "--base", tmp.Path(), "--move"});
    EXPECT_EQ(o.status, c.status);
    std::string says = c.says;
    for (size_t at = 0; (at = says.find("TMP", at)) != std::string::npos; at += tmp.Path().size())
      says.replace(at, 3, tmp.Path());
    const std::vector<std::string>& where = c.status == 2 ? o.err : o.out;
    ASSERT_FALSE(where.empty());
    EXPECT_NE(where[0].find(says), std::string::npos) << where[0];
    if (c.status == 2) {
      EXPECT_TRUE(o.out.empty());
    }
    // Whatever happened, the log is still there to be read.
    EXPECT_EQ(ReadBytes(c.logStaysInTheInbox ? in + "/A.EDI" : tmp.Path() + "/Logs144/A.EDI"), log);
    EXPECT_EQ(fs::exists(in + "/A.EDI"), c.logStaysInTheInbox);
  }
}

// Vanished under its feet (a person or another program took the file): said in sort-logs' own
// words, naming the inbox file, and no log is counted as staying.
TEST(SortLogs, ALogThatLeavesTheInboxMeanwhileIsNamed) {
  static std::string victim;
  static const char* when;
  for (const char* point : {"inbox listed", "inbox entry judged"}) {
    SCOPED_TRACE(point);
    TempFolder tmp;
    const std::string in = tmp.File("in"), base = tmp.File("base");
    fs::create_directories(in);
    fs::create_directories(base);
    WriteBytes(in + "/A.EDI", Log("YO2AAA", "144 MHz"));
    WriteBytes(in + "/B.EDI", Log("YO2BBB", "144 MHz"));
    victim = in + "/A.EDI";
    when = point;
    corvane::SetPausePointHook([](const char* p) {
      if (std::string(p) == when) fs::remove(victim);
    });
    const Outcome o = Batch({"sort-logs", "--inbox", in, "--base", base, "--move"});
    corvane::SetPausePointHook(nullptr);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, (std::vector<std::string>{
                         "gone " + in +
                             "/A.EDI: it left the inbox while being sorted (moved or removed by "
                             "another program)",
                         "moved " + in + "/B.EDI -> " + base + "/Logs144/B.EDI",
                     }));
    EXPECT_EQ(
        o.err,
        (std::vector<std::string>{"corvane-batch: 1 log moved; 1 file left the inbox meanwhile"}));
  }
}

// One sort-logs at a time per inbox: with --no-wait a second stops at once naming the inbox;
// without it, it sorts once the first is done.
TEST(SortLogs, OneSortingPerInbox) {
  TempFolder tmp;
  const std::string in = tmp.File("in"), base = tmp.File("base");
  fs::create_directories(in);
  fs::create_directories(base);
  WriteBytes(in + "/A.EDI", Log("YO2AAA", "144 MHz"));
  corvane::FolderLock first;
  ASSERT_TRUE(first.Take(in, corvane::FolderLock::Wait::No));

  const Outcome busy = Batch({"sort-logs", "--inbox", in, "--base", base, "--move", "--no-wait"});
  EXPECT_EQ(busy.status, 1);
  EXPECT_EQ(busy.err, (std::vector<std::string>{"corvane-batch: error: another sort-logs is "
                                                "sorting the inbox " +
                                                in + " (--no-wait given)"}));
  EXPECT_TRUE(busy.out.empty());

  Outcome waited;
  std::thread second([&] {
    waited = Batch({"sort-logs", "--inbox", in, "--base", base, "--move"});
  });
  // Time for a sorting that did not wait to get through while the first still holds the inbox.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(fs::exists(in + "/A.EDI")) << "the second sorting went on while the first held";
  first.Release();
  second.join();
  EXPECT_EQ(waited.status, 0);
  EXPECT_TRUE(fs::exists(base + "/Logs144/A.EDI"));
}

// One program at a time places logs into a program folder, whatever its inbox: with --no-wait a
// sorting stops at once naming the folder; without it, it sorts once the holder is done. An inbox
// that is the program folder itself is locked once, not waited for by its own sorting.
TEST(SortLogs, OnePlacingPerProgramFolder) {
  TempFolder tmp;
  const std::string in = tmp.File("in"), base = tmp.File("base");
  fs::create_directories(in);
  fs::create_directories(base);
  WriteBytes(in + "/A.EDI", Log("YO2AAA", "144 MHz"));
  corvane::FolderLock robot;  // another program placing logs
  ASSERT_TRUE(corvane::LockProgramFolder(robot, base, corvane::FolderLock::Wait::No));

  const Outcome busy = Batch({"sort-logs", "--inbox", in, "--base", base, "--move", "--no-wait"});
  EXPECT_EQ(busy.status, 1);
  EXPECT_EQ(busy.err, (std::vector<std::string>{"corvane-batch: error: another program is placing "
                                                "logs into the program folder " +
                                                base + " (--no-wait given)"}));
  EXPECT_TRUE(busy.out.empty());

  static std::promise<void> asking;
  asking = {};
  std::future<void> asked = asking.get_future();
  corvane::SetPausePointHook([](const char* point) {
    if (std::string(point) == "locking the program folder") asking.set_value();
  });
  Outcome waited;
  std::thread second([&] {
    waited = Batch({"sort-logs", "--inbox", in, "--base", base, "--move"});
  });
  asked.wait();
  EXPECT_TRUE(fs::exists(in + "/A.EDI")) << "the sorting went on while the robot held the folder";
  robot.Release();
  second.join();
  corvane::SetPausePointHook(nullptr);
  EXPECT_EQ(waited.status, 0);
  EXPECT_TRUE(fs::exists(base + "/Logs144/A.EDI"));

  WriteBytes(base + "/B.EDI", Log("YO5BBB", "144 MHz"));
  const Outcome same = Batch({"sort-logs", "--inbox", base, "--base", base, "--move"});
  EXPECT_EQ(same.status, 1);  // the band folder in the inbox is named, not searched
  EXPECT_EQ(same.out[0], "moved " + base + "/B.EDI -> " + base + "/Logs144/B.EDI");
}

// A taken name is compared in pieces: two large equal files cost no more memory than two small
// ones (here: two 60 MiB files under a 40 MiB address-space allowance beyond what the test
// already holds).
TEST(SortLogs, LargeFilesAreComparedInPieces) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address-space limit and the sanitizer's shadow memory do not mix";
#else
  TempFolder tmp;
  const std::string in = tmp.File("in"), base = tmp.File("base");
  fs::create_directories(in);
  fs::create_directories(base + "/Logs144");
  const std::string head = Log("YO2AAA", "144 MHz");
  for (const std::string& path : {in + "/BIG.EDI", base + "/Logs144/BIG.EDI"}) {
    WriteBytes(path, head);
    fs::resize_file(path, 60u << 20);  // the rest a hole: no disk space taken
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const rlim_t allowance =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(::getpagesize()) + (rlim_t{40} << 20);
    const rlimit limit{allowance, allowance};
    ::setrlimit(RLIMIT_AS, &limit);
    const Outcome o = Batch({"sort-logs", "--inbox", in, "--base", base, "--move"});
    const bool present = !o.out.empty() && o.out[0].rfind("present ", 0) == 0;
    ::_exit(o.status == 0 && present ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the equal files were not found equal within the allowance";
  EXPECT_FALSE(fs::exists(in + "/BIG.EDI"));
#endif
}

// A corrected log sent again under a new name would rank its station twice: it stays, unless
// --replace puts it in the place of the one in the band, which arrived earlier whatever the file
// times say and goes to superseded/, never deleted or overwritten; the same bytes under another
// name are in place already.
TEST(SortLogs, ASecondLogOfAStation) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    bool inboxIsOlder, sameBytes, supersededTaken;
    int status;
    std::string line;               // IN and BASE stand for the folders
    std::vector<std::string> band;  // what Logs144 holds afterwards, superseded/ included
  };
  const std::vector<std::string> before = {"YO2AAA.EDI", "YO5BBB.EDI", "YO8CCC.EDI"};
  const std::vector<std::string> replaced = {"YO5BBB.EDI", "YO8CCC.EDI", "superseded",
                                             "superseded/YO2AAA.EDI", "yo2aaa-v2.edi"};
  const Case cases[] = {
      {"kept apart",
       {},
       false,
       false,
       false,
       1,
       "stays IN/yo2aaa-v2.edi: BASE/Logs144/YO2AAA.EDI holds a log of YO2AAA already: keep one "
       "of them (with --replace, this one takes its place and the other goes to "
       "Logs144/superseded/)",
       before},
      {"replaced",
       {"--replace"},
       false,
       false,
       false,
       0,
       "copied IN/yo2aaa-v2.edi -> BASE/Logs144/yo2aaa-v2.edi (replacing BASE/Logs144/YO2AAA.EDI, "
       "now BASE/Logs144/superseded/YO2AAA.EDI)",
       replaced},
      {"replaced, the superseded name taken",
       {"--replace", "--move"},
       false,
       false,
       true,
       0,
       "moved IN/yo2aaa-v2.edi -> BASE/Logs144/yo2aaa-v2.edi (replacing BASE/Logs144/YO2AAA.EDI, "
       "now BASE/Logs144/superseded/YO2AAA_2.EDI)",
       {"YO5BBB.EDI", "YO8CCC.EDI", "superseded", "superseded/YO2AAA.EDI",
        "superseded/YO2AAA_2.EDI", "yo2aaa-v2.edi"}},
      {"planned",
       {"--replace", "--dry-run"},
       false,
       false,
       false,
       0,
       "would copy IN/yo2aaa-v2.edi -> BASE/Logs144/yo2aaa-v2.edi (replacing "
       "BASE/Logs144/YO2AAA.EDI, which would go to Logs144/superseded/)",
       before},
      {"older by its file time than the one in place (a copy reset the times): it arrived later",
       {"--replace"},
       true,
       false,
       false,
       0,
       "copied IN/yo2aaa-v2.edi -> BASE/Logs144/yo2aaa-v2.edi (replacing BASE/Logs144/YO2AAA.EDI, "
       "now BASE/Logs144/superseded/YO2AAA.EDI)",
       replaced},
      {"the same log under another name",
       {"--move"},
       false,
       true,
       false,
       0,
       "present IN/yo2aaa-v2.edi: BASE/Logs144/YO2AAA.EDI holds the same log (removed from the "
       "inbox)",
       before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tmp;
    const std::string base = corvane::testing::ProgramFolder(tmp), in = tmp.File("in");
    fs::create_directories(in);
    const std::string first = ReadBytes(base + "/Logs144/YO2AAA.EDI");
    const std::string second =
        c.sameBytes ? first : corvane::testing::Log("YO2AAA", "KN05PS", {{"YO5BBB", "KN17UB"}});
    WriteBytes(in + "/yo2aaa-v2.edi", second);
    const auto now = fs::last_write_time(in + "/yo2aaa-v2.edi");
    fs::last_write_time(base + "/Logs144/YO2AAA.EDI",
                        now + std::chrono::hours(c.inboxIsOlder ? 1 : -1));
    if (c.supersededTaken) {
      fs::create_directories(base + "/Logs144/superseded");
      WriteBytes(base + "/Logs144/superseded/YO2AAA.EDI", "an even older one");
    }
    std::vector<std::string> args{"sort-logs", "--inbox", in, "--base", base};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome o = Batch(args);
    EXPECT_EQ(o.status, c.status);
    std::string line = c.line;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"IN", in}, {"BASE", base}})
      for (size_t at = 0; (at = line.find(from, at)) != std::string::npos; at += to.size())
        line.replace(at, from.size(), to);
    EXPECT_EQ(o.out, std::vector<std::string>{line});
    std::set<std::string> band;
    for (const std::string& name : Tree(base + "/Logs144")) band.insert(name);
    EXPECT_EQ(band, std::set<std::string>(c.band.begin(), c.band.end()));
    if (c.what == std::string("replaced")) {
      EXPECT_EQ(ReadBytes(base + "/Logs144/superseded/YO2AAA.EDI"), first);
      // The load skips superseded/: the station has one log in the band.
      const auto run = corvane::testing::RunBand(base, tmp.File("out"), "r");
      EXPECT_EQ(run.status, 0);
      EXPECT_TRUE(run.err.empty()) << ::testing::PrintToString(run.err);
    }
  }
}

// --replace decides by arrival: a log in the band was sorted earlier, so the inbox's takes its
// place whatever the file times say; of two logs of a station in one inbox the later modification
// time wins, and a tie leaves the second in the inbox. A log under the name of the one it
// replaces takes that name in one step: the band always holds one of the two.
TEST(SortLogs, ReplaceKeepsTheLaterArrival) {
  const std::string first = corvane::testing::Log("YO2AAA", "KN05PS", {{"YO5BBB", "KN17UB"}});
  const std::string second = corvane::testing::Log("YO2AAA", "KN05PS", {{"YO8CCC", "KN37OC"}});
  const std::string inBand = corvane::testing::Log("YO2AAA", "KN05PS", {});
  struct Inbox {
    const char* name;
    const std::string* bytes;
    int minutes;  // its modification time, from a common one
  };
  struct Case {
    const char* what;
    bool bandHoldsALog;  // Logs144/YO2AAA.EDI, modified a day after every inbox log
    std::vector<Inbox> inbox;
    int status;
    std::vector<std::string> out;                    // IN and BASE stand for the folders
    std::map<std::string, const std::string*> band;  // what Logs144 holds afterwards
  };
  const Case cases[] = {
      {"two in the inbox, the second later",
       false,
       {{"a.edi", &first, 0}, {"b.edi", &second, 1}},
       0,
       {"moved IN/a.edi -> BASE/Logs144/a.edi",
        "moved IN/b.edi -> BASE/Logs144/b.edi (replacing BASE/Logs144/a.edi, now "
        "BASE/Logs144/superseded/a.edi)"},
       {{"b.edi", &second}, {"superseded/a.edi", &first}}},
      {"two in the inbox, the first later",
       false,
       {{"a.edi", &first, 1}, {"b.edi", &second, 0}},
       1,
       {"moved IN/a.edi -> BASE/Logs144/a.edi",
        "stays IN/b.edi: BASE/Logs144/a.edi, the log of YO2AAA placed from this inbox, is newer: "
        "it stays in place"},
       {{"a.edi", &first}}},
      {"two in the inbox at the same time",
       false,
       {{"a.edi", &first, 0}, {"b.edi", &second, 0}},
       1,
       {"moved IN/a.edi -> BASE/Logs144/a.edi",
        "stays IN/b.edi: BASE/Logs144/a.edi, the log of YO2AAA placed from this inbox, has the "
        "same modification time, so neither is the later: keep one of them"},
       {{"a.edi", &first}}},
      {"the band's log under the same name, newer by its file time",
       true,
       {{"YO2AAA.EDI", &first, 0}},
       0,
       {"moved IN/YO2AAA.EDI -> BASE/Logs144/YO2AAA.EDI (replacing BASE/Logs144/YO2AAA.EDI, now "
        "BASE/Logs144/superseded/YO2AAA.EDI)"},
       {{"YO2AAA.EDI", &first}, {"superseded/YO2AAA.EDI", &inBand}}},
      {"the band's log, then two in the inbox",
       true,
       {{"a.edi", &first, 0}, {"b.edi", &second, 1}},
       0,
       {"moved IN/a.edi -> BASE/Logs144/a.edi (replacing BASE/Logs144/YO2AAA.EDI, now "
        "BASE/Logs144/superseded/YO2AAA.EDI)",
        "moved IN/b.edi -> BASE/Logs144/b.edi (replacing BASE/Logs144/a.edi, now "
        "BASE/Logs144/superseded/a.edi)"},
       {{"b.edi", &second}, {"superseded/YO2AAA.EDI", &inBand}, {"superseded/a.edi", &first}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tmp;
    const std::string in = tmp.File("in"), base = tmp.File("base");
    fs::create_directories(in);
    fs::create_directories(base + "/Logs144");
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(48);
    for (const Inbox& log : c.inbox) {
      WriteBytes(in + "/" + log.name, *log.bytes);
      fs::last_write_time(in + "/" + log.name, when + std::chrono::minutes(log.minutes));
    }
    if (c.bandHoldsALog) {
      WriteBytes(base + "/Logs144/YO2AAA.EDI", inBand);
      fs::last_write_time(base + "/Logs144/YO2AAA.EDI", when + std::chrono::hours(24));
    }
    const Outcome o = Batch({"sort-logs", "--inbox", in, "--base", base, "--move", "--replace"});
    EXPECT_EQ(o.status, c.status);
    std::vector<std::string> out = c.out;
    for (std::string& line : out)
      for (const auto& [from, to] : {std::pair<std::string, std::string>{"IN", in}, {"BASE", base}})
        for (size_t at = 0; (at = line.find(from, at)) != std::string::npos; at += to.size())
          line.replace(at, from.size(), to);
    EXPECT_EQ(o.out, out);
    std::set<std::string> files, expected;
    for (const std::string& name : Tree(base + "/Logs144"))
      if (fs::is_regular_file(base + "/Logs144/" + name)) files.insert(name);
    for (const auto& [name, bytes] : c.band) {
      expected.insert(name);
      if (files.count(name)) {
        EXPECT_EQ(ReadBytes(base + "/Logs144/" + name), *bytes) << name;
      }
    }
    EXPECT_EQ(files, expected);  // no waiting copy left in superseded/ either
  }
}

// The committee's first step on the example contest: every log of it in one inbox, sorted into a
// fresh program folder, adjudicates to the same documents as the contest as it is laid out.
TEST(SortLogs, ExampleContestSortedAndAdjudicated) {
  TempFolder tmp;
  const std::string in = tmp.File("in"), base = tmp.File("base");
  fs::create_directories(in);
  fs::create_directories(base + "/_Res");
  fs::copy_file(kExample / "_Res" / "Antet_VLQ.png", base + "/_Res/Antet_VLQ.png");
  size_t logs = 0;
  for (const auto& band : fs::directory_iterator(kExample))
    if (band.path().filename().string().rfind("Logs", 0) == 0)
      for (const auto& f : fs::directory_iterator(band)) {
        fs::copy_file(f.path(), in + "/" + f.path().filename().string());
        logs += f.path().extension() == ".edi";
      }
  const Outcome sorted = Batch({"sort-logs", "--inbox", in, "--base", base});
  EXPECT_EQ(sorted.status, 0);
  EXPECT_EQ(sorted.out.size(), logs + 1);
  for (const auto& band : fs::directory_iterator(kExample)) {
    if (band.path().filename().string().rfind("Logs", 0) != 0) continue;
    for (const auto& f : fs::directory_iterator(band))
      EXPECT_EQ(fs::exists(base / band.path().filename() / f.path().filename()),
                f.path().extension() == ".edi")
          << f.path();
  }

  const std::string docs = tmp.File("docs");
  const Outcome run = Batch({"--date", "2023-05-06", "--band", "all", "--base", base, "--out", docs,
                             "--text", "--quiet"});
  ASSERT_EQ(run.status, 0);
  for (const auto& twin : fs::directory_iterator(kExpected))
    EXPECT_EQ(SplitLines(ReadBytes(docs / twin.path().filename())),
              SplitLines(ReadBytes(twin.path())))
        << twin.path().filename();
}

// A generated contest of two bands: its logs mixed in one inbox (named apart, as mail would
// have them), sorted and adjudicated, give the documents of the contest as generated; check-log
// reads every QSO line the generator wrote and places each log in its band.
TEST(SortLogs, GeneratedContestSortedAndChecked) {
  TempFolder tmp;
  const std::string generated = tmp.File("generated"), in = tmp.File("in"),
                    sorted = tmp.File("sorted");
  long long qsoLines = 0;
  for (const char* label : {"144", "1296"})
    qsoLines += corvane::gen::WriteBand({.folder = generated,
                                         .band = label,
                                         .logs = 40,
                                         .qsosPerLog = 30,
                                         .seed = 7,
                                         .noLogPercent = 5,
                                         .errorPercent = 10})
                    .qsoLines;
  fs::create_directories(in);
  std::vector<std::string> check{"check-log", "--json", "--date", "2023-05-06"};
  for (const auto& band : fs::directory_iterator(generated))
    for (const auto& f : fs::directory_iterator(band)) {
      const std::string name = band.path().filename().string() + "-" + f.path().filename().string();
      fs::copy_file(f.path(), in + "/" + name);
      check.push_back(in + "/" + name);
    }
  std::string raw;
  EXPECT_NE(Batch(check, &raw).status, 2);
  const nlohmann::json doc = nlohmann::json::parse(raw);
  ASSERT_EQ(doc["files"].size(), 80u);
  long long read = 0;
  for (const nlohmann::json& f : doc["files"]) {
    read += f["qso_lines"].get<long long>();
    const std::string file = f["file"];
    EXPECT_EQ(file.find("/Logs" + f["band"].get<std::string>() + "-"), in.size()) << file;
  }
  EXPECT_EQ(read, qsoLines);

  fs::create_directories(sorted);
  const Outcome sort = Batch({"sort-logs", "--inbox", in, "--base", sorted, "--move"});
  EXPECT_EQ(sort.status, 0);
  EXPECT_EQ(sort.out.size(), 80u);
  EXPECT_TRUE(fs::is_empty(in));

  for (const std::string& base : {generated, sorted}) {
    fs::create_directories(base + "/_Res");
    fs::copy_file(kExample / "_Res" / "Antet_VLQ.png", base + "/_Res/Antet_VLQ.png");
    ASSERT_EQ(Batch({"--date", "2023-05-06", "--band", "144,1296", "--base", base, "--out",
                     base + "/docs", "--text", "--quiet"})
                  .status,
              0);
  }
  size_t twins = 0;
  for (const auto& twin : fs::directory_iterator(generated + "/docs")) {
    if (twin.path().extension() != ".txt") continue;
    ++twins;
    EXPECT_EQ(ReadBytes(twin.path().string()),
              ReadBytes(sorted + "/docs/" + twin.path().filename().string()))
        << twin.path().filename();
  }
  EXPECT_EQ(twins, 6u);
}

// ---- check-log -------------------------------------------------------------------------------

// A log with one of every finding, each on its own line.
std::string FaultyLog() {
  auto qso = [](QsoFields f) {
    if (f.call.empty()) f.call = "YO9ZZZ";
    if (f.locator.empty()) f.locator = "KN34AK";
    return QsoLine(f) + "\r\n";
  };
  return "[REG1TEST;1]\r\n" + qso({.call = "YO9AAA"}) +              // 2: before the callsign
         "PCall=YO2ABC\r\n"                                          // 3
         "PWWLo=KN05PSXXXXXXXXXXXXXXXXXXXXXXX\r\n"                   // 4: cut, and then no locator
         "PSect=SOSB;MOMB\r\n"                                       // 5: cut, same category
         "PBand=145 MHz\r\n"                                         // 6
         "[QSORecords;9]\r\n" +                                      // 7
         qso({.call = "YO3AAA"}) +                                   // 8: clean
         qso({.time = "1300", .call = "YO3BBB"}) +                   // 9: before the start
         qso({.date = "230508", .call = "YO3CCC"}) +                 // 10: a day late
         qso({.time = "2460", .call = "YO3DDD", .mode = "3"}) +      // 11: no such time, no mode
         qso({.call = "YO3EEE", .mode = "2", .rcvdRst = "599"}) +    // 12: CW, RS sent
         qso({.call = "YO3FFF", .sentNr = "", .locator = "KN34"}) +  // 13: warnings only
         qso({.call = "YO3AAA"}) +                                   // 14: line 8 again
         "12345;1;2;3;4\r\n" +                                       // 15: four ";"
         "PCall=YO2XYZ\r\n";                                         // 16: a second callsign
}

TEST(CheckLog, FindsWhatKeepsQsosFromBeingConfirmed) {
  TempFolder tmp;
  const std::string path = tmp.File("yo2abc.edi");
  WriteBytes(path, FaultyLog());
  const std::string p = path + ":";
  // Findings of single lines as the lines come, then those of the whole log, then the summary.
  const std::vector<std::string> header = {
      p + "2: problem: QSO line before the \"PCALL=\" line: it belongs to no station and is not "
          "judged",
      p + "4: problem: \"PWWLo=\" value \"KN05PSXXXXXXXXXXXXXXXXXXXXXXX\" is longer than 20 "
          "characters: read as \"KN05PSXXXXXXXXXXXXXX\"",
      p + "5: warning: \"PSect=\" value \"SOSB;MOMB\" ends at its \";\": read as \"SOSB\"",
  };
  const std::vector<std::string> closing = {
      p + "4: problem: own locator \"KN05PSXXXXXXXXXXXXXX\" is not a six-character locator: a QSO "
          "is confirmed only where the other log holds this same text (\"Qth mismatch\")",
      p + " callsign \"YO2XYZ\", locator \"KN05PSXXXXXXXXXXXXXX\", section \"SOSB\" (SOSB), band "
          "144 MHz (\"145 MHz\"), 8 QSO lines",
  };
  const std::string late =
      "can never be confirmed: Date/time error (outside the contest, 230506 14:00 to 230507 "
      "13:59)";
  const std::vector<std::string> dated = {
      p + "9: problem: QSO with \"YO3BBB\" " + late,
      p + "10: problem: QSO with \"YO3CCC\" " + late,
  };
  const std::vector<std::string> rest = {
      p + "11: problem: QSO with \"YO3DDD\" can never be confirmed: Date/time error (date "
          "\"230506\" or time \"2460\" malformed); Mode mismatch (mode \"3\" is not 1 (SSB), 2 "
          "(CW) or 6 (FM))",
      p + "12: problem: QSO with \"YO3EEE\" can never be confirmed: Mode mismatch (mode 2 (CW) "
          "needs reports of 3 characters: sent \"59\")",
      p + "13: warning: locator \"KN34\" is not a six-character locator: the QSO with \"YO3FFF\" "
          "scores as 1 km",
      p + "13: warning: empty sent serial number in the QSO with \"YO3FFF\"",
      p + "14: warning: the same QSO line as line 8: the QSO with \"YO3AAA\" counts once at most",
      p + "15: problem: starts like a QSO line but holds 4 \";\" of the 5 a QSO line needs: it is "
          "not read",
      p + "16: warning: a second callsign \"YO2XYZ\" after \"YO2ABC\": the QSO lines from here on "
          "are judged for it",
  };
  struct Case {
    std::vector<std::string> dateArgs;
    std::vector<std::string> dated;
    const char* count;
  };
  const Case cases[] = {
      {{}, {}, "6 problems, 5 warnings"},
      {{"--date", "2023-05-06"}, dated, "8 problems, 5 warnings"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"check-log"};
    args.insert(args.end(), c.dateArgs.begin(), c.dateArgs.end());
    args.push_back(path);
    const Outcome o = Batch(args);
    EXPECT_EQ(o.status, 1);
    std::vector<std::string> want = header;
    want.insert(want.end(), c.dated.begin(), c.dated.end());
    want.insert(want.end(), rest.begin(), rest.end());
    want.insert(want.end(), closing.begin(), closing.end());
    want.push_back(p + " " + c.count);
    EXPECT_EQ(o.out, want);
    EXPECT_TRUE(o.err.empty());
  }
}

// Exit status 0 only when every log is clean, 2 once a file cannot be read (the others are
// still checked); a file that is no log is a finding.
TEST(CheckLog, ExitStatusOverSeveralFiles) {
  TempFolder tmp;
  const std::string clean = tmp.File("clean.edi"), faulty = tmp.File("faulty.edi"),
                    letter = tmp.File("letter.txt");
  WriteBytes(clean, Log("YO2AAA", "144 MHz"));
  WriteBytes(faulty, FaultyLog());
  WriteBytes(letter, "Dear committee\r\n");
  // A stray ";" after a header value loses nothing.
  const std::string stray = tmp.File("stray.edi");
  WriteBytes(
      stray,
      EdiLog({.call = "YO2AAA;", .locator = "KN05PS ;", .section = "SOSB;", .band = "144 MHz"},
             {QsoLine({.call = "YO9ZZZ", .locator = "KN34AK"})}));
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{clean}, 0},
      {{stray}, 0},
      {{"--date", "2023-05-06", clean}, 0},
      {{clean, faulty}, 1},
      {{letter}, 1},
      {{clean, tmp.File("missing.edi")}, 2},
      {{tmp.Path(), faulty}, 2},
      {{}, 2},
      {{"--date", "2023-02-30", clean}, 2},
      {{"--band", "144", clean}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"check-log"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = Batch(args);
    EXPECT_EQ(o.status, c.status) << args.back();
  }
  const Outcome o = Batch({"check-log", clean, tmp.File("missing.edi"), letter});
  EXPECT_EQ(o.out, (std::vector<std::string>{
                       clean + ": callsign \"YO2AAA\", locator \"KN05PS\", section \"SOSB\" "
                               "(SOSB), band 144 MHz (\"144 MHz\"), 1 QSO line",
                       clean + ": clean",
                       letter + ": problem: not adjudicated: it has no \"PCALL=\" line",
                       letter + ": no callsign, no locator, no section (SOSB), band unknown, 0 "
                                "QSO lines",
                       letter + ": 1 problem, 0 warnings",
                   }));
  EXPECT_EQ(o.err, (std::vector<std::string>{"corvane-batch: error: no file \"" +
                                             tmp.File("missing.edi") + "\""}));
}

// --json: one document, every finding with its line, log text in UTF-8 as the text twins give it.
TEST(CheckLog, JsonForScripts) {
  TempFolder tmp;
  const std::string faulty = tmp.File("faulty.edi"), greek = tmp.File("greek.edi");
  WriteBytes(faulty, FaultyLog());
  // A section in Windows-1253: alpha, beta.
  WriteBytes(
      greek,
      EdiLog({.call = "SV1AAA", .locator = "KM17UX", .section = "SOSB \xC1\xC2", .band = "2m"},
             {QsoLine({.call = "YO9ZZZ", .locator = "KN34AK"})}));
  std::string raw;
  const Outcome o =
      Batch({"check-log", "--json", "--date", "2023-05-06", faulty, greek, tmp.File("missing.edi")},
            &raw);
  EXPECT_EQ(o.status, 2);
  const nlohmann::json doc = nlohmann::json::parse(raw);
  EXPECT_EQ(doc["contest_date"], "2023-05-06");
  ASSERT_EQ(doc["files"].size(), 3u);

  const nlohmann::json& f = doc["files"][0];
  EXPECT_EQ(f["file"], faulty);
  EXPECT_EQ(f["callsign"], "YO2XYZ");
  EXPECT_EQ(f["band"], "144");
  EXPECT_EQ(f["pband"], "145 MHz");
  EXPECT_EQ(f["qso_lines"], 8);
  EXPECT_EQ(f["problems"], 8);
  EXPECT_EQ(f["warnings"], 5);
  std::vector<std::pair<int, std::string>> lines;
  for (const nlohmann::json& item : f["findings"])
    lines.emplace_back(item["line"].get<int>(), item["kind"].get<std::string>());
  EXPECT_EQ(lines, (std::vector<std::pair<int, std::string>>{
                       {2, "before_callsign"},
                       {4, "value_cut"},
                       {5, "value_cut"},
                       {9, "never_confirmed"},
                       {10, "never_confirmed"},
                       {11, "never_confirmed"},
                       {12, "never_confirmed"},
                       {13, "locator"},
                       {13, "empty_serial"},
                       {14, "duplicate_line"},
                       {15, "not_a_qso_line"},
                       {16, "callsign_changes"},
                       {4, "own_locator"},
                   }));
  EXPECT_EQ(f["findings"][5]["error_report"], " Date/time error, Mode mismatch,");
  EXPECT_EQ(f["findings"][5]["severity"], "problem");
  EXPECT_EQ(f["findings"][7]["severity"], "warning");

  EXPECT_EQ(doc["files"][1]["section"], "SOSB \u0391\u0392");
  EXPECT_EQ(doc["files"][1]["band"], "144");
  EXPECT_EQ(doc["files"][1]["findings"].size(), 0u);
  EXPECT_TRUE(doc["files"][2].contains("error"));
  EXPECT_FALSE(doc["files"][2].contains("findings"));
}

// Findings go out as they are found, and of one kind in one log only the first hundred: a log of
// thousands of faulty lines gives a readable answer, and the counts still tell them all.
TEST(CheckLog, RepeatsOfOneKindAreCutShortAndCountedWhole) {
  TempFolder tmp;
  const std::string path = tmp.File("many.edi");
  std::string log =
      EdiLog({.call = "YO2AAA", .locator = "KN05PS", .section = "SOSB", .band = "144 MHz"}, {});
  for (int i = 0; i < 250; ++i) log += "12345;1;2\r\n";  // lines 7 ... 256
  const std::string qso = QsoLine({.call = "YO9ZZZ", .locator = "KN34AK"}) + "\r\n";
  for (int i = 0; i < 103; ++i) log += qso;  // 257, then 102 repeats
  WriteBytes(path, log);

  const Outcome o = Batch({"check-log", path});
  EXPECT_EQ(o.status, 1);
  ASSERT_EQ(o.out.size(), 100u + 100u + 2u + 2u);
  EXPECT_EQ(o.out[99], path +
                           ":106: problem: starts like a QSO line but holds 2 \";\" of the 5 a "
                           "QSO line needs: it is not read");
  EXPECT_EQ(o.out[199], path +
                            ":357: warning: the same QSO line as line 257: the QSO with "
                            "\"YO9ZZZ\" counts once at most");
  EXPECT_EQ(o.out[200], path + ":357: warning: ... and 2 more like it");
  EXPECT_EQ(o.out[201], path + ":106: problem: ... and 150 more like it");
  EXPECT_EQ(o.out[203], path + ": 250 problems, 102 warnings");

  std::string raw;
  ASSERT_EQ(Batch({"check-log", "--json", path}, &raw).status, 1);
  const nlohmann::json doc = nlohmann::json::parse(raw);
  const nlohmann::json& f = doc["files"][0];
  EXPECT_EQ(f["problems"], 250);
  EXPECT_EQ(f["warnings"], 102);
  ASSERT_EQ(f["findings"].size(), 202u);
  EXPECT_EQ(f["findings"][201]["kind"], "not_a_qso_line");
  EXPECT_EQ(f["findings"][201]["line"], 106);
  EXPECT_EQ(f["findings"][201]["more"], 150);
}

// JSON "file" is the file's name as the data files give names, not its escaped display form.
TEST(CheckLog, JsonGivesTheFileNameItself) {
  TempFolder tmp;
  const std::string path = tmp.File("a\x01\xC1.edi");  // a control byte, and alpha in Windows-1253
  WriteBytes(path, Log("YO2AAA", "144 MHz"));
  std::string raw;
  ASSERT_EQ(Batch({"check-log", "--json", path}, &raw).status, 0);
  EXPECT_EQ(nlohmann::json::parse(raw)["files"][0]["file"], tmp.File("a\x01\u0391.edi"));
}

// Values quoted from a log read in its own character set, or in the one --log-charset forces.
TEST(CheckLog, QuotesEachLogInItsOwnCharacterSet) {
  TempFolder tmp;
  struct Case {
    const char* call;
    const char* section;  // as the log holds it
    const char* force;
    const char *charset, *quoted;
  };
  const Case cases[] = {
      {"YO8CLB", "Sec\xFEia", "auto", "Windows-1250", "SEC\u0163IA"},            // ţ
      {"LZ1CLB", "\xD1\xE5\xEA", "auto", "Windows-1251", "\u0421\u0435\u043A"},  // Сек
      {"OK1CLB", "Sekce \xC5\x88", "auto", "UTF-8", "SEKCE \u0148"},             // ň
      {"YO8CLB", "Sec\xFEia", "windows-1251", "Windows-1251", "SEC\u044EIA"},    // ю
  };
  for (const Case& c : cases) {
    const std::string path = tmp.File(std::string(c.call) + ".edi");
    WriteBytes(path, "[REG1TEST;1]\r\nPCall=" + std::string(c.call) + "\r\nPWWLo=KN37AA\r\nPSect=" +
                         c.section + "\r\nPBand=144 MHz\r\n[QSORecords;1]\r\n" +
                         QsoLine({.call = "YO2AAA", .locator = "KN05PS"}) + "\r\n");
    std::string raw;
    Batch({"check-log", "--json", "--log-charset", c.force, path}, &raw);
    const nlohmann::json file = nlohmann::json::parse(raw)["files"][0];
    EXPECT_EQ(file["charset"], c.charset) << c.call << " " << c.force;
    EXPECT_EQ(file["section"], c.quoted) << c.call << " " << c.force;
    ASSERT_FALSE(file["findings"].empty());
    EXPECT_NE(file["findings"][0]["text"].get<std::string>().find(c.quoted), std::string::npos)
        << c.call << " " << c.force;
  }
}

// A log as logging programs write it: a contest header, a [Remarks] block of free text, the QSO
// records and an [END;...] line, CR LF throughout.
std::string RealLog(const std::string& section = "SOSB", const std::string& received = "001",
                    const std::string& sent = "002", const std::string& remark = "73 and GL",
                    bool withCall = true) {
  return "[REG1TEST;1]\r\nTName=Cupa YO\r\nTDate=20230506;20230507\r\n" +
         std::string(withCall ? "PCall=YO2ABC\r\n" : "") + "PWWLo=KN05PS\r\nPSect=" + section +
         "\r\nPBand=144 MHz\r\n[Remarks]\r\n" + remark + "\r\n[QSORecords;2]\r\n" +
         QsoLine({.call = "YO3AAA", .locator = "KN34AK"}) + "\r\n" +
         QsoLine({.time = "1510",
                  .call = "YO3BBB",
                  .sentNr = sent,
                  .rcvdNr = received,
                  .locator = "KN34AK"}) +
         "\r\n[END;Logger 1.0]\r\n";
}

// What in one log costs every QSO of it, or reads otherwise than it is meant, is found with its
// line; free text in [Remarks] is no fault.
TEST(CheckLog, FaultsOfWholeLogsShapedLikeRealOnes) {
  struct Case {
    const char* what;
    std::string log;
    std::string date;
    std::vector<std::pair<int, std::string>> findings;  // line (0: the whole log) and kind
  };
  const Case cases[] = {
      {"clean, remarks starting with digits", RealLog(), "2023-05-06", {}},
      {"a received number with a slash",
       RealLog("SOSB", "010/"),
       "2023-05-06",
       {{12, "serial_not_a_number"}}},
      {"a sent number with a letter",
       RealLog("SOSB", "001", "2A"),
       "",
       {{12, "serial_not_a_number"}}},
      {"a remark shaped like a QSO line",
       RealLog("SOSB", "001", "002", "12345;a;b;c;d;e"),
       "",
       {{9, "remarks_qso"},
        {9, "never_confirmed"},
        {9, "locator"},
        {9, "serial_not_a_number"},
        {9, "empty_serial"}}},
      {"a section of no known category", RealLog("MULTI-OP HIGH"), "", {{6, "unknown_section"}}},
      {"another contest's date",
       RealLog(),
       "2023-05-13",
       {{11, "never_confirmed"}, {12, "never_confirmed"}, {0, "contest_date"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tmp;
    const std::string path = tmp.File("yo2abc.edi");
    WriteBytes(path, c.log);
    std::vector<std::string> args{"check-log", "--json", path};
    if (!c.date.empty()) args.insert(args.begin() + 1, {"--date", c.date});
    std::string raw;
    const Outcome o = Batch(args, &raw);
    EXPECT_EQ(o.status, c.findings.empty() ? 0 : 1);
    std::vector<std::pair<int, std::string>> found;
    const nlohmann::json doc = nlohmann::json::parse(raw);
    for (const nlohmann::json& f : doc["files"][0]["findings"])
      found.emplace_back(f["line"].is_null() ? 0 : f["line"].get<int>(), f["kind"]);
    EXPECT_EQ(found, c.findings);
  }
  // The band comes from "PBand=" even in a log the load cannot read for want of a callsign.
  TempFolder tmp;
  WriteBytes(tmp.File("nocall.edi"), RealLog("SOSB", "001", "002", "73", false));
  const Outcome o = Batch({"check-log", tmp.File("nocall.edi")});
  ASSERT_GE(o.out.size(), 2u);
  EXPECT_NE(o.out[o.out.size() - 2].find("band 144 MHz (\"144 MHz\")"), std::string::npos)
      << o.out[o.out.size() - 2];
}

// Logs as the example contest has them, mistakes and all, pass: their mistakes show only against
// the other logs.
TEST(CheckLog, ExampleContestLogsAreClean) {
  std::vector<std::string> args{"check-log", "--date", "2023-05-06"};
  for (const auto& band : fs::directory_iterator(kExample))
    if (band.path().filename().string().rfind("Logs", 0) == 0)
      for (const auto& f : fs::directory_iterator(band))
        if (f.path().extension() == ".edi") args.push_back(f.path().string());
  ASSERT_GT(args.size(), 20u);
  const Outcome o = Batch(args);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out.size(), 2 * (args.size() - 3));
}

}  // namespace
