// Station reports: their file names; the entrant's report of each callsign over every band, its
// QSOs not counted against the check reports, its language, and the true other line of a QSO not
// found.
#include "publish/station_reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "publish/entrant_report.h"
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

// Every callsign of a contest of two bands gets one report over both, and no band folder; each QSO
// not counted is named in it by its date, time and call, as many as the account counts; Romanian
// words for YO stations, English for the others, or as asked.
TEST(EntrantReports, OneReportPerCallsignNamingEveryQsoNotCounted) {
  testing::TempFolder base;
  testing::GenerateContest(base.Path(), {"144", "432"}, 24, 30);
  PublishedContest c(base.Path(), {2023, 5, 6});
  std::map<std::string, std::vector<EntrantBand>, std::less<>> kept;
  c.Run({.stationReports = true}, {0, 1}, [&](const Publisher& p) { kept = p.Entrants().Calls(); });
  ASSERT_GE(kept.size(), 24u);
  EXPECT_FALSE(fs::exists(c.Out("stations/144")));
  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator(c.Out("stations")))
    files.insert(e.path().filename().string());
  const nlohmann::json manifest =
      nlohmann::json::parse(testing::ReadBytes(c.Out("stations/manifest.json")));
  std::set<std::string> listed(manifest["files"].begin(), manifest["files"].end());
  size_t lostSeen = 0;
  for (const auto& [call, bands] : kept) {
    SCOPED_TRACE(call);
    ASSERT_TRUE(files.count(call + ".pdf"));
    EXPECT_TRUE(listed.count(call + ".pdf"));
    const std::string text = testing::PdfText(c.Out("stations/" + call + ".pdf"));
    const bool romanian = LanguageFor(ReportLanguageChoice::Auto, call) == ReportLanguage::Romanian;
    EXPECT_NE(text.find(romanian ? "Raportul stației " + call : "Report of " + call),
              std::string::npos);
    for (const EntrantBand& b : bands) {
      EXPECT_NE(text.find(romanian ? "Banda " + b.band + " MHz" : b.band + " MHz band"),
                std::string::npos);
      EXPECT_EQ(b.lost.all, static_cast<size_t>(b.account.qsos - b.account.confirmed));
      for (const LostQso& q : b.lost.shown) {
        EXPECT_NE(text.find(q.date + " " + q.time + " " + q.call), std::string::npos) << q.call;
        ++lostSeen;
      }
    }
  }
  EXPECT_GT(lostSeen, 20u);
  EXPECT_EQ(files.size(), kept.size() + 1);  // and the manifest

  // English asked for: every report in English.
  PublishedContest en(base.Path(), {2023, 5, 6});
  en.Run({.stationReports = true, .reportLang = ReportLanguageChoice::English}, {0, 1});
  EXPECT_NE(testing::PdfText(en.Out("stations/YO2AAA.pdf")).find("Report of YO2AAA"),
            std::string::npos);
}

// A report says "preliminary" or "final" only as the committee set it; without a status, neither.
TEST(EntrantReports, TheStatusOnlyAsTheCommitteeSetIt) {
  testing::TempFolder base;
  testing::GenerateContest(base.Path(), {"144"}, 6, 5);
  struct Case {
    ResultStatus status;
    const char* shown;  // nullptr: no status words at all
  };
  for (const Case c :
       {Case{ResultStatus::None, nullptr}, Case{ResultStatus::Preliminary, "Preliminary results"},
        Case{ResultStatus::Final, "Final results"}}) {
    PublishedContest run(base.Path(), {2023, 5, 6});
    run.st.settings.contest.status = c.status;
    run.Run({.stationReports = true, .reportLang = ReportLanguageChoice::English}, {0});
    const std::string text = testing::PdfText(run.Out("stations/YO2AAA.pdf"));
    for (const char* words : {"Preliminary results", "Final results"})
      EXPECT_EQ(text.find(words) != std::string::npos, c.shown && std::string(c.shown) == words)
          << words;
  }
}

// A run that leaves out a band that has logs writes no report, and says why.
TEST(EntrantReports, ARunOfPartOfTheBandsWritesNone) {
  testing::TempFolder base;
  testing::GenerateContest(base.Path(), {"144", "432"}, 10, 10);
  PublishedContest c(base.Path(), {2023, 5, 6});
  c.Run({.stationReports = true}, {0});
  EXPECT_FALSE(fs::exists(c.Out("stations/YO2AAA.pdf")));
  const auto& w = c.st.record.warnings;
  EXPECT_TRUE(std::any_of(w.begin(), w.end(), [](const RunWarning& r) {
    return r.kind == "partial_entrant_reports" && r.text.find("432 MHz") != std::string::npos;
  }));
}

// The other log's line shown for a QSO it does not hold as logged: the nearest line naming the
// station within 60 minutes, whatever else differs (a date in eight digits too); none beyond.
TEST(EntrantReports, TheOtherLogsNearestLineNamingTheStation) {
  struct Case {
    const char* what;
    testing::QsoFields theirs;  // YO5BBB's line naming YO2AAA (or another station)
    bool found;
    int minutes;  // YO2AAA's moment minus the line's
  };
  // Other serial numbers in each: three checks fail, too many for the cross-check to take the
  // line as this QSO, which it reports as not found in YO5BBB's log.
  const auto line = [](const char* date, const char* time, const char* call) {
    return testing::QsoFields{.date = date,
                              .time = time,
                              .call = call,
                              .sentNr = "007",
                              .rcvdNr = "009",
                              .locator = "KN05PS"};
  };
  const Case cases[] = {
      {"its date in eight digits, the same minute", line("20230506", "1500", "YO2AAA"), true, 0},
      {"45 minutes earlier", line("230506", "1415", "YO2AAA"), true, 45},
      {"its date in eight digits, 45 minutes later", line("20230506", "1545", "YO2AAA"), true, -45},
      {"61 minutes later", line("20230506", "1601", "YO2AAA"), false, 0},
      {"another day", line("230507", "1500", "YO2AAA"), false, 0},
      {"no line names it", line("230506", "1500", "YO9ZZZ"), false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    testing::TempFolder base;
    fs::create_directories(base.File("_Res"));
    fs::copy_file(CORVANE_LETTERHEAD_SOURCE, base.File("_Res/Antet_VLQ.png"));
    fs::create_directories(base.File("Logs144"));
    testing::WriteBytes(
        base.File("Logs144/A.EDI"),
        testing::EdiLog(
            {.call = "YO2AAA", .locator = "KN05PS", .section = "SOSB", .band = "144 MHz"},
            {testing::QsoLine({.time = "1500", .call = "YO5BBB", .locator = "KN17UB"})}));
    testing::WriteBytes(
        base.File("Logs144/B.EDI"),
        testing::EdiLog(
            {.call = "YO5BBB", .locator = "KN17UB", .section = "SOSB", .band = "144 MHz"},
            {testing::QsoLine({.time = "1200", .call = "YO7CCC", .locator = "KN15AA"}),
             testing::QsoLine(k.theirs)}));
    PublishedContest c(base.Path(), {2023, 5, 6});
    std::vector<EntrantBand> a;
    c.Run({.stationReports = true}, {0},
          [&](const Publisher& p) { a = p.Entrants().Of("YO2AAA"); });
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(a[0].lost.shown.size(), 1u);
    const LostQso& q = a[0].lost.shown[0];
    ASSERT_EQ(q.other.has_value(), k.found);
    EXPECT_EQ(q.reason, LostReason::NotInLog);
    const std::string text = testing::PdfText(c.Out("stations/YO2AAA.pdf"));
    if (!k.found) {
      EXPECT_NE(text.find("Nicio linie din logul lui YO5BBB nu vă numește"), std::string::npos);
      continue;
    }
    EXPECT_EQ(q.other->call, "YO5BBB");
    EXPECT_EQ(q.other->file, "B.EDI");
    EXPECT_EQ(q.minutesApart, k.minutes);
    EXPECT_NE(text.find(q.other->text.substr(0, 30)), std::string::npos);
    // Every item that differs, both sides' values.
    std::set<QsoItem> items;
    for (const ItemDifference& d : q.differences) items.insert(d.item);
    std::set<QsoItem> expected = {QsoItem::SerialSent, QsoItem::SerialReceived};
    if (k.minutes != 0) expected.insert(QsoItem::Time);
    EXPECT_EQ(items, expected);
    EXPECT_NE(text.find("Număr trimis: Logul dumneavoastră 001; Logul corespondentului 009"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace corvane
