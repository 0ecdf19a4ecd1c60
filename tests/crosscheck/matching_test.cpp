// The fixture band under fixture/Logs144 holds one case of every outcome a QSO can have; its
// expected report lists are written out here by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "crosscheck/pass.h"
#include "intake/loader.h"
#include "rules/text.h"
#include "tests/crosscheck/band_helper.h"
#include "tests/support/quiet_state.h"

namespace corvane {
namespace {

using testing::Band;
using testing::QsoLine;
using Lines = std::vector<std::string>;

class FixtureBand : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::Prepare144(st, std::string(CORVANE_TEST_DATA) + "/fixture/", {2023, 5, 6});
    st.settings.minimYo = false;
    LoadLogs(st);
  }
  testing::QuietState st;
};

TEST_F(FixtureBand, ErrorListHoldsEveryOutcomeStationByStation) {
  const JudgedBand lists = MatchQsos(st);
  const Lines expected = {
      "  ",
      "======  Errors on CALL1 log  ======",
      "230506;1402;CALL2;1;59;001;57;012;;KN05QM;356; No log from CALL2",
      // The second full match of a pair already counted.
      "230506;1420;CALL3;1;59;003;59;002;;KN25BB;100; Double, already counted",
      // The other log holds this QSO twice.
      "230506;1430;CALL6;2;599;004;599;001;;KN55EE;200; Double, already counted",
      "230506;1450;CALL4;1;59;005;59;001;;KN35CC;50; No such qso found on CALL4 log, ",
      "230506;1500;CALL3/P;1;59;006;59;010;;KN25BB;100; No log from CALL3/P",
      "230506;1510;CALX3;1;59;008;59;011;;KN25BB;100; No log from CALX3",
      "  ",
      "======  Errors on CALL3 log  ======",
      "230506;1420;CALL1;1;59;002;59;003;;KN15AA;100; Double, already counted",
      // Counted (see the confirmed list) and reported with the near match beside it.
      "230506;1530;CALL7;1;59;003;59;002;;KN65FF;300; Rst mismatch (other ham),",
      // Only the second CALL5 log holds it; the first one read is the one searched.
      "230506;1600;CALL5;1;59;005;59;002;;KN45DD;100; No such qso found on CALL5 log, ",
      "  ",
      "======  Errors on CALL5 log  ======",
      // Candidates scoring 14 and 13: the 14.
      "230506;1610;CALL8;1;59;002;59;001;;KN75GG;100; Qth mismatch (other ham),",
      "  ",
      "======  Errors on CALL6 log  ======",
      "230506;1430;CALL1;2;599;001;599;004;;KN15AA;200; Double, already counted",
      // Two candidates scoring 14: the error text that sorts last.
      "230506;1620;CALL8;1;59;002;59;005;;KN75GG;100; Rst mismatch,",
      "  ",
      "======  Errors on CALL5 log  ======",
      "230506;1600;CALL3;1;59;002;59;005;;KN25BB;100; Double, already counted",
      "  ",
      "======  Errors on CALL7 log  ======",
      "230506;1531;CALL3;1;59;002;57;003;;KN25BB;300; Rst mismatch,",
      "230506;1700;CALL8;1;59;004;59;006;;KN75GG;"
      "12345678901234567890123456789012345678901234567890123456789012345678901234567890; Qth "
      "mismatch (other h",
      "  ",
      "======  Errors on CALL8 log  ======",
      "230506;1610;CALL5;1;59;001;59;002;;KN45DX;100; Qth mismatch,",
      "230506;1611;CALL5;1;59;009;59;003;;KN45DD;100; Serial mismatch (other ham), Serial "
      "mismatch,",
      "230506;1620;CALL6;1;57;005;59;002;;KN55EE;100; Rst mismatch (other ham),",
      "230506;1630;CALL6;1;59;005;59;002;;KN55EE;100; Date/time error,",
      "230506;1700;CALL7;1;59;006;59;009;;KN65FX;100; Qth mismatch, Serial mismatch,",
  };
  EXPECT_EQ(lists.errors.Lines(), expected);
  EXPECT_EQ(lists.errors[26].size(), 145u);
}

TEST_F(FixtureBand, ConfirmedListHoldsEachCountedQsoOnceWithItsDistance) {
  const JudgedBand lists = MatchQsos(st);
  const Lines expected = {
      "   ",
      "CALL1",
      "230506;1410;CALL3;1;59;002;59;001;;KN25BB;164;",
      "230506;1430;CALL6;2;599;004;599;001;;KN55EE;655;",
      // 007 against 7 on the other side.
      "230506;1440;CALL7;1;59;007;59;001;;KN65FF;818;",
      "   ",
      "CALL3",
      "230506;1410;CALL1;1;59;001;59;002;;KN15AA;164;",
      "230506;1530;CALL7;1;59;003;59;002;;KN65FF;654;",
      "230506;1540;CALL5;1;59;004;59;001;;KN45DD;328;",
      "   ",
      "CALL5",
      "230506;1540;CALL3;1;59;001;59;004;;KN25BB;328;",
      "   ",
      "CALL6",
      "230506;1430;CALL1;2;599;001;599;004;;KN15AA;655;",
      "   ",
      "CALL5",
      "   ",
      "CALL7",
      "230506;1440;CALL1;1;59;001;59;7;;KN15AA;818;",
      "230506;1530;CALL3;1;59;002;59;003;;KN25BB;654;",
      "   ",
      "CALL8",
  };
  EXPECT_EQ(lists.confirmed.Lines(), expected);
}

TEST_F(FixtureBand, StationRecordsCarryCategoryAndTotals) {
  MatchQsos(st);
  const Lines station = {
      "CALL1=1;8;1637;3;0;0;0;0;0;",
      "CALL3=1;5;1146;3;0;0;0;0;0;",
      "CALL4=0;0;0;0;0;0;0;0;0;",
      // The second log's count lands on the first record; the second record is never reached.
      "CALL5=3;1;328;1;0;0;0;0;0;",
      "CALL6=1;3;655;1;0;0;0;0;0;",
      "CALL5=0;0;0;0;0;0;0;0;0;",
      "CALL7=1;4;1472;2;0;0;0;0;0;",
      "CALL8=0;5;0;0;0;0;0;0;0;",
  };
  EXPECT_EQ(st.lists.StationTable.Lines(), station);
  const Lines multiband = {
      "CALL1=0;1637;0;0;0;0;0;0;1;", "CALL3=0;1146;0;0;0;0;0;0;1;", "CALL4=0;0;0;0;0;0;0;0;0;",
      "CALL5=0;328;0;0;0;0;0;0;3;",  "CALL6=0;655;0;0;0;0;0;0;1;",  "CALL7=0;1472;0;0;0;0;0;0;1;",
      "CALL8=0;0;0;0;0;0;0;0;0;",
  };
  EXPECT_EQ(st.lists.MultibandTable.Lines(), multiband);
}

TEST_F(FixtureBand, PassReleasesQsoListsAndLeavesRankingLines) {
  JudgeBand(st);
  EXPECT_TRUE(st.lists.QsoList.Empty());
  EXPECT_TRUE(st.lists.StationTable.Empty());
  EXPECT_TRUE(st.lists.RankingList.Empty());
  const Lines ranking = {
      "SOSB    1637   CALL1               8    3    0",
      "SOSB    1472   CALL7               4    2    0",
      "SOSB    1146   CALL3               5    3    0",
      "SOSB     655   CALL6               3    1    0",
      "MOSB     328   CALL5               1    1    0",
      "CL         0   CALL8               5    0    0",
      "CL         0   CALL5               0    0    0",
      "CL         0   CALL4               0    0    0",
  };
  EXPECT_EQ(st.lists.BandResults[0].Lines(), ranking);
}

// Asks the pass for every record's outcome and nothing else.
constexpr JudgeNotes kOutcomes{.outcomes = true};

// The start of every error entry about the record: fields 3 to 10, the exchange left out, 12, 13.
std::string EchoOf(std::string_view record) {
  const TExplodeArray f = Explode(";", record);
  std::string echo;
  for (int k = 3; k <= 10; ++k) echo += f[static_cast<size_t>(k)] + ";";
  return echo + ";" + f[12] + ";" + f[13] + ";";
}

TEST_F(FixtureBand, OutcomesTellWhatBecameOfEachRecordAndWhichEntriesAreItsOwn) {
  EXPECT_TRUE(MatchQsos(st).outcomes.empty()) << "noted only when asked for";

  const JudgedBand lists = MatchQsos(st, kOutcomes);
  const RecordList& qsos = st.lists.QsoList;
  ASSERT_EQ(lists.outcomes.size(), static_cast<size_t>(qsos.Count()));

  // Every entry but the framing belongs to exactly one record and starts with its echo; every
  // counted record has one confirmed entry.
  std::vector<bool> owned(static_cast<size_t>(lists.errors.Count()), false);
  int counted = 0;
  for (int i = 0; i < qsos.Count(); ++i) {
    const QsoOutcome& o = lists.outcomes[static_cast<size_t>(i)];
    EXPECT_TRUE(o.flags & QsoOutcome::kJudged) << qsos[i];
    counted += (o.flags & QsoOutcome::kCounted) != 0;
    for (uint32_t k = o.firstError; k < o.firstError + o.errorCount; ++k) {
      ASSERT_LT(k, owned.size());
      EXPECT_FALSE(owned[k]);
      owned[k] = true;
      EXPECT_EQ(lists.errors[static_cast<int>(k)].rfind(EchoOf(qsos.View(i)), 0), 0u) << qsos[i];
    }
  }
  for (size_t k = 0; k < owned.size(); ++k)
    if (!owned[k]) {
      const std::string& line = lists.errors[static_cast<int>(k)];
      EXPECT_TRUE(line == "  " || line.rfind("======  Errors on ", 0) == 0) << line;
    }
  int confirmedEntries = 0;
  for (const std::string& line : lists.confirmed.Lines())
    confirmedEntries += line.find(';') != std::string::npos;
  EXPECT_EQ(counted, confirmedEntries);

  struct Case {
    const char* own;
    const char* time;
    uint8_t flags;  // kJudged left out
    int distance;   // when counted
  };
  using O = QsoOutcome;
  const Case cases[] = {
      {"CALL1", "1402", O::kNoLog, 0},
      {"CALL1", "1420", O::kDouble, 0},
      // Counted, and the other log's second copy of it is a double.
      {"CALL1", "1430", O::kCounted | O::kDouble, 655},
      {"CALL1", "1440", O::kCounted, 818},
      {"CALL1", "1450", O::kNotFound, 0},
      {"CALL3", "1530", O::kCounted | O::kPartial, 654},
      {"CALL5", "1610", O::kPartial, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.own) + " " + c.time);
    int found = -1;
    for (int i = 0; i < qsos.Count(); ++i) {
      const TExplodeArray f = Explode(";", qsos[i]);
      if (f[0] == c.own && f[4] == c.time) found = i;
    }
    ASSERT_GE(found, 0);
    const QsoOutcome& o = lists.outcomes[static_cast<size_t>(found)];
    EXPECT_EQ(o.flags, c.flags | O::kJudged);
    if (o.flags & O::kCounted) {
      EXPECT_EQ(o.distance, c.distance);
    }
  }
}

// Each part opens with the framing lines of its station, and no framing line lacks a part.
TEST_F(FixtureBand, PartsMarkWhereEachRunOfAStationsRecordsOpensItsFraming) {
  const JudgedBand lists = MatchQsos(st);
  for (const ListPart& p : lists.errorParts) {
    EXPECT_EQ(lists.errors[p.first], "  ");
    EXPECT_EQ(lists.errors[p.first + 1], "======  Errors on " + p.call + " log  ======");
  }
  for (const ListPart& p : lists.confirmedParts) {
    EXPECT_EQ(lists.confirmed[p.first], "   ");
    EXPECT_EQ(lists.confirmed[p.first + 1], p.call);
  }
  const auto& errors = lists.errors.Lines();
  const auto& confirmed = lists.confirmed.Lines();
  EXPECT_EQ(lists.errorParts.size(),
            static_cast<size_t>(std::count(errors.begin(), errors.end(), "  ")));
  EXPECT_EQ(lists.confirmedParts.size(),
            static_cast<size_t>(std::count(confirmed.begin(), confirmed.end(), "   ")));
  // CALL5 sent two logs that are not read one after the other: two parts in each list.
  EXPECT_EQ(std::count_if(lists.errorParts.begin(), lists.errorParts.end(),
                          [](const ListPart& p) { return p.call == "CALL5"; }),
            2);
}

// The judged band owns the band's records and ranks its stations; the program state keeps neither.
TEST_F(FixtureBand, JudgedBandHoldsTheRecordsAndTheRankedStations) {
  LoadLogs(st, {.lineNumbers = true});
  const std::string loaded(st.lists.QsoList.Text());
  const size_t records = static_cast<size_t>(st.lists.QsoList.Count());
  const JudgedBand band = JudgeBand(st, {.outcomes = true, .matches = true});
  EXPECT_EQ(band.qsos.Text(), loaded);
  EXPECT_EQ(band.lineNumbers.size(), records);
  EXPECT_EQ(band.outcomes.size(), records);
  EXPECT_TRUE(st.lists.QsoList.Empty());
  EXPECT_TRUE(st.lists.QsoLineNumbers.empty());
  EXPECT_TRUE(st.lists.StationTable.Empty());
  // The band result list's lines, each with the station whose line it is and its figures.
  ASSERT_EQ(band.ranked.size(), 8u);
  for (size_t i = 0; i < band.ranked.size(); ++i) {
    const RankedStation& r = band.ranked[i];
    EXPECT_EQ(r.line, st.lists.BandResults[0][static_cast<int>(i)]);
    EXPECT_EQ(r.line,
              RankingLine(r.label, std::to_string(r.points), r.call, std::to_string(r.qsoLines),
                          std::to_string(r.confirmed), std::to_string(r.romanian)));
  }
  EXPECT_EQ(band.ranked[4].call, "CALL5");
  EXPECT_EQ(band.ranked[4].label, "MOSB");
  EXPECT_EQ(band.ranked[4].points, 328);
}

// Records the load cannot give a station to, and ranges it would never write.
TEST(MatchingRobustness, RecordsWithoutStationAreLeftOut) {
  Band band;
  // QSO lines before the log's callsign belong to nobody.
  const std::string early = QsoLine({.time = "1400", .call = "YO2BBB", .locator = "KN05QM"});
  const std::string owned = QsoLine(
      {.time = "1410", .call = "YO2BBB", .sentNr = "002", .rcvdNr = "002", .locator = "KN05QM"});
  band.AddRaw(0, "A.EDI", early + "\r\nPCALL=YO1AAA\r\nPWWLO=KN15AA\r\n" + owned + "\r\n");
  band.AddLog(0, "B.EDI", "YO2BBB", "KN05QM", "SOSB",
              {QsoLine({.time = "1400", .call = "YO1AAA", .locator = "KN15AA"}),
               QsoLine({.time = "1410",
                        .call = "YO1AAA",
                        .sentNr = "002",
                        .rcvdNr = "002",
                        .locator = "KN15AA"})});
  const JudgedBand lists = band.Judge(0);
  EXPECT_EQ(
      lists.errors.Lines(),
      (Lines{"  ", "======  Errors on YO1AAA log  ======", "  ",
             "======  Errors on YO2BBB log  ======",
             "230506;1400;YO1AAA;1;59;001;59;001;;KN15AA;1; No such qso found on YO1AAA log, "}));
  EXPECT_EQ(lists.confirmed.Lines().size(), 6u);
}

TEST(MatchingRobustness, RecordWithoutStationIsNotedAsNotJudged) {
  Band band;
  band.AddRaw(0, "A.EDI",
              QsoLine({.call = "YO2BBB", .locator = "KN05QM"}) +
                  "\r\nPCALL=YO1AAA\r\nPWWLO=KN15AA\r\n" +
                  QsoLine({.call = "YO2BBB", .locator = "KN05QM"}) + "\r\n");
  band.Load(0);
  const JudgedBand lists = MatchQsos(band.st, kOutcomes);
  ASSERT_EQ(lists.outcomes.size(), 2u);
  EXPECT_EQ(lists.outcomes[0].flags, 0);
  EXPECT_EQ(lists.outcomes[0].errorCount, 0u);
  EXPECT_EQ(lists.outcomes[1].flags, QsoOutcome::kJudged | QsoOutcome::kNoLog);
  EXPECT_EQ(lists.outcomes[1].errorCount, 1u);
}

TEST(MatchingRobustness, CallsignWithoutRangeIsAnEmptyLog) {
  Band band;
  // The log changes callsign halfway: its range is filed under the last one only.
  const std::string first = QsoLine({.time = "1400", .call = "YO2BBB", .locator = "KN05QM"});
  const std::string second = QsoLine(
      {.time = "1410", .call = "YO2BBB", .sentNr = "002", .rcvdNr = "002", .locator = "KN05QM"});
  band.AddRaw(
      0, "A.EDI",
      "PCALL=YO1OLD\r\nPWWLO=KN15AA\r\n" + first + "\r\nPCALL=YO1NEW\r\n" + second + "\r\n");
  band.AddLog(0, "B.EDI", "YO2BBB", "KN05QM", "SOSB",
              {QsoLine({.time = "1400", .call = "YO1OLD", .locator = "KN15AA"})});
  const JudgedBand lists = band.Judge(0);
  EXPECT_EQ(lists.errors.Lines().back(),
            "230506;1400;YO1OLD;1;59;001;59;001;;KN15AA;1; No such qso found on YO1OLD log, ");
}

TEST(MatchingRobustness, ShortRecordsAndWildRangesDoNoHarm) {
  struct Case {
    const char* name;
    int first, end;  // B's range
    Lines errorsOfA;
  };
  const std::string echo = "230506;1400;B;1;59;1;59;1;;KN05QM;;";
  const Case cases[] = {
      {"whole list", 0, 3, {"  ", "======  Errors on A log  ======"}},
      {"end past the list", 1, 999999, {"  ", "======  Errors on A log  ======"}},
      {"first past the list",
       999999,
       9999999,
       {"  ", "======  Errors on A log  ======", echo + " No such qso found on B log, "}},
      {"before the list",
       -5,
       -1,
       {"  ", "======  Errors on A log  ======", echo + " No such qso found on B log, "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::QuietState st;
    st.settings.contestDate = "230506";
    st.settings.secondDay = "230507";
    st.lists.LogCalls.Add("A");
    st.lists.LogCalls.Add("B");
    st.lists.LogRanges = {{"A", 0, 1}, {"B", c.first, c.end}};
    st.lists.StationTable.Add(NewStationRecord("A"));
    st.lists.StationTable.Add(NewStationRecord("B"));
    st.lists.MultibandTable.Add(NewStationRecord("A"));
    // A's QSO with B; B's matching line with its trailing fields cut off; a record of four fields.
    st.lists.QsoList.Add("A;1;KN15AA;230506;1400;B;1;59;1;59;1;;KN05QM;;");
    st.lists.QsoList.Add("B;1;KN05QM;230506;1400;A;1;59;1;59;1;;KN15AA");
    st.lists.QsoList.Add("B;1;KN05QM;230506");
    const JudgedBand lists = MatchQsos(st);
    ASSERT_GE(lists.errors.Count(), 2);
    EXPECT_EQ(Lines(lists.errors.Lines().begin(),
                    lists.errors.Lines().begin() + 2 + (c.errorsOfA.size() > 2)),
              c.errorsOfA);
  }
}

// The bar runs over the records, and the window gets a chance to repaint during the pass.
TEST(MatchingProgress, BarRunsOverTheRecords) {
  struct CountingWindow : NullWindowPort {
    void ProcessPendingEvents() override { ++events; }
    int events = 0;
  };
  struct Case {
    int records;
    int max;
  };
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{5, 4}}) {
    SCOPED_TRACE(c.records);
    testing::QuietState st;
    CountingWindow window;
    st.ports.window = &window;
    st.lists.StationTable.Add(NewStationRecord("A"));
    for (int i = 0; i < c.records; ++i)
      st.lists.QsoList.Add("A;1;KN15AA;230506;1400;B;1;59;1;59;1;;KN05QM;;");
    MatchQsos(st);
    EXPECT_EQ(window.max_, c.max);
    EXPECT_EQ(window.pos_, c.records > 0 ? c.records - 1 : 0);
    if (c.records > 0) {
      EXPECT_GT(window.events, 0);
    }
  }
}

}  // namespace
}  // namespace corvane
