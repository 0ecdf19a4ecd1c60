// Station reports: their file names, and their entries against the check reports of the same run.
#include "publish/station_reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rules/text.h"
#include "tests/publish/published_contest.h"
#include "tests/support/poppler.h"
#include "tests/support/text.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::PublishedContest;
using Lines = std::vector<std::string>;

TEST(StationFileNames, SafeAndDistinct) {
  struct Case {
    const char* what;
    std::vector<std::string> calls;
    Lines names;
  };
  const Case cases[] = {
      {"plain callsigns stay", {"YO2ABC", "HA5-X", "yo9z"}, {"YO2ABC", "HA5-X", "yo9z"}},
      {"a portable suffix", {"YO2ABC/P", "DL/YO2ABC/M"}, {"YO2ABC-P", "DL-YO2ABC-M"}},
      {"no way out of the folder",
       {"../../etc/passwd", "..", "/"},
       {"_------etc-passwd", "_--", "_-"}},
      {"control bytes and NUL",
       {std::string("A\nB\tC\x01", 6) + std::string(1, '\0') + "D", "\x1B[31m"},
       {"A-B-C--D", "_--31m"}},
      {"8-bit bytes", {"YO2\xC1\xC2"}, {"YO2--"}},
      {"nothing left", {""}, {"_-"}},
      // "lpr *" in the folder would read such a name as an option.
      {"never a leading \"-\"", {"-SUM-1-1-", "/P", "-P"}, {"_-SUM-1-1-", "_-P", "_-P_2"}},
      {"two callsigns meet",
       {"YO2ABC/P", "YO2ABC-P", "YO2ABC.P"},
       {"YO2ABC-P", "YO2ABC-P_2", "YO2ABC-P_3"}},
      // Folders may ignore case: a name differing only in case is taken.
      {"case", {"yo2abc", "YO2ABC"}, {"yo2abc", "YO2ABC_2"}},
      // A plain name never looks like a suffixed one, so the suffix is never taken already.
      {"suffix stays free", {"A/2", "A-2", "A_2", "A"}, {"A-2", "A-2_2", "A-2_3", "A"}},
      {"long names are cut, then told apart",
       {std::string(80, 'A'), std::string(70, 'A')},
       {std::string(64, 'A'), std::string(64, 'A') + "_2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(StationFileNames(c.calls), c.names) << c.what;
}

// The parts of a check report's twin, by station: each part from its framing line on, the closing
// line left out. The confirmation report frames with "   " and the callsign, the error report with
// "  " and its header line.
std::map<std::string, Lines> PartsByStation(const Lines& twin, bool errors) {
  std::map<std::string, Lines> parts;
  std::string call;
  const std::string framing = errors ? "  " : "   ";
  for (size_t i = 0; i + 1 < twin.size(); ++i) {  // the last line is the closing text
    if (twin[i] == framing && i + 1 < twin.size()) {
      call = twin[i + 1];
      if (errors)
        call = call.substr(18, call.size() - 18 - 12);  // "======  Errors on " X " log  ======"
    }
    parts[call].push_back(twin[i]);
  }
  return parts;
}

// A report without its account block, and the block: from the blank line before its header to the
// analysis block or the closing line.
std::pair<Lines, Lines> SplitAccount(const Lines& report) {
  const auto header = std::find_if(report.begin(), report.end(), [](const std::string& l) {
    return l.rfind("======  Account of ", 0) == 0;
  });
  if (header == report.end()) return {report, {}};
  const auto from = header - 1;
  const auto to = std::find_if(header, report.end(), [](const std::string& l) {
    return l.rfind("======  Analysis of ", 0) == 0 || l.rfind("--- ", 0) == 0;
  });
  const auto end = to != report.end() && to->rfind("======  Analysis of ", 0) == 0 ? to - 1 : to;
  Lines rest(report.begin(), from);
  rest.insert(rest.end(), end, report.end());
  return {rest, Lines(from, end)};
}

// Every station's report holds its standing as the world ranking prints it, then exactly its parts
// of both check reports, then its account, which takes up every entry of its error report part in
// order; one report per station of the band and no other.
void ExpectReportsMatchTheCheckReports(const PublishedContest& c, const std::string& band) {
  SCOPED_TRACE(band + " MHz");
  const auto confirmed = PartsByStation(c.Twin("Lista_OK_" + band + ".txt"), false);
  const auto errors = PartsByStation(c.Twin("Lista_Erori_" + band + ".txt"), true);
  const auto world = testing::RankingSections(c.Twin("CLASAMENT-WW.txt"));

  std::set<std::string> stations;  // every callsign standing in one of the band's sections
  for (const auto& [title, lines] : world)
    if (title.size() > band.size() + 4 &&
        title.substr(title.size() - band.size() - 4) == band + " MHz")
      for (const std::string& l : lines) stations.insert(testing::Words(l).at(2));

  std::set<std::string> reports;
  for (const auto& e : fs::directory_iterator(c.Out("stations/" + band)))
    if (e.path().extension() == ".txt") reports.insert(e.path().stem().string());
  EXPECT_EQ(reports, stations);  // the generated callsigns are safe names already

  for (const std::string& call : stations) {
    SCOPED_TRACE(call);
    const auto [report, account] = SplitAccount(c.Twin("stations/" + band + "/" + call + ".txt"));
    ASSERT_GE(report.size(), 4u);
    ASSERT_GE(account.size(), 2u);
    EXPECT_EQ(account[1],
              "======  Account of " + call + " log (for information: the score stands)  ======");
    // The account names the error part's entries in order, each by its date, time, call and
    // remark.
    Lines named, entries;
    for (size_t i = 2; i < account.size() && account[i] != "Claimed against checked:"; ++i)
      if (account[i].rfind("   ", 0) != 0 &&
          account[i] != "The other side of each QSO not counted:")
        named.push_back(account[i]);
    if (const auto it = errors.find(call); it != errors.end())
      for (auto e = it->second.begin() + 2; e != it->second.end(); ++e) {
        std::vector<std::string> f(1);
        for (const char ch : *e) {
          if (ch == ';')
            f.emplace_back();
          else
            f.back().push_back(ch);
        }
        std::string remark(TrimView(f.back()));
        if (!remark.empty() && remark.back() == ',') remark.pop_back();
        entries.push_back(f[0] + " " + f[1] + " " + f[2] + ": " + remark);
      }
    ASSERT_EQ(named.size(), entries.size());
    for (size_t i = 0; i < named.size(); ++i)
      EXPECT_EQ(named[i].substr(0, entries[i].size()), entries[i]);
    // Title, header and standing line, as in the world ranking.
    const auto section = world.find(report[0]);
    ASSERT_NE(section, world.end()) << report[0];
    EXPECT_NE(std::find(section->second.begin(), section->second.end(), report[2]),
              section->second.end())
        << report[2];
    EXPECT_EQ(testing::Words(report[2]).at(2), call);
    Lines expected(report.begin(), report.begin() + 3);
    for (const auto* parts : {&confirmed, &errors}) {
      const auto it = parts->find(call);
      if (it != parts->end()) expected.insert(expected.end(), it->second.begin(), it->second.end());
    }
    expected.push_back(c.Twin("Lista_OK_" + band + ".txt").back());  // the closing line
    EXPECT_EQ(report, expected);
  }
}

TEST(StationReports, EntriesAreTheirPartsOfTheCheckReportsOnAGeneratedContest) {
  testing::TempFolder base;
  testing::GenerateContest(base.Path(), {"144", "432"}, 40, 30);
  PublishedContest c(base.Path(), {2023, 5, 6});
  c.Run({.stationReports = true}, {0, 1});
  for (const char* band : {"144", "432"}) ExpectReportsMatchTheCheckReports(c, band);

  // The PDF holds its twin's text (as words: the PDF wraps long lines).
  for (const char* report : {"stations/144/YO2AAA", "stations/432/HA5AAB"}) {
    const std::string pdf = c.Out(std::string(report) + ".pdf");
    ASSERT_TRUE(fs::exists(pdf)) << pdf;
    EXPECT_EQ(testing::Words(testing::PdfText(pdf)),
              testing::Words(testing::ReadBytes(c.Out(std::string(report) + ".txt"))));
  }
  // Each report recorded as a document written, before the band's check reports.
  const auto& written = c.st.record.writtenFiles;
  const auto at = [&](const std::string& f) {
    return std::find(written.begin(), written.end(), c.Out(f)) - written.begin();
  };
  EXPECT_LT(at("stations/144/YO2AAA.pdf"), at("Lista_OK_144.pdf"));
  EXPECT_LT(at("Lista_OK_144.pdf"), at("stations/432/HA5AAB.pdf"));
  // Written on two threads, recorded in the order of their names.
  std::vector<std::string> band144;
  for (const std::string& f : written)
    if (f.rfind(c.Out("stations/144/"), 0) == 0) band144.push_back(f);
  EXPECT_EQ(band144.size(), 40u);
  EXPECT_TRUE(std::is_sorted(band144.begin(), band144.end()));
}

// A report that cannot be written stops the run, naming its file, whichever of the two threads
// meets it, while the data files are being written beside it; no half-written report stays behind,
// and no data file.
TEST(StationReports, AReportThatCannotBeWrittenStopsTheRunNamingIt) {
  testing::TempFolder base;
  testing::GenerateContest(base.Path(), {"144"}, 40, 10);
  PublishedContest first(base.Path(), {2023, 5, 6});
  first.Run({.stationReports = true}, {0});
  std::vector<std::string> reports;
  for (const auto& e : fs::directory_iterator(first.Out("stations/144")))
    if (e.path().extension() == ".pdf") reports.push_back(e.path().filename().string());
  std::sort(reports.begin(), reports.end());
  ASSERT_EQ(reports.size(), 40u);

  for (const std::string& locked : {reports[1], reports[38]}) {
    SCOPED_TRACE(locked);
    PublishedContest c(base.Path(), {2023, 5, 6});
    fs::create_directories(c.Out("stations/144"));
    testing::WriteBytes(c.Out("stations/144/" + locked), "kept");
    fs::permissions(c.Out("stations/144/" + locked), fs::perms::owner_read);
    try {
      c.Run({.stationReports = true, .exportFormats = {.csv = true, .json = true}}, {0});
      ADD_FAILURE() << "the run went on";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(locked), std::string::npos) << e.what();
    }
    EXPECT_EQ(testing::ReadBytes(c.Out("stations/144/" + locked)), "kept");
    for (const auto& e : fs::directory_iterator(c.Out("stations/144")))
      EXPECT_NE(e.path().filename().string().rfind(".corvane-tmp-", 0), 0u) << e.path();
    EXPECT_FALSE(fs::exists(c.Out("results.json")));
  }
}

TEST(StationReports, ExampleContestWithItsCheckLog) {
  PublishedContest c(CORVANE_EXAMPLE, {2023, 5, 6});
  c.Run({.stationReports = true}, {0, 1, 2, 3});
  for (const char* band : {"144", "432", "1296", "2300"})
    ExpectReportsMatchTheCheckReports(c, band);
  EXPECT_EQ(c.Twin("stations/144/YO4ZTB.txt").at(0), "Checklogs 144 MHz");
}

// With the analysis, each report ends with the station's part of it, after its entries.
TEST(StationReports, AnalysedBandAddsEachStationsPartAtTheEnd) {
  testing::TempFolder base;
  testing::WriteBustedCallBand(base.Path());
  PublishedContest c(base.Path(), {2023, 5, 6});
  c.st.settings.analysis = true;
  c.Run({.stationReports = true}, {0});
  const auto block = [&](const std::string& call) {
    const Lines report = c.Twin("stations/144/" + call + ".txt");
    const auto header = std::find(
        report.begin(), report.end(),
        "======  Analysis of " + call + " log (for information: the score stands)  ======");
    EXPECT_NE(header, report.end()) << call;
    EXPECT_EQ(header == report.end() ? "" : header[-1], "  ") << call;
    // Up to the closing line, which stays last.
    return header == report.end() ? Lines{} : Lines(header + 1, report.end() - 1);
  };
  EXPECT_EQ(block("YO3AAA"),
            (Lines{"Probable busted call: 230506 1500 YO2ABD is probably YO2ABC (high); YO2ABD "
                   "sent no log",
                   "  YO2ABC 230506 1501 (-1 min): nr rcvd 007=007 sent 001=001, loc rcvd "
                   "KN05AA=KN05AA sent KN34AA=KN34AA",
                   "Unique: YO2ABD, 1 QSO from 230506 1500, in no other log and with no log of its "
                   "own; probably YO2ABC (high)",
                   "Unique: YO7ONE, 1 QSO from 230506 1600, in no other log and with no log of its "
                   "own"}));
  EXPECT_EQ(block("YO2ABC"), (Lines{"Your call probably busted: YO3AAA logged your QSO of 230506 "
                                    "1501 as YO2ABD (high)"}));
  EXPECT_EQ(block("YO5BBB"), (Lines{"Nothing found."}));
  // The entries before the block are still the station's parts of the check reports.
  const Lines report = c.Twin("stations/144/YO3AAA.txt");
  EXPECT_NE(std::find(report.begin(), report.end(),
                      "230506;1500;YO2ABD;1;59;001;59;007;;KN05AA;1; No log from YO2ABD"),
            report.end());
}

// A huge log's report and page give the first entries of each of its lists and count the rest; a
// log whose longest list (3 items of its analysis) is at the cap gives them whole. The cap lowered
// to 1 stands for a log of tens of thousands of lines.
TEST(StationReports, ListsBeyondTheCapAreCutWithALineCountingTheRest) {
  testing::TempFolder base;
  testing::WriteBustedCallBand(base.Path());
  struct Case {
    size_t cap;
    bool cut;
  };
  for (const Case k : {Case{1, true}, Case{3, false}, Case{kStationListCap, false}}) {
    SCOPED_TRACE(k.cap);
    PublishedContest c(base.Path(), {2023, 5, 6});
    c.st.settings.analysis = true;
    c.Run({.stationReports = true, .site = true, .siteLang = "en", .stationListCap = k.cap}, {0});
    const Lines report = c.Twin("stations/144/YO3AAA.txt");
    const std::string page = testing::ReadBytes(c.Out("site/144/stations/YO3AAA.html"));
    const auto has = [&](const std::string& line) {
      return std::find(report.begin(), report.end(), line) != report.end();
    };
    // Its second QSO, with YO7ONE, is the one left out: from its error part, its account, its
    // analysis (after the busted call, the first item), its page's table and map.
    EXPECT_EQ(has("230506;1600;YO7ONE;1;59;001;59;001;;KN05AA;1; No log from YO7ONE"), !k.cut);
    EXPECT_EQ(has("... and 1 more line left out here: Lista_Erori_144.pdf holds every one"), k.cut);
    EXPECT_EQ(has("... and 1 more QSO with remarks left out here: Lista_Erori_144.pdf holds every "
                  "one"),
              k.cut);
    EXPECT_EQ(has("... and 2 more items left out here: analysis/144.txt holds every one"), k.cut);
    EXPECT_EQ(std::count_if(report.begin(), report.end(),
                            [](const std::string& l) { return l.find("YO7ONE") != l.npos; }),
              k.cut ? 0 : 3);
    EXPECT_EQ(page.find("YO7ONE") == std::string::npos, k.cut);
    EXPECT_EQ(page.find("<p>QSO lines of this log left out of this page&#39;s tables and map: 1. "
                        "The check reports hold every one: Lista_OK_144.pdf, "
                        "Lista_Erori_144.pdf.</p>") != std::string::npos,
              k.cut);
    // The check reports hold every entry whatever the cap.
    const Lines errors = c.Twin("Lista_Erori_144.txt");
    EXPECT_EQ(std::count(errors.begin(), errors.end(),
                         "230506;1600;YO7ONE;1;59;001;59;001;;KN05AA;1; No log from YO7ONE"),
              1);
  }
}

TEST(StationReports, CallsignsThatMeetInOneNameAndLinksInTheWay) {
  testing::TempFolder base;
  fs::create_directories(base.File("_Res"));
  fs::copy_file(CORVANE_LETTERHEAD_SOURCE, base.File("_Res/Antet_VLQ.png"));
  fs::create_directories(base.File("Logs144"));
  // Two stations whose callsigns make one name, and one whose callsign would climb out.
  testing::WriteBytes(base.File("Logs144/a.edi"), "PCALL=YO2ABC/P\r\nPWWLO=KN05QM\r\n");
  testing::WriteBytes(base.File("Logs144/b.edi"), "PCALL=YO2ABC-P\r\nPWWLO=KN05QM\r\n");
  testing::WriteBytes(base.File("Logs144/c.edi"), "PCALL=../../X\r\nPWWLO=KN05QM\r\n");

  PublishedContest c(base.Path(), {2023, 5, 6});
  // What a killed run left half written goes; nothing else there is the program's.
  fs::create_directories(c.Out("stations/144"));
  testing::WriteBytes(c.Out("stations/144/.corvane-tmp-YO2ABC-P.pdf.Ab12Cd"), "%PDF-1.4");
  c.Run({.stationReports = true}, {0});
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(c.Out("stations/144")))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"_------X.pdf", "_------X.txt", "YO2ABC-P.pdf",
                                          "YO2ABC-P.txt", "YO2ABC-P_2.pdf", "YO2ABC-P_2.txt"}));
  // Byte order of callsigns: "-" before "/", so YO2ABC-P keeps the plain name.
  EXPECT_EQ(testing::Words(c.Twin("stations/144/YO2ABC-P.txt").at(2)).at(2), "YO2ABC-P");
  EXPECT_EQ(testing::Words(c.Twin("stations/144/YO2ABC-P_2.txt").at(2)).at(2), "YO2ABC/P");

  // A stations folder that is a link is refused, and nothing is written through it.
  PublishedContest linked(base.Path(), {2023, 5, 6});
  fs::create_directories(linked.tmp.File("elsewhere"));
  fs::create_directory_symlink(linked.tmp.File("elsewhere"), linked.Out("stations"));
  EXPECT_THROW(linked.Run({.stationReports = true}, {0}), std::runtime_error);
  EXPECT_TRUE(fs::is_empty(linked.tmp.File("elsewhere")));
}

}  // namespace
}  // namespace corvane
