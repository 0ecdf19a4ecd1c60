#include "intake/loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "state/state.h"
#include "state/texts.h"
#include "tests/support/edi.h"
#include "tests/support/quiet_state.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Each log's range as "CALL first-end".
Lines RangeLines(const std::vector<LogRange>& ranges) {
  Lines out;
  for (const LogRange& r : ranges)
    out.push_back(r.call + " " + std::to_string(r.first) + "-" + std::to_string(r.end));
  return out;
}

// One QSO line of a log; n makes the lines of one log tell apart.
std::string Qso(int n) {
  return testing::QsoLine({.time = "1402",
                           .call = "YO9Z",
                           .sentNr = std::to_string(n),
                           .rcvdNr = "007",
                           .locator = "KN05PS",
                           .points = "100"});
}

// An EDI log as a logging program writes it: header keys in mixed case, then the QSO lines.
std::string Log(const std::string& call, int qsoCount, const std::string& section = "SOSB",
                const std::string& locator = "KN17UB") {
  std::vector<std::string> lines;
  for (int i = 1; i <= qsoCount; ++i) lines.push_back(Qso(i));
  return testing::EdiLog({.call = call,
                          .locator = locator,
                          .section = section,
                          .contestName = "Test",
                          .mixedCaseKeys = true},
                         lines);
}

class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    st_.settings.programFolder = folder_.Path() + "/";
    st_.ports.window = &window_;
    fs::create_directory(Band());
  }

  std::string Band(const std::string& folder = "Logs144/") const {
    return st_.settings.programFolder + folder;
  }
  void Write(const std::string& name, const std::string& bytes,
             const std::string& folder = "Logs144/") {
    testing::WriteBytes(Band(folder) + name, bytes);
  }
  static std::string Name(const std::string& record) { return record.substr(0, record.find('=')); }
  static std::string Value(const std::string& record) {
    return record.substr(record.find('=') + 1);
  }

  testing::TempFolder folder_;
  NullWindowPort window_;
  testing::QuietState st_;
};

TEST_F(LoadTest, LowerCaseCallsignWithBlanksIsUpperCasedAndTrimmedEverywhere) {
  Write("a.edi", "[REG1TEST;1]\npcall=  yo2abc \t\npsect=sosb\n" + Qso(1) + "\n");
  LoadLogs(st_);
  EXPECT_EQ(st_.lists.LogCalls.Lines(), Lines{"YO2ABC"});
  EXPECT_EQ(st_.lists.StationTable.Lines(), Lines{"YO2ABC=0;1;0;0;0;0;0;0;0;"});
  EXPECT_EQ(st_.lists.MultibandTable.Lines(), Lines{"YO2ABC=0;0;0;0;0;0;0;0;0;"});
  ASSERT_EQ(st_.lists.LogRanges.size(), 1u);
  EXPECT_EQ(st_.lists.LogRanges[0].call, "YO2ABC");
  ASSERT_EQ(st_.lists.QsoList.Count(), 1);
  EXPECT_EQ(st_.lists.QsoList[0].substr(0, 9), "YO2ABC;1;");
}

TEST_F(LoadTest, TwoLogsOfOneCallsign) {
  Write("A.EDI", Log("YO2X", 3));
  Write("B.EDI", Log("yo2x", 2));
  LoadLogs(st_);
  EXPECT_EQ(st_.lists.LogCalls.Lines(), Lines{"YO2X"});
  // The later file's count reaches the first record; the second keeps its 0.
  EXPECT_EQ(st_.lists.StationTable.Lines(),
            (Lines{"YO2X=0;2;0;0;0;0;0;0;0;", "YO2X=0;0;0;0;0;0;0;0;0;"}));
  EXPECT_EQ(st_.lists.MultibandTable.Count(), 1);
  EXPECT_EQ(RangeLines(st_.lists.LogRanges), (Lines{"YO2X 0-3", "YO2X 3-5"}));
  EXPECT_EQ(st_.lists.QsoList.Count(), 5);
}

TEST_F(LoadTest, StationRecordHoldsTheQsoLineCount) {
  Write("YO5A.EDI", Log("YO5A", 57));
  LoadLogs(st_);
  ASSERT_EQ(st_.lists.StationTable.Count(), 1);
  EXPECT_EQ(Value(st_.lists.StationTable[0]), "0;57;0;0;0;0;0;0;0;");
}

TEST_F(LoadTest, LoadAfterARunThatStoppedEarlyStartsFromNoStations) {
  Write("YO5A.EDI", Log("YO5A", 2));
  LoadLogs(st_);
  LoadLogs(st_);  // no cross-check in between, as after a run ended by an error
  EXPECT_EQ(st_.lists.StationTable.Lines(), Lines{"YO5A=0;2;0;0;0;0;0;0;0;"});
  EXPECT_EQ(st_.lists.MultibandTable.Count(), 1);
}

TEST_F(LoadTest, MultibandTableKeepsOneRecordPerCallsignAcrossBands) {
  Write("1.EDI", Log("YO2X", 1));
  Write("2.EDI", Log("DL1A", 1));
  LoadLogs(st_);
  st_.lists.StationTable.Clear();  // what the cross-check does at its end
  st_.lists.MultibandTable.Put(st_.lists.MultibandTable.IndexOfName("YO2X"),
                               "YO2X=0;1480;0;0;0;0;0;0;1;");

  fs::create_directory(Band("Logs432/"));
  Write("X.EDI", Log("HA5B", 1), "Logs432/");
  Write("Y.EDI", Log("yo2x", 1), "Logs432/");
  ApplyBandItem(st_.settings, 1);
  LoadLogs(st_);
  EXPECT_EQ(
      st_.lists.MultibandTable.Lines(),
      (Lines{"YO2X=0;1480;0;0;0;0;0;0;1;", "DL1A=0;0;0;0;0;0;0;0;0;", "HA5B=0;0;0;0;0;0;0;0;0;"}));
  EXPECT_EQ(st_.lists.LogCalls.Lines(), (Lines{"HA5B", "YO2X"}));
  EXPECT_EQ(st_.lists.StationTable.Count(), 2);
}

// A load starts from fresh lists even when the previous band left them full.
TEST_F(LoadTest, EmptyOrMissingFolderLeavesTheListsEmpty) {
  for (bool folderExists : {true, false}) {
    if (!folderExists) fs::remove_all(Band());
    st_.lists.LogCalls.Add("OLD");
    st_.lists.LogRanges.push_back({"OLD", 0, 1});
    st_.lists.QsoList.Add("OLD;1;KN17UB;230506;1402;X;1;59;1;59;1;;KN05PS;1;");
    LoadLogs(st_);
    SCOPED_TRACE(folderExists ? "empty folder" : "missing folder");
    EXPECT_TRUE(st_.lists.LogCalls.Empty());
    EXPECT_TRUE(st_.lists.LogRanges.empty());
    EXPECT_TRUE(st_.lists.QsoList.Empty());
    EXPECT_TRUE(st_.lists.QsoLookup.Empty());
    EXPECT_TRUE(testing::NotAdjudicated(st_).empty());
    EXPECT_EQ(window_.max_, 1);
  }
}

TEST_F(LoadTest, QsoLinesBecomeRecords) {
  const Lines lines = {
      "230506;1432;STN2;1;59;001;59;003;;KN05PS;215;;;;",
      "230506;1432;STN2;1;59",             // four semicolons
      "2305A6;1432;STN2;1;59;001;59;003",  // a letter in the first five characters
      "12345;;;;;",
      "  123;1;2;3;4;5",  // blanks before the digits
      "     ;;;;;;;",     // nothing but blanks in the first five
      "[QSORECORDS;5;;;;]",
      "230506 ; 1433 ;\tstn3\t;2;599;002;579;004;X;kn05ps;215;N;KN05;1;D;extra;more",
      "230506;1434;STN4",         // too few separators, even though digits lead
      "230506;1435;STN5;1;59;3",  // exactly five semicolons: the rest is empty
  };
  std::string text = "PCALL=STN1\r\nPWWLO=KN17UB\r\nPSECT=SOSB\r\n";
  for (const auto& l : lines) text += l + "\r\n";
  Write("STN1.EDI", text);
  LoadLogs(st_);
  EXPECT_EQ(st_.lists.QsoList.Lines(),
            (Lines{
                "STN1;1;KN17UB;230506;1432;STN2;1;59;001;59;003;;KN05PS;215;",
                "STN1;1;KN17UB;12345;;;;;;;;;;;",
                "STN1;1;KN17UB;123;1;2;3;4;5;;;;;;",
                "STN1;1;KN17UB;230506;1433;STN3;2;599;002;579;004;X;KN05PS;215;N",
                "STN1;1;KN17UB;230506;1435;STN5;1;59;3;;;;;;",
            }));
  EXPECT_EQ(Value(st_.lists.StationTable[0]), "0;5;0;0;0;0;0;0;0;");
  EXPECT_EQ(RangeLines(st_.lists.LogRanges), Lines{"STN1 0-5"});
}

// Each log's own section decides; the section, locator and callsign never carry into the next log.
TEST_F(LoadTest, SectionWordsGiveTheCategoryCode) {
  struct Case {
    const char* header;  // the section and locator lines of the log, if any
    char code;
    const char* locator;
  };
  const Case cases[] = {
      {"PSECT=SOSB CHECK\r\nPWWLO=KN05PS\r\n", '0', "KN05PS"},
      {"", '1', ""},
      {"PSECT=MOMB SOSB\r\n", '1', ""},
      {"PSECT=MOMB\r\n", '4', ""},
      {"psect=somb\r\n", '2', ""},
      {"PSECT=MOSB\r\n", '3', ""},
      {"PSECT=SOMB-MOSB\r\n", '3', ""},
      {"PSECT=check log\r\n", '0', ""},
      {"PSECT=SINGLE OP\r\n", '1', ""},
      {"PSECT=\r\n", '1', ""},
      {"PSECT=MOMB\r\nPSECT=SOMB\r\n", '2', ""},  // the last section line is in force
  };
  const int n = static_cast<int>(std::size(cases));
  for (int i = 0; i < n; ++i)
    Write("LOG" + std::to_string(10 + i) + ".EDI",
          "PCALL=ST" + std::to_string(10 + i) + "\r\n" + cases[i].header + Qso(1) + "\r\n");
  LoadLogs(st_);
  ASSERT_EQ(st_.lists.QsoList.Count(), n);
  for (int i = 0; i < n; ++i) {
    const std::string& r = st_.lists.QsoList[i];
    const std::string want =
        "ST" + std::to_string(10 + i) + ";" + cases[i].code + ";" + cases[i].locator + ";";
    EXPECT_EQ(r.substr(0, want.size()), want) << cases[i].header;
  }
}

TEST_F(LoadTest, KeyValuesKeepTwentyCharactersTrimmed) {
  struct Case {
    const char* line;
    const char* call;
  };
  const Case cases[] = {
      {"PCALL=ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRST"},
      {"PCALL=   YO2ABC             TAIL", "YO2ABC"},
      {"Pcall=yo2abc/p", "YO2ABC/P"},
      {"PCALL=\x01YO2ABC\x1f", "YO2ABC"},
  };
  int i = 0;
  for (const auto& c : cases) {
    Write("K" + std::to_string(i++) + ".EDI",
          std::string(c.line) + "\r\nPWWLO=  KN05PS0123456789012345LONG\r\n" + Qso(1) + "\r\n");
  }
  LoadLogs(st_);
  ASSERT_EQ(st_.lists.QsoList.Count(), i);
  for (int k = 0; k < i; ++k) {
    // The blanks before the locator count among its twenty characters.
    const std::string want = std::string(cases[k].call) + ";1;KN05PS012345678901;";
    EXPECT_EQ(st_.lists.QsoList[k].substr(0, want.size()), want) << cases[k].line;
    EXPECT_GE(st_.lists.LogCalls.Find(cases[k].call), 0) << cases[k].line;
  }
}

TEST_F(LoadTest, LogsAreReadInUpperCaseNameOrderUnderTheirRealNames) {
  Write("beta.edi", Log("BETA", 2));
  Write("ALPHA.EDI", Log("ALPHA", 1));
  fs::create_directory(Band() + "GAMMA.EDI");  // a folder named like a log
  Write("GAMMA.EDI/inner.edi", Log("INNER", 1));
  LoadLogs(st_);
  EXPECT_EQ(RangeLines(st_.lists.LogRanges), (Lines{"ALPHA 0-1", "BETA 1-3"}));
  EXPECT_EQ(st_.lists.QsoList[0].substr(0, 6), "ALPHA;");
  EXPECT_EQ(st_.lists.QsoList[1].substr(0, 5), "BETA;");
  EXPECT_EQ(st_.lists.LogCalls.Lines(), (Lines{"ALPHA", "BETA"}));
  EXPECT_EQ(window_.max_, 1);  // two names: the folder is not listed
}

// Names that differ only in case: the first in byte order is read, the other reported.
TEST_F(LoadTest, NamesEqualButForCaseReadOnce) {
  Write("log.edi", Log("LOWER", 1));
  Write("LOG.EDI", Log("UPPER", 1));
  LoadLogs(st_);
  EXPECT_EQ(st_.lists.LogCalls.Lines(), Lines{"UPPER"});
  EXPECT_EQ(testing::NotAdjudicated(st_),
            Lines{"log.edi: another log there has the same name but for case"});
}

TEST_F(LoadTest, OnlyRegularFilesAreRead) {
  Write("REAL.EDI", Log("REAL", 2));
  ASSERT_EQ(::mkfifo((Band() + "FIFO.EDI").c_str(), 0644), 0);  // reading it would block
  fs::create_symlink(Band() + "REAL.EDI", Band() + "LINK.EDI");
  fs::create_directory(folder_.File("elsewhere"));
  fs::create_directory_symlink(folder_.File("elsewhere"), Band() + "DIRLINK.EDI");
  fs::create_symlink(Band() + "NOWHERE", Band() + "DANGLING.EDI");
  LoadLogs(st_);
  // The link to a file is a log of its own; nothing else gives a record.
  EXPECT_EQ(RangeLines(st_.lists.LogRanges), (Lines{"REAL 0-2", "REAL 2-4"}));
  EXPECT_EQ(testing::NotAdjudicated(st_),
            (Lines{"DANGLING.EDI: it is a symbolic link to nothing",
                   "DIRLINK.EDI: it is a link to a folder, not a file",
                   "FIFO.EDI: it is a FIFO, not a file"}));
  EXPECT_EQ(window_.max_, 4);  // five names listed
  EXPECT_EQ(window_.pos_, 4);
}

// A file without a callsign belongs to nobody: none of its QSOs, no count, no range.
TEST_F(LoadTest, LogWithoutCallsignIsSkippedAndReported) {
  Write("A_NOCALL.edi", "PWWLO=KN05PS\r\nPSECT=SOSB\r\n" + Qso(1) + "\r\n" + Qso(2) + "\r\n");
  Write("B.EDI", Log("YO2B", 3));
  Write("C_BLANK.EDI", "PCALL=     \r\n" + Qso(1) + "\r\n");
  Write("D_EMPTY.EDI", "");
  LoadLogs(st_);
  EXPECT_EQ(testing::NotAdjudicated(st_), (Lines{"A_NOCALL.edi: it has no \"PCALL=\" line",
                                                 "C_BLANK.EDI: it has no \"PCALL=\" line",
                                                 "D_EMPTY.EDI: it has no \"PCALL=\" line"}));
  EXPECT_EQ(RangeLines(st_.lists.LogRanges), Lines{"YO2B 0-3"});
  EXPECT_EQ(st_.lists.StationTable.Lines(), Lines{"YO2B=0;3;0;0;0;0;0;0;0;"});
  EXPECT_EQ(st_.lists.MultibandTable.Count(), 1);
  EXPECT_EQ(st_.lists.LogCalls.Lines(), Lines{"YO2B"});
  ASSERT_EQ(st_.lists.QsoList.Count(), 3);
  for (const auto& r : st_.lists.QsoList.Lines()) EXPECT_EQ(r.substr(0, 5), "YO2B;");
}

TEST_F(LoadTest, QsoLinesBeforeTheCallsignCarryNone) {
  Write("A.EDI", Qso(1) + "\r\n" + Qso(2) + "\r\nPCALL=YO2X\r\n" + Qso(3) + "\r\n");
  LoadLogs(st_);
  ASSERT_EQ(st_.lists.QsoList.Count(), 3);
  EXPECT_EQ(st_.lists.QsoList[0].substr(0, 3), ";1;");
  EXPECT_EQ(st_.lists.QsoList[1].substr(0, 3), ";1;");
  EXPECT_EQ(st_.lists.QsoList[2].substr(0, 5), "YO2X;");
  EXPECT_EQ(st_.lists.StationTable.Lines(), Lines{"YO2X=0;3;0;0;0;0;0;0;0;"});
  EXPECT_EQ(RangeLines(st_.lists.LogRanges), Lines{"YO2X 0-3"});
}

TEST_F(LoadTest, EveryLineEndGivesTheSameRecords) {
  for (const char* eol : {"\r\n", "\r", "\n"}) {
    const std::string lines[] = {"PCALL=YO2X", "PSECT=MOSB", Qso(1), Qso(2), "", Qso(3)};
    std::string text;
    for (const auto& l : lines) text += l + eol;
    text += Qso(4);  // no line end after the last line
    Write("A.EDI", text);
    LoadLogs(st_);
    SCOPED_TRACE(eol[0] == '\r' ? (eol[1] ? "CR LF" : "CR") : "LF");
    ASSERT_EQ(st_.lists.QsoList.Count(), 4);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(st_.lists.QsoList[i], "YO2X;3;;" + Qso(i + 1).substr(0, Qso(i + 1).size() - 3));
    st_.lists.StationTable.Clear();
  }
}

// A log that cannot be read ends the load; the lists keep what came before it.
TEST_F(LoadTest, UnreadableLogEndsTheLoadNamingTheFile) {
  struct Case {
    const char* what;
    bool (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"no read permission",
       [](const std::string& p) {
         if (::geteuid() == 0) return false;  // root reads it anyway
         testing::WriteBytes(p, Log("YO2Z", 1));
         return ::chmod(p.c_str(), 0) == 0;
       }},
      {"read fails after open",
       [](const std::string& p) {
         // The process's own memory at address 0 is unmapped: the read gives EIO, even for root.
         return ::access("/proc/self/mem", R_OK) == 0 &&
                ::symlink("/proc/self/mem", p.c_str()) == 0;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Band());
    fs::create_directory(Band());
    Write("A.EDI", Log("YO2A", 1));
    const std::string bad = Band() + "B.EDI";
    if (!c.make(bad)) continue;
    st_.lists.StationTable.Clear();
    try {
      LoadLogs(st_);
      ADD_FAILURE() << "the load went on";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
    EXPECT_EQ(st_.lists.LogCalls.Lines(), Lines{"YO2A"});
    EXPECT_EQ(st_.lists.StationTable.Count(), 1);
  }
}

TEST_F(LoadTest, RangesOfConsecutiveLogs) {
  Write("A.EDI", Log("YO2A", 120));
  Write("B.EDI", Log("YO2B", 57));
  Write("C.EDI", Log("YO2C", 0));
  LoadLogs(st_);
  EXPECT_EQ(RangeLines(st_.lists.LogRanges), (Lines{"YO2A 0-120", "YO2B 120-177", "YO2C 177-177"}));
  EXPECT_EQ(st_.lists.QsoList.Count(), 177);
}

TEST_F(LoadTest, ProgressBarAndCaption) {
  struct Case {
    int logs, max, pos;
  };
  const Case cases[] = {{0, 1, 0}, {1, 1, 0}, {2, 1, 1}, {4, 3, 3}};
  for (const auto& c : cases) {
    fs::remove_all(Band());
    fs::create_directory(Band());
    for (int i = 0; i < c.logs; ++i)
      Write("L" + std::to_string(i) + ".EDI", Log("C" + std::to_string(i), 1));
    window_ = NullWindowPort{};
    LoadLogs(st_);
    EXPECT_EQ(window_.max_, c.max) << c.logs << " logs";
    EXPECT_EQ(window_.pos_, c.pos) << c.logs << " logs";
    EXPECT_EQ(window_.caption_, Unscramble(texts::kScanning));
  }
}

// A window that changes the band folder when the load sets its progress range the second time:
// after every log has been read, before the counts and ranges are written.
class ChangingWindow : public NullWindowPort {
 public:
  explicit ChangingWindow(std::function<void()> change) : change_(std::move(change)) {}
  void SetProgressMax(int max) override {
    NullWindowPort::SetProgressMax(max);
    if (++calls_ == 2) change_();
  }
  int calls_ = 0;

 private:
  std::function<void()> change_;
};

// A log is judged as it was read, whatever becomes of its file later in the load. A load that
// reads callsigns first and opens every file again for the QSO lines after the second progress
// range fails each case: the truncated log gives no records and a range of none, the removed one
// no range at all, the rewritten one the new file's callsign and lines.
TEST_F(LoadTest, LogChangedDuringTheLoadIsJudgedAsRead) {
  const std::string a = Band() + "A.EDI";
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"truncated", [&] { fs::resize_file(a, 0); }},
      {"rewritten", [&] { testing::WriteBytes(a, Log("YO2Z", 1)); }},
      {"removed", [&] { fs::remove(a); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("A.EDI", Log("YO2A", 3));
    Write("B.EDI", Log("YO2B", 2));
    ChangingWindow window(c.change);
    st_.ports.window = &window;
    LoadLogs(st_);
    ASSERT_EQ(window.calls_, 2) << "the change never happened";
    EXPECT_EQ(RangeLines(st_.lists.LogRanges), (Lines{"YO2A 0-3", "YO2B 3-5"}));
    EXPECT_EQ(st_.lists.StationTable.Lines(),
              (Lines{"YO2A=0;3;0;0;0;0;0;0;0;", "YO2B=0;2;0;0;0;0;0;0;0;"}));
    ASSERT_EQ(st_.lists.QsoList.Count(), 5);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(st_.lists.QsoList.View(i).substr(0, 5), "YO2A;");
    EXPECT_TRUE(testing::NotAdjudicated(st_).empty());
  }
}

// Something stands at the band folder's path that cannot be listed: the run must not pass it off
// as a band without logs.
TEST_F(LoadTest, BandFolderThatCannotBeListedEndsTheLoad) {
  const std::string band = st_.settings.programFolder + "Logs144";
  const std::string partner = st_.settings.programFolder + "Partner";
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a regular file", [&] { testing::WriteBytes(band, Log("YO2A", 1)); }},
      {"a link to nothing", [&] { fs::create_symlink(partner, band); }},
      {"a link loop",
       [&] {
         fs::create_symlink(partner, band);
         fs::create_symlink(band, partner);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(band);
    fs::remove(partner);
    c.make();
    try {
      LoadLogs(st_);
      ADD_FAILURE() << "the load went on";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(band), std::string::npos) << e.what();
    }
  }
}

TEST_F(LoadTest, MissingBandFolderBesideOneThatDiffersInCase) {
  fs::remove_all(Band());
  fs::create_directory(Band("logs144/"));
  Write("A.EDI", Log("YO2A", 1), "logs144/");
  ApplyBandItem(st_.settings, 0);
  LoadLogs(st_);
  EXPECT_TRUE(st_.lists.LogCalls.Empty());
  EXPECT_TRUE(st_.lists.QsoList.Empty());
  EXPECT_TRUE(st_.lists.LogRanges.empty());
  ASSERT_EQ(st_.record.intake.size(), 1u);
  EXPECT_TRUE(st_.record.intake[0].files.empty());
  EXPECT_EQ(st_.record.intake[0].caseTwinFolder, "logs144/");
  EXPECT_EQ(IntakeNotes(st_.record.intake),
            Lines{"144 MHz: no band folder Logs144/ (but logs144/, which differs only in case, "
                  "was not read): the band's reports were replaced by empty ones"});
}

std::string Describe(const FileRecord& f) {
  static const char* const kFates[] = {
      "read", "not a file", "link to nothing", "link loop", "case twin", "no call", "gone"};
  static const char* const kLooks[] = {"text", "UTF-16", "binary"};
  std::string s = f.name + ": " + kFates[static_cast<int>(f.fate)];
  if (f.fate == FileFate::Read)
    s += " " + f.callsign + ", " + std::to_string(f.qsoLines) + " lines, " +
         std::to_string(f.linesBeforeCall) + " before the call";
  if (f.fate == FileFate::NoCallsign) s += std::string(", ") + kLooks[static_cast<int>(f.look)];
  if (!f.detail.empty()) s += " (" + f.detail + ")";
  return s;
}

TEST_F(LoadTest, EveryEntryOfTheBandFolderHasItsFateOnceInReadingOrder) {
  Write("A.EDI", Log("YO2A", 1));
  Write("B.EDI", Qso(1) + "\r\n" + Qso(2) + "\r\nPCALL=YO2B\r\n" + Qso(3) + "\r\n");
  Write("C.TXT", "Our log follows.\r\n73\r\n");
  std::string utf16 = "\xFF\xFE";
  for (const char ch : Log("YO2D", 2)) utf16 += std::string{ch, '\0'};
  Write("D.EDI", utf16);
  Write("e.edi", Log("LOWER", 1));
  Write("E.EDI", Log("YO2E", 1));
  ASSERT_EQ(::mkfifo((Band() + "F.FIFO").c_str(), 0644), 0);
  fs::create_symlink(Band() + "NOWHERE", Band() + "G.LNK");
  fs::create_directory(Band() + "H");
  Write("H/inner.edi", Log("INNER", 1));
  fs::create_symlink(Band() + "I.LOOP", Band() + "I.LOOP");
  LoadLogs(st_);

  ASSERT_EQ(st_.record.intake.size(), 1u);
  Lines fates;
  for (const FileRecord& f : st_.record.intake[0].files) fates.push_back(Describe(f));
  EXPECT_EQ(fates, (Lines{
                       "A.EDI: read YO2A, 1 lines, 0 before the call",
                       "B.EDI: read YO2B, 3 lines, 2 before the call",
                       "C.TXT: no call, text",
                       "D.EDI: no call, UTF-16",
                       "E.EDI: read YO2E, 1 lines, 0 before the call",
                       "e.edi: case twin",
                       "F.FIFO: not a file (a FIFO)",
                       "G.LNK: link to nothing",
                       "I.LOOP: link loop",
                   }));
  // The lines before the callsign are still read, under no callsign.
  EXPECT_EQ(RangeLines(st_.lists.LogRanges), (Lines{"YO2A 0-1", "YO2B 1-4", "YO2E 4-5"}));
  ASSERT_EQ(st_.lists.QsoList.Count(), 5);
  EXPECT_EQ(st_.lists.QsoList.View(1).substr(0, 3), ";1;");
  EXPECT_EQ(st_.lists.QsoList.View(2).substr(0, 3), ";1;");
  EXPECT_EQ(st_.lists.QsoList.View(3).substr(0, 5), "YO2B;");
}

}  // namespace
}  // namespace corvane
