// The analysis on small bands, one rule at a time: a logger YO3AAA (KN34AA) that sent 001 and
// received 007 from the station it worked at 15:00, and logs around it.
#include "crosscheck/analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crosscheck/pass.h"
#include "publish/band_check.h"
#include "rules/text.h"
#include "tests/crosscheck/band_helper.h"
#include "tests/support/text.h"

namespace corvane {
namespace {

using testing::QsoFields;
using testing::QsoLine;

struct Station {
  std::string call, locator;
  std::vector<QsoFields> qsos;
};

const std::string kLogger = "YO3AAA", kLoggerLoc = "KN34AA";

// The logger's QSO with `logged` at `time`, as it copied it.
QsoFields LoggerQso(const std::string& logged, const std::string& time = "1500") {
  return {.time = time, .call = logged, .sentNr = "001", .rcvdNr = "007", .locator = "KN05AA"};
}
// The other side of that QSO, as a station that copied everything right logs it.
QsoFields PartnerQso(const std::string& time = "1501") {
  return {.time = time, .call = kLogger, .sentNr = "007", .rcvdNr = "001", .locator = kLoggerLoc};
}

BandAnalysis Analyze(const std::vector<Station>& stations) {
  testing::Band band;
  band.st.settings.analysis = true;
  int n = 0;
  for (const Station& s : stations) {
    std::vector<std::string> lines;
    for (const QsoFields& q : s.qsos) lines.push_back(QsoLine(q));
    band.AddRaw(0, std::to_string(n++) + ".edi",
                testing::EdiLog({.call = s.call, .locator = s.locator, .section = "SOSB"}, lines));
  }
  JudgedBand lists = band.Judge(0);
  EXPECT_TRUE(lists.analysis);
  return lists.analysis ? *lists.analysis : BandAnalysis{};
}

const ReasonCount* Reason(const BandAnalysis& a, const std::string& reason) {
  for (const ReasonCount& r : a.reasons)
    if (r.reason == reason) return &r;
  return nullptr;
}

const UniqueCall* Unique(const BandAnalysis& a, const std::string& call) {
  for (const UniqueCall& u : a.uniques)
    if (u.call == call) return &u;
  return nullptr;
}

const ClockOffset* Clock(const BandAnalysis& a, const std::string& call) {
  for (const ClockOffset& c : a.clocks)
    if (c.call == call) return &c;
  return nullptr;
}

TEST(OneEditApart, ChangedAddedDroppedOrSwapped) {
  struct Case {
    const char* a;
    const char* b;
    bool oneEdit;
  };
  const Case cases[] = {
      {"YO2ABC", "YO2ABD", true},
      {"YO2ABC", "YO2ABCD", true},
      {"YO2ABC", "YO2AB", true},
      {"YO2ABC", "O2ABC", true},
      {"YO2ABC", "YO2BAC", true},
      {"YO2ABC", "OY2ABC", true},
      {"YO2ABC", "YO2ACB", true},
      {"YO2ABC", "YO2ABC", false},
      {"YO2ABC", "YO2BCA", false},
      {"YO2ABC", "YO2AXY", false},
      {"YO2ABC", "YO2ABCDE", false},
      {"YO2ABC", "YO2CBA", false},
      {"A", "", true},
      {"", "", false},
      {"AB", "BA", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OneEditApart(c.a, c.b), c.oneEdit) << c.a << " " << c.b;
    EXPECT_EQ(OneEditApart(c.b, c.a), c.oneEdit) << c.b << " " << c.a;
  }
  EXPECT_TRUE(PortableTwins("YO2ABC", "YO2ABC/P"));
  EXPECT_TRUE(PortableTwins("YO2ABC/P", "YO2ABC"));
  EXPECT_FALSE(PortableTwins("YO2ABC", "YO2ABC/M"));
  EXPECT_FALSE(PortableTwins("YO2ABC/P", "YO2ABC/P"));
}

TEST(BustedCalls, EveryKindOfSlipLeadsToTheStationWorked) {
  struct Case {
    const char* logged;
    const char* worked;
  };
  const Case cases[] = {
      {"YO2ABD", "YO2ABC"},    // changed
      {"YO2ABCD", "YO2ABC"},   // added
      {"YO2AB", "YO2ABC"},     // dropped
      {"YO2BAC", "YO2ABC"},    // neighbours swapped
      {"Y02ABC", "YO2ABC"},    // a zero for the letter O
      {"YO2ABC/P", "YO2ABC"},  // "/P" added
      {"YO2ABC", "YO2ABC/P"},  // "/P" dropped
  };
  for (const Case& c : cases) {
    const BandAnalysis a = Analyze(
        {{kLogger, kLoggerLoc, {LoggerQso(c.logged)}}, {c.worked, "KN05AA", {PartnerQso()}}});
    ASSERT_EQ(a.busted.size(), 1u) << c.logged;
    const BustedCall& b = a.busted[0];
    EXPECT_EQ(b.logger, kLogger);
    EXPECT_EQ(b.loggedCall, c.logged);
    EXPECT_TRUE(b.noLog);
    EXPECT_EQ(b.confidence, Confidence::High) << c.logged;
    ASSERT_EQ(b.candidates.size(), 1u) << c.logged;
    EXPECT_EQ(b.candidates[0].call, c.worked);
    EXPECT_EQ(b.candidates[0].minutes, -1);
    EXPECT_EQ(b.candidates[0].record, 1);  // the worked station's QSO, second in the band

    // The logged call is a unique that points at the station worked.
    ASSERT_EQ(a.uniques.size(), 1u);
    EXPECT_EQ(a.uniques[0].call, c.logged);
    EXPECT_EQ(a.uniques[0].busted, 0);

    // Both QSOs not counted are explained: the logger's and the worked station's, which the
    // logger's log holds under the slip.
    EXPECT_EQ(a.notCounted, 2);
    EXPECT_EQ(a.explained, 2);
    ASSERT_TRUE(Reason(a, "No log from"));
    EXPECT_EQ(Reason(a, "No log from")->explained, 1);
    ASSERT_TRUE(Reason(a, "No such qso found"));
    EXPECT_EQ(Reason(a, "No such qso found")->explained, 1);
  }
}

TEST(BustedCalls, ConfidenceFollowsTheExchangeAndTheTime) {
  struct Case {
    const char* what;
    QsoFields partner;
    std::optional<Confidence> want;  // nullopt: no probable call at all
    std::string locator = "KN05AA";  // the worked station's own
  };
  const auto partner = [](auto edit) {
    QsoFields q = PartnerQso();
    edit(q);
    return q;
  };
  const Case cases[] = {
      {"all agrees", PartnerQso(), Confidence::High},
      {"five minutes apart", PartnerQso("1505"), Confidence::High},
      {"six minutes apart", PartnerQso("1506"), std::nullopt},
      {"a day apart", partner([](QsoFields& q) { q.date = "230507"; }), std::nullopt},
      // The logger's own locator copied wrong by the other side is its slip, not the logger's.
      {"own locator copied wrong", partner([](QsoFields& q) { q.locator = "KN34AB"; }),
       Confidence::High},
      {"number received differs", partner([](QsoFields& q) { q.sentNr = "008"; }),
       Confidence::Medium},
      {"number sent differs", partner([](QsoFields& q) { q.rcvdNr = "002"; }), Confidence::Medium},
      {"numbers differ, locator agrees", partner([](QsoFields& q) {
         q.sentNr = "008";
         q.rcvdNr = "002";
       }),
       Confidence::Medium},
      {"locator differs", PartnerQso(), Confidence::Medium, "KN05AB"},
      {"only the time agrees", partner([](QsoFields& q) {
         q.sentNr = "008";
         q.rcvdNr = "002";
       }),
       Confidence::Low, "KN05AB"},
  };
  for (const Case& c : cases) {
    const BandAnalysis a =
        Analyze({{kLogger, kLoggerLoc, {LoggerQso("YO2ABD")}}, {"YO2ABC", c.locator, {c.partner}}});
    if (!c.want) {
      EXPECT_TRUE(a.busted.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(a.busted.size(), 1u) << c.what;
    EXPECT_EQ(a.busted[0].confidence, *c.want) << c.what;
    // Low confidence is no probable explanation.
    EXPECT_EQ(a.explained, *c.want == Confidence::Low ? 0 : 2) << c.what;
  }
}

TEST(BustedCalls, LogThatLacksTheQsoIsSearchedAsAMissingOne) {
  const BandAnalysis a = Analyze({
      {kLogger, kLoggerLoc, {LoggerQso("YO2ABD")}},
      {"YO2ABC", "KN05AA", {PartnerQso()}},
      {"YO2ABD", "KN05AD", {{.time = "1600", .call = "YO9XYZ", .locator = "KN25AA"}}},
  });
  ASSERT_EQ(a.busted.size(), 1u);
  EXPECT_FALSE(a.busted[0].noLog);
  EXPECT_EQ(a.busted[0].candidates.at(0).call, "YO2ABC");
  EXPECT_EQ(a.busted[0].confidence, Confidence::High);
  EXPECT_TRUE(a.uniques.size() == 1 && a.uniques[0].call == "YO9XYZ");
}

// What looks like a slip and is none.
TEST(BustedCalls, HardNegatives) {
  // A station without a log one character away from a real log that holds no such QSO: with no
  // QSO with the logger at all, or with one at another time that the logger has under its call.
  for (const std::vector<QsoFields>& near :
       {std::vector<QsoFields>{{.time = "1500", .call = "YO9XYZ", .locator = "KN25AA"}},
        std::vector<QsoFields>{PartnerQso("1700")}}) {
    std::vector<QsoFields> logger = {LoggerQso("YO2ABD")};
    if (near[0].call == kLogger) logger.push_back(LoggerQso("YO2ABC", "1700"));
    const BandAnalysis a = Analyze({{kLogger, kLoggerLoc, logger}, {"YO2ABC", "KN05AA", near}});
    EXPECT_TRUE(a.busted.empty());
    ASSERT_TRUE(Unique(a, "YO2ABD"));
    EXPECT_EQ(Unique(a, "YO2ABD")->busted, -1);
  }

  // "/P" where both stations sent a log: the logger worked YO2ABC at 15:00, both confirm it, and
  // logged YO2ABC/P at 15:02, which YO2ABC/P's log lacks. YO2ABC's QSO lies within the tolerance
  // but is the logger's QSO with YO2ABC: it explains nothing else.
  const BandAnalysis portable = Analyze({
      {kLogger, kLoggerLoc, {LoggerQso("YO2ABC", "1500"), LoggerQso("YO2ABC/P", "1502")}},
      {"YO2ABC", "KN05AA", {PartnerQso("1500")}},
      {"YO2ABC/P", "KN05AB", {{.time = "1600", .call = "YO9XYZ", .locator = "KN25AA"}}},
  });
  EXPECT_TRUE(portable.busted.empty());
  ASSERT_TRUE(Reason(portable, "No such qso found"));
  EXPECT_EQ(Reason(portable, "No such qso found")->explained, 0);
}

// One line of another log stands for one QSO: of two QSOs that point at it, the one it agrees
// with keeps it.
TEST(BustedCalls, ALineExplainsOneQsoOnly) {
  QsoFields other = LoggerQso("YO2ABB", "1502");
  other.rcvdNr = "044";
  const BandAnalysis a = Analyze({
      {kLogger, kLoggerLoc, {LoggerQso("YO2ABD"), other}},
      {"YO2ABC", "KN05AA", {PartnerQso()}},
  });
  ASSERT_EQ(a.busted.size(), 1u);
  EXPECT_EQ(a.busted[0].loggedCall, "YO2ABD");
  EXPECT_EQ(a.busted[0].confidence, Confidence::High);
}

// Two logs one edit away from the logged call both hold a QSO with the logger at that time.
TEST(BustedCalls, TwoCandidatesAreNeverHighConfidence) {
  struct Case {
    const char* what;
    bool secondAgrees;  // the second candidate's exchange agrees with the logger's copy too
    Confidence want;
  };
  for (const Case& c :
       {Case{"both agree", true, Confidence::Low}, Case{"one agrees", false, Confidence::Medium}}) {
    QsoFields second = PartnerQso("1502");
    if (!c.secondAgrees) second.sentNr = "044";
    const BandAnalysis a = Analyze({
        {kLogger, kLoggerLoc, {LoggerQso("YO2ABB")}},
        {"YO2ABA", "KN05AA", {second}},
        {"YO2ABC", "KN05AA", {PartnerQso()}},
    });
    ASSERT_EQ(a.busted.size(), 1u) << c.what;
    EXPECT_EQ(a.busted[0].confidence, c.want) << c.what;
    ASSERT_EQ(a.busted[0].candidates.size(), 2u) << c.what;
    // The exchange first, then the nearer time.
    EXPECT_EQ(a.busted[0].candidates[0].call, "YO2ABC") << c.what;
    EXPECT_EQ(a.busted[0].candidates[1].call, "YO2ABA") << c.what;
  }
}

// A log whose clock is off by `offsets[k]` minutes in its QSO with partner k; the partners are
// right.
BandAnalysis ClockBand(const std::vector<int>& offsets) {
  std::vector<Station> stations = {{"YO9OFF", "KN25AA", {}}};
  for (size_t k = 0; k < offsets.size(); ++k) {
    const std::string partner = "YO5P" + std::string(1, static_cast<char>('A' + k));
    const int minute = 15 * 60 + 30 * static_cast<int>(k);
    const auto hhmm = [](int m) {
      return ZeroPad(std::to_string(m / 60), 2) + ZeroPad(std::to_string(m % 60), 2);
    };
    stations[0].qsos.push_back(
        QsoFields{.time = hhmm(minute + offsets[k]), .call = partner, .locator = "KN16AA"});
    stations.push_back(
        Station{partner,
                "KN16AA",
                {QsoFields{.time = hhmm(minute), .call = "YO9OFF", .locator = "KN25AA"}}});
  }
  return Analyze(stations);
}

TEST(ClockOffsets, MedianOverThePairsWhateverTheTime) {
  struct Case {
    std::vector<int> offsets;
    int median;
    bool flagged;
    int failures;  // the log's QSOs not counted for the date/time check
  };
  const Case cases[] = {
      {{12, 12, 12, 12}, 12, true, 4}, {{-7, -7, -8}, -7, true, 3},
      {{2, 2, 2}, 2, false, 0},       // within the tolerance: confirmed, and no clock to flag
      {{3, 3, 3}, 3, true, 0},        // off, though every QSO still counts
      {{12, 0, 0}, 0, false, 1},      // one QSO logged late is no clock
      {{12, 12}, 12, false, 2},       // two pairs say nothing of a clock
      {{12, 12, 0, 0}, 0, false, 2},  // of the two middle values the one nearer zero
  };
  for (const Case& c : cases) {
    const BandAnalysis a = ClockBand(c.offsets);
    const ClockOffset* clock = Clock(a, "YO9OFF");
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->pairs, static_cast<int>(c.offsets.size()));
    EXPECT_EQ(clock->median, c.median) << c.offsets[0];
    EXPECT_EQ(clock->flagged, c.flagged) << c.offsets[0];
    EXPECT_EQ(clock->failures, c.failures) << c.offsets[0];
    // Corrected, every failure of a flagged clock passes; nothing is explained by a clock that is
    // right.
    EXPECT_EQ(clock->explained, c.flagged ? c.failures : 0) << c.offsets[0];
    // Each partner fails the same QSOs from its side; a flagged clock explains both sides.
    const ReasonCount* dateTime = Reason(a, "Date/time error");
    EXPECT_EQ(dateTime ? dateTime->qsos : 0, 2 * c.failures);
    EXPECT_EQ(dateTime ? dateTime->explained : 0, c.flagged ? 2 * c.failures : 0);
    const ClockOffset* partner = Clock(a, "YO5PA");
    ASSERT_TRUE(partner);
    EXPECT_EQ(partner->median, -c.offsets[0]);
    EXPECT_FALSE(partner->flagged);
  }
}

// A log whose clock runs 12 minutes fast slips a call: the QSO is found once the clock is
// corrected.
TEST(ClockOffsets, CorrectedClocksLetASlipBeFound) {
  std::vector<Station> stations = {{kLogger, kLoggerLoc, {LoggerQso("YO2ABD", "1512")}},
                                   {"YO2ABC", "KN05AA", {PartnerQso("1500")}}};
  for (const char* partner : {"YO5PA", "YO5PB", "YO5PC"}) {
    stations[0].qsos.push_back(QsoFields{.time = "1812", .call = partner, .locator = "KN16AA"});
    stations.push_back(Station{
        partner, "KN16AA", {QsoFields{.time = "1800", .call = kLogger, .locator = kLoggerLoc}}});
  }
  const BandAnalysis a = Analyze(stations);
  ASSERT_TRUE(Clock(a, kLogger) && Clock(a, kLogger)->flagged);
  ASSERT_EQ(a.busted.size(), 1u);
  EXPECT_EQ(a.busted[0].candidates.at(0).minutes, 12);
  EXPECT_EQ(a.busted[0].candidates.at(0).corrected, 0);
  EXPECT_EQ(a.busted[0].confidence, Confidence::High);
}

TEST(Uniques, CallsThatOneLogAloneHolds) {
  const BandAnalysis a = Analyze({
      {kLogger,
       kLoggerLoc,
       {{.time = "1500", .call = "YO7ONE", .locator = "KN05AA"},
        {.time = "1600", .call = "YO7ONE", .locator = "KN05AA"},
        {.time = "1700", .call = "YO7TWO", .locator = "KN05AA"},
        {.time = "1800", .call = "YO5LOG", .locator = "KN16AA"}}},
      {"YO5LOG",
       "KN16AA",
       {{.time = "1900", .call = "YO7TWO", .locator = "KN05AA"},
        {.time = "1800", .call = kLogger, .locator = kLoggerLoc}}},
  });
  ASSERT_EQ(a.uniques.size(), 1u);
  EXPECT_EQ(a.uniques[0].call, "YO7ONE");
  EXPECT_EQ(a.uniques[0].logger, kLogger);
  EXPECT_EQ(a.uniques[0].qsos, 2);
  EXPECT_EQ(a.uniques[0].time, "1500");
  EXPECT_EQ(a.uniques[0].busted, -1);
}

// The band whose error list the matcher's tests spell out, counted by hand from that list.
TEST(Reasons, EveryQsoNotCountedUnderEachOfItsReasons) {
  testing::QuietState st;
  testing::Prepare144(st, std::string(CORVANE_TEST_DATA) + "/fixture/", {2023, 5, 6});
  st.settings.analysis = true;
  LoadLogs(st);
  const JudgedBand lists = JudgeBand(st);
  ASSERT_TRUE(lists.analysis);
  std::vector<std::pair<std::string, int>> rows;
  for (const ReasonCount& r : lists.analysis->reasons) rows.emplace_back(r.reason, r.qsos);
  const std::vector<std::pair<std::string, int>> want = {
      {"No log from", 3},
      {"No such qso found", 2},
      {"Double, already counted", 4},
      {"Qth mismatch (other ham)", 2},
      {"Qth mismatch", 2},
      {"Date/time error", 1},
      {"Rst mismatch (other ham)", 1},
      {"Rst mismatch", 2},
      // CALL7's QSO at 17:00 also fails this one, though its entry is cut before the text.
      {"Serial mismatch (other ham)", 2},
      {"Serial mismatch", 2},
  };
  EXPECT_EQ(rows, want);
  EXPECT_EQ(lists.analysis->notCounted, 18);
}

TEST(AnalysisText, LinesAndFile) {
  testing::Band band;
  band.st.settings.analysis = true;
  band.st.settings.textTwins = true;
  band.AddRaw(0, "1.edi",
              testing::EdiLog({.call = kLogger, .locator = kLoggerLoc, .section = "SOSB"},
                              {QsoLine(LoggerQso("YO2ABD")), QsoLine({.time = "1600",
                                                                      .call = "YO7\xC1"
                                                                              "BC"})}));
  band.AddRaw(0, "2.edi",
              testing::EdiLog({.call = "YO2ABC", .locator = "KN05AA", .section = "SOSB"},
                              {QsoLine(PartnerQso())}));
  band.Load(0);
  CrossCheck(band.st);
  const std::string path = band.Out("analysis/144.txt");
  EXPECT_EQ(band.st.record.writtenFiles.back(), path);
  const std::vector<std::string> lines = testing::SplitLines(testing::ReadBytes(path));
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("Analysis of the 144 MHz band, contest of 2023-05-06"));
  EXPECT_TRUE(has("Probable busted calls: 1"));
  EXPECT_TRUE(has("  YO3AAA       230506 1500 YO2ABD       YO2ABC       high       sent no log"));
  EXPECT_TRUE(
      has("    YO2ABC 230506 1501 (-1 min): nr rcvd 007=007 sent 001=001, loc rcvd "
          "KN05AA=KN05AA sent KN34AA=KN34AA"));
  EXPECT_TRUE(has("  YO2ABD       YO3AAA          1  230506 1500  YO2ABC (high)"));
  // The logs' bytes are Windows-1253, the file UTF-8 as the text twins are.
  EXPECT_TRUE(
      has("  YO7\xCE\x91"
          "BC       YO3AAA          1  230506 1600"));
  EXPECT_TRUE(has("  all QSOs not counted                3          2"));
}

TEST(AnalysisText, AFolderInTheWayIsARunError) {
  testing::Band band;
  band.st.settings.analysis = true;
  band.AddRaw(0, "1.edi",
              testing::EdiLog({.call = kLogger, .locator = kLoggerLoc, .section = "SOSB"},
                              {QsoLine(LoggerQso("YO2ABD"))}));
  testing::WriteBytes(band.Out("analysis"), "a file where the folder should be");
  band.Load(0);
  EXPECT_THROW(CrossCheck(band.st), std::runtime_error);
  // The failure's message names what the run was doing.
  EXPECT_EQ(band.st.record.doing, "writing analysis/144.txt");
  EXPECT_TRUE(std::filesystem::exists(band.Out("Lista_Erori_144.pdf")));
}

}  // namespace
}  // namespace corvane
