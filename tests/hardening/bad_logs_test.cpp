// Whatever lands in a band folder, the band runs to its four documents; only a log that cannot be
// read stops it, and then the message names the file and the earlier documents stay as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/hardening/contest.h"

namespace corvane::hardening {
namespace {

const std::set<std::string> kDocuments = {"Lista_OK_144.pdf", "Lista_Erori_144.pdf",
                                          "CLASAMENT-YO.pdf", "CLASAMENT-WW.pdf"};

size_t CountContaining(const std::vector<std::string>& lines, const std::string& part) {
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(part) != std::string::npos;
  }));
}

// A line of the text that holds nothing but the given words.
bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : SplitLines(text))
    if (Words(l) == Words(line)) return true;
  return false;
}

// The words of the phrase, one after the other, somewhere in the text: wrapped lines do not count.
bool HasWords(const std::string& text, const std::string& phrase) {
  const std::vector<std::string> all = Words(text), want = Words(phrase);
  return std::search(all.begin(), all.end(), want.begin(), want.end()) != all.end();
}

std::string Garbage(size_t n) {
  std::string bytes(n, '\0');
  uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 23);
  }
  return bytes;
}

struct BadLogRow {
  const char* what;
  std::function<void(Contest&)> make;
  std::vector<std::string> skipped;  // entries the load does not adjudicate, with the reason
  std::string station;               // the station the file adds, if any
  int qsoLines;                      // and its count of QSO lines
};

const std::string k10MB(10 * 1024 * 1024, 'Q');

TEST(BadLogs, EveryOtherLogIsStillAdjudicated) {
  const std::string nul("\0", 1);
  const std::vector<BadLogRow> rows = {
      {"empty file",
       [](Contest& c) { c.Write("EMPTY.EDI", ""); },
       {"EMPTY.EDI: it has no \"PCALL=\" line"},
       "",
       0},
      {"binary garbage",
       [](Contest& c) { c.Write("GARBAGE.EDI", Garbage(1 << 16)); },
       {"GARBAGE.EDI: it has no \"PCALL=\" line: it looks like a binary file, not an EDI text log; "
        "ask "
        "the station for its EDI log"},
       "",
       0},
      {"a 10 MB line and nothing else",
       [](Contest& c) { c.Write("HUGE.EDI", k10MB); },
       {"HUGE.EDI: it has no \"PCALL=\" line"},
       "",
       0},
      {"a 10 MB remark between the QSO lines",
       [](Contest& c) {
         c.Write("BIG.EDI", Log("YO9BIG", "KN15AA", "SOSB",
                                {Qso("YO2AAA", "KN05PS"), k10MB, Qso("YO5BBB", "KN17UB")}));
       },
       {},
       "YO9BIG",
       2},
      {"a QSO line with a 10 MB tail",
       [](Contest& c) {
         c.Write("TAIL.EDI", Log("YO9TAL", "KN15AA", "SOSB", {Qso("YO2AAA", "KN05PS") + k10MB}));
       },
       {},
       "YO9TAL",
       1},
      {"NUL bytes in keys and lines",
       [&](Contest& c) {
         // A NUL at either end of a value or of a line's first five characters is trimmed like a
         // blank.
         c.Write("NUL.EDI", "PCALL=YO9" + nul + "NUL" + nul + "\r\n" + nul + nul +
                                "PWWLO=KN15AA\r\n" + nul + "230506;1500\r\n" +
                                Qso("YO2" + nul + "AAA", "KN05PS") + "\r\n" + nul +
                                Qso("YO5BBB", "KN17UB") + "\r\n");
       },
       {},
       "YO9" + nul + "NUL",
       2},
      {"lines of only semicolons",
       [](Contest& c) {
         c.Write("SEMI.EDI",
                 Log("YO9SEM", "KN15AA", "SOSB", {";;;;;", ";;;;;;;;;;;;;;;;;;;;", ";"}));
       },
       {},
       "YO9SEM",
       0},
      {"a QSO line of 3 fields and one of 30",
       [](Contest& c) {
         std::string thirty = Qso("YO5BBB", "KN17UB");
         while (std::count(thirty.begin(), thirty.end(), ';') < 29) thirty += ";X";
         c.Write("FIELDS.EDI", Log("YO9FLD", "KN15AA", "SOSB", {"230506;1500;YO2AAA", thirty}));
       },
       {},
       "YO9FLD",
       1},
      {"non-ASCII bytes in callsign and locators",
       [](Contest& c) {
         c.Write("LATIN.EDI", Log("YO9\xC4\xD6\xE9",
                                  "K\xD1\xB0\xB1"
                                  "AA",
                                  "SOSB",
                                  {Qso("YO2\xC3\xA9", "\xE9\xE9\x30\x30\xE9\xE9"), Qso("YO5BBB",
                                                                                       "KN\xFF\xFF"
                                                                                       "AA")}));
       },
       {},
       "YO9\xC4\xD6\xE9",
       2},
      {"no \"PCALL=\" line",
       [](Contest& c) {
         c.Write("NOCALL.EDI", "PWWLO=KN15AA\r\nPSECT=SOSB\r\n" + Qso("YO2AAA", "KN05PS") + "\r\n");
       },
       {"NOCALL.EDI: it has no \"PCALL=\" line"},
       "",
       0},
      {"a FIFO",
       [](Contest& c) { ASSERT_EQ(::mkfifo((c.BandFolder() + "FIFO.EDI").c_str(), 0644), 0); },
       {"FIFO.EDI: it is a FIFO, not a file"},
       "",
       0},
      {"a socket",
       [](Contest& c) { ASSERT_TRUE(MakeSocket(c.BandFolder(), "SOCKET.EDI")); },
       {"SOCKET.EDI: it is a socket, not a file"},
       "",
       0},
      {"a dangling symbolic link",
       [](Contest& c) { fs::create_symlink(c.Root() + "/gone.edi", c.BandFolder() + "GONE.EDI"); },
       {"GONE.EDI: it is a symbolic link to nothing"},
       "",
       0},
  };
  for (const BadLogRow& row : rows) {
    SCOPED_TRACE(row.what);
    Contest c;
    c.AddGoodPair();
    row.make(c);
    ASSERT_EQ(c.Run(), "");
    EXPECT_EQ(testing::NotAdjudicated(c.st), row.skipped);
    for (const std::string& doc : kDocuments) EXPECT_EQ(c.OutputNames().count(doc), 1u) << doc;
    // The good pair confirms its QSO whatever lies beside it.
    EXPECT_EQ(c.Vld("YO2AAA"), 1);
    EXPECT_EQ(c.Vld("YO5BBB"), 1);
    EXPECT_EQ(c.st.lists.BandResults[0].Count(), row.station.empty() ? 2 : 3);
    if (!row.station.empty()) {
      EXPECT_EQ(c.Tot(row.station), row.qsoLines);
      EXPECT_EQ(c.Vld(row.station), 0);
    }
  }
}

TEST(BadLogs, HundredThousandQsoLinesInOneLog) {
  Contest c;
  c.AddGoodPair();
  std::string log = Log("YO9MNY", "KN15AA", "SOSB", {});
  const std::string line = Qso("YO9GONE", "KN25BB") + "\r\n";
  log.reserve(log.size() + 100000 * line.size());
  for (int i = 0; i < 100000; ++i) log += line;
  c.Write("MANY.EDI", log);
  ASSERT_EQ(c.Run(), "");
  EXPECT_EQ(c.Tot("YO9MNY"), 100000);
  EXPECT_EQ(c.Vld("YO2AAA"), 1);
  // Every line has its entry: none dropped on the way into the report.
  EXPECT_EQ(CountContaining(c.Twin("Lista_Erori_144.pdf"), " No log from YO9GONE"), 100000u);
}

TEST(BadLogs, DatesAndTimesOfEveryWrongShapeAreNeverConfirmed) {
  enum Outcome { kConfirmed, kDateTimeError, kNoQsoLine };
  struct Row {
    const char* date;
    const char* time;
    Outcome outcome;
  };
  const Row rows[] = {
      {"230506", "1500", kConfirmed},  // the fixture itself confirms
      {"230507", "1359", kConfirmed},  // the last minute of the contest
      // Without five leading digits the line is no QSO line at all.
      {"", "1500", kNoQsoLine},
      {"23O506", "1500", kNoQsoLine},
      {"-30506", "1500", kNoQsoLine},
      {"23050", "1500", kDateTimeError},
      {"2305066", "1500", kDateTimeError},
      {"230505", "1500", kDateTimeError},
      {"230508", "1500", kDateTimeError},
      {"2305 6", "1500", kDateTimeError},
      {"230506", "", kDateTimeError},
      {"230506", "150", kDateTimeError},
      {"230506", "15000", kDateTimeError},
      {"230506", "2400", kDateTimeError},
      {"230506", "1560", kDateTimeError},
      {"230506", "1A00", kDateTimeError},
      {"230506", "-100", kDateTimeError},
      {"230506", "+930", kDateTimeError},
      {"230506", "15:0", kDateTimeError},
      {"230506", "1&&0", kDateTimeError},
      {"230506", "1359", kDateTimeError},  // before the start
      {"230507", "1400", kDateTimeError},  // after the end
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.date) + " " + row.time);
    Contest c;
    c.Write("A.EDI",
            Log("YO2AAA", "KN05PS", "SOSB", {Qso("YO5BBB", "KN17UB", row.date, row.time)}));
    c.Write("B.EDI",
            Log("YO5BBB", "KN17UB", "SOSB", {Qso("YO2AAA", "KN05PS", row.date, row.time)}));
    ASSERT_EQ(c.Run(), "");
    for (const char* call : {"YO2AAA", "YO5BBB"}) {
      EXPECT_EQ(c.Tot(call), row.outcome == kNoQsoLine ? 0 : 1) << call;
      EXPECT_EQ(c.Vld(call), row.outcome == kConfirmed ? 1 : 0) << call;
    }
    EXPECT_EQ(CountContaining(c.Twin("Lista_Erori_144.pdf"), " Date/time error,"),
              row.outcome == kDateTimeError ? 2u : 0u);
  }
}

TEST(BadLogs, TwoLogsOfOneCallsignStandOnceInTheirSectionAndOnceAsCheckLog) {
  Contest c;
  c.AddGoodPair();
  c.Write("DUP1.EDI", Log("YO9DUP", "KN15AA", "SOSB", {Qso("YO2AAA", "KN05PS")}));
  c.Write("DUP2.EDI",
          Log("YO9DUP", "KN15AA", "SOSB", {Qso("YO2AAA", "KN05PS"), Qso("YO5BBB", "KN17UB")}));
  ASSERT_EQ(c.Run(), "");
  std::vector<std::string> lines;
  for (const std::string& l : c.st.lists.BandResults[0].Lines())
    if (l.find("YO9DUP") != std::string::npos) lines.push_back(l);
  ASSERT_EQ(lines.size(), 2u);
  // The later file's count goes to the first record; the second record is a check log with nothing.
  EXPECT_EQ(Words(lines[0]), (std::vector<std::string>{"SOSB", "0", "YO9DUP", "2", "0", "0"}));
  EXPECT_EQ(Words(lines[1]), (std::vector<std::string>{"CL", "0", "YO9DUP", "0", "0", "0"}));
  // Neither file's QSOs are lost: both are judged against the other logs.
  EXPECT_EQ(CountContaining(c.Twin("Lista_Erori_144.pdf"), "Errors on YO9DUP log"), 1u);
  EXPECT_EQ(CountContaining(c.Twin("Lista_Erori_144.pdf"), " No such qso found on YO2AAA log"), 2u);
}

TEST(BadLogs, MissingBandFolderGivesEmptyReportsAndBothRankings) {
  Contest c;
  fs::remove_all(c.BandFolder());
  ASSERT_EQ(c.Run(), "");
  EXPECT_EQ(c.OutputNames().size(), 2 * kDocuments.size());  // each document with its twin
  EXPECT_EQ(c.Twin("Lista_OK_144.pdf").size(), 1u);          // the closing text alone
  EXPECT_EQ(c.Twin("Lista_Erori_144.pdf").size(), 1u);
}

TEST(BadLogs, UnreadableLogStopsTheRunNamingItAndKeepsTheEarlierDocuments) {
  Contest c;
  c.AddGoodPair();
  ASSERT_EQ(c.Run(), "");
  std::map<std::string, std::string> before;
  for (const std::string& name : c.OutputNames()) before[name] = ReadBytes(c.Out(name));
  c.st.record.writtenFiles.clear();

  // A regular file by every test, whose first read fails with an input/output error; root may read
  // any file with a mode that forbids it, so no mode can make a file unreadable here.
  fs::create_symlink("/proc/self/mem", c.BandFolder() + "BROKEN.EDI");
  const std::string error = c.Run();
  EXPECT_NE(error.find(c.BandFolder() + "BROKEN.EDI"), std::string::npos) << error;
  EXPECT_TRUE(c.st.record.writtenFiles.empty());
  for (const auto& [name, bytes] : before) EXPECT_EQ(ReadBytes(c.Out(name)), bytes) << name;
  EXPECT_EQ(c.OutputNames().size(), before.size());
}

TEST(BadLogs, BracketsBackslashesPercentAndLongCallsignsPrintAsText) {
  Contest c;
  const std::string a = "(YO2)\\A%", b = "YO5%B)\\(", forty(40, 'X'),
                    longCall = std::string(20, 'Y') + "ZZ";
  c.Write("A.EDI", Log(a, "KN05PS", "SOSB",
                       {Qso(b, "KN17UB"), Qso(forty, "KN25BB", "230506", "1510", "002")}));
  c.Write("B.EDI", Log(b, "KN17UB", "SOMB",
                       {Qso(a, "KN05PS"), Qso(longCall, "KN25BB", "230506", "1520", "002")}));
  c.Write("C.EDI", Log(longCall, "KN25BB", "SOSB", {Qso(b, "KN17UB", "230506", "1520", "002")}));
  ASSERT_EQ(c.Run(), "");
  const std::string confirmed = PdfText(c.Out("Lista_OK_144.pdf"));
  const std::string errors = PdfText(c.Out("Lista_Erori_144.pdf"));
  const std::string world = PdfText(c.Out("CLASAMENT-WW.pdf"));
  const std::string national = PdfText(c.Out("CLASAMENT-YO.pdf"));
  for (const std::string& call : {a, b}) {
    EXPECT_TRUE(HasLine(confirmed, call)) << call << "\n" << confirmed;
    EXPECT_NE(world.find(" " + call + " "), std::string::npos) << call << "\n" << world;
  }
  EXPECT_NE(national.find(" " + b + " "), std::string::npos)
      << national;  // b is a Romanian multi-band entrant
  EXPECT_TRUE(HasWords(errors, "No log from " + forty)) << errors;
  // A log's callsign keeps 20 characters; the cut one confirms nothing with B, who wrote it whole.
  const std::string kept(20, 'Y');
  EXPECT_NE(world.find(" " + kept + " "), std::string::npos) << world;
  EXPECT_NE(errors.find("Errors on " + kept + " log"), std::string::npos) << errors;
  EXPECT_TRUE(HasWords(errors, "No log from " + longCall)) << errors;
}

}  // namespace
}  // namespace corvane::hardening
