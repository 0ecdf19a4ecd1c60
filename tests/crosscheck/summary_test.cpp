// Points of a counted QSO, the station summary and the band result lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crosscheck/pass.h"
#include "tests/crosscheck/band_helper.h"
#include "tests/support/quiet_state.h"

namespace corvane {
namespace {

using testing::Band;
using testing::QsoLine;
using Lines = std::vector<std::string>;

// The columns are minimum widths: 4 for the label, 8 for points, 3 spaces, 21 for callsign and QSO
// count together, then 5 and 5, which makes 46. A wider value is printed whole, so nine-digit
// points give a line of 47.
TEST(RankingLine, FixedColumnsThatNeverCut) {
  struct Case {
    const char* label;
    const char* points;
    const char* call;
    const char* lines;
    const char* confirmed;
    const char* romanian;
    const char* expected;
  };
  const Case cases[] = {
      {"SOSB", "1480", "CALL1", "57", "40", "3", "SOSB    1480   CALL1              57   40    3"},
      {"CL", "0", "YO9Z", "0", "0", "0", "CL         0   YO9Z                0    0    0"},
      // Nine-digit points and a long callsign widen the line and shift what follows.
      {"MOSB", "123456789", "YO2KQT/P", "1", "1", "1",
       "MOSB123456789   YO2KQT/P            1    1    1"},
      {"SOSB", "5", "ABCDEFGHIJKLMNOPQR", "123456", "2", "2",
       "SOSB       5   ABCDEFGHIJKLMNOPQR123456    2    2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RankingLine(c.label, c.points, c.call, c.lines, c.confirmed, c.romanian), c.expected);
  // Checks the expected text itself, so that an edit to the literal cannot quietly change the
  // normal line length.
  EXPECT_EQ(std::string(cases[0].expected).size(), 46u);
}

// Only the first character decides, so 19 is labelled like 1. A code with no label, such as 7,
// comes back as it is, and an empty code gives an empty label.
TEST(CategoryLabel, FromTheFirstCharacterOfTheCode) {
  const std::pair<const char*, const char*> cases[] = {
      {"0", "CL"},   {"1", "SOSB"}, {"2", "SOSB"}, {"3", "MOSB"},
      {"4", "MOSB"}, {"7", "7"},    {"", ""},      {"19", "SOSB"},
  };
  for (const auto& [code, label] : cases) EXPECT_EQ(CategoryLabel(code), label) << code;
}

// StationTable filled by hand: the summary alone.
class Summary : public ::testing::Test {
 protected:
  // Item 1 sends the results to BandResults[1], the list Run reads back. The minimum rule is off
  // so that points stand unless a test turns it on.
  void SetUp() override {
    st.settings.bandItem = 1;
    st.settings.minimYo = false;
  }
  Lines Run() {
    SummarizeStations(st, st.lists.StationTable);
    return st.lists.BandResults[1].Lines();
  }
  testing::QuietState st;
};

// A record reads category, QSOs, points, confirmed and Romanian count. Labels sort from the end of
// the alphabet, so SOSB precedes MOSB and CL, and codes 1 and 2 mix under one label. Points
// compare by value: 1200 comes before 900, which plain text order would reverse. At 700 each,
// YO5AAA precedes YO3CCC. The CL station shows 0 in place of its 999.
TEST_F(Summary, BestFirstByLabelPointsThenCallsignDescending) {
  st.lists.StationTable.Add("YO5AAA=1;10;700;5;1;0;0;0;0;");
  st.lists.StationTable.Add("YO2BBB=3;10;900;5;1;0;0;0;0;");
  st.lists.StationTable.Add("YO3CCC=2;10;700;5;1;0;0;0;0;");
  st.lists.StationTable.Add("YO4DDD=0;10;999;5;1;0;0;0;0;");
  st.lists.StationTable.Add("YO6EEE=4;10;1200;5;1;0;0;0;0;");
  EXPECT_EQ(Run(), (Lines{
                       "SOSB     700   YO5AAA             10    5    1",
                       "SOSB     700   YO3CCC             10    5    1",
                       "MOSB    1200   YO6EEE             10    5    1",
                       "MOSB     900   YO2BBB             10    5    1",
                       "CL         0   YO4DDD             10    5    1",
                   }));
  EXPECT_EQ(st.settings.bandLabel, "432");
  EXPECT_TRUE(st.lists.RankingList.Empty());
}

// With the rule ticked, a station whose Romanian count is below the minimum stays listed but with
// 0 points; reaching the minimum is enough, so 3 of 3 keeps its 500. A minimum of 0 bars nobody.
TEST_F(Summary, MinimumYoRule) {
  struct Case {
    bool ticked;
    int count;
    const char* romanian;
    const char* points;
  };
  const Case cases[] = {
      {true, 1, "0", "0"}, {true, 1, "1", "500"}, {false, 1, "0", "500"},
      {true, 3, "2", "0"}, {true, 3, "3", "500"}, {true, 0, "0", "500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ticked) + " " + std::to_string(c.count) + " " + c.romanian);
    st.settings.minimYo = c.ticked;
    st.settings.minimYoCount = c.count;
    st.lists.StationTable.Clear();
    st.lists.StationTable.Add(std::string("DL1AA=1;9;500;4;") + c.romanian + ";0;0;0;0;");
    // One line is expected after each of the six runs, so a run must replace the band's earlier
    // results rather than append to them.
    EXPECT_EQ(Run(), Lines{RankingLine("SOSB", c.points, "DL1AA", "9", "4", c.romanian)});
  }
}

// With no band item chosen there is no list to write to, whatever the label says. The ranking list
// must still end up empty.
TEST_F(Summary, LabelWithoutBandChangesNoResultList) {
  st.settings.bandItem = kNoItem;
  st.settings.bandLabel = "50";
  st.lists.BandResults[1].Add("kept");
  st.lists.StationTable.Add("YO5AAA=1;10;700;5;1;0;0;0;0;");
  EXPECT_EQ(Run(), Lines{"kept"});
  EXPECT_TRUE(st.lists.RankingList.Empty());
}

// The record stops after the QSO count. The missing points, confirmed and Romanian fields print as
// blanks, not as zeros.
TEST_F(Summary, DamagedRecordReadsAsEmptyFields) {
  st.lists.StationTable.Add("YO5AAA=1;10");
  EXPECT_EQ(Run(), Lines{RankingLine("SOSB", "", "YO5AAA", "10", "", "")});
}

// Whole passes over EDI logs.
TEST(Scoring, CheckLogListedWithoutPointsButKeepsThemForMultiband) {
  Band band;
  // The section CHECK puts this log under CL. Its QSO still confirms the partner's, which is how
  // YO2BBB gets its 164 points.
  band.AddLog(0, "A.EDI", "YO1AAA", "KN15AA", "CHECK",
              {QsoLine({.time = "1400", .call = "YO2BBB", .locator = "KN25BB"})});
  band.AddLog(0, "B.EDI", "YO2BBB", "KN25BB", "SOSB",
              {QsoLine({.time = "1400", .call = "YO1AAA", .locator = "KN15AA"})});
  band.st.settings.minimYo = true;
  band.Judge(0);
  EXPECT_EQ(band.st.lists.BandResults[0].Lines(),
            (Lines{"SOSB     164   YO2BBB              1    1    1",
                   "CL         0   YO1AAA              1    1    1"}));
  // The check log keeps 164 in the field of band 0, though the band list shows 0 for it. The last
  // field tells the two apart: 0 for the check log, 1 for the SOSB one.
  EXPECT_EQ(band.st.lists.MultibandTable.Lines(),
            (Lines{"YO1AAA=0;164;0;0;0;0;0;0;0;", "YO2BBB=0;164;0;0;0;0;0;0;1;"}));
}

// YO to YR at the start of the callsign count as Romanian. The other calls probe the edges: YU
// lies past the range, OY has the letters swapped, and DL1YO has them at the end.
TEST(Scoring, RomanianPrefixTest) {
  struct Case {
    const char* worked;
    bool romanian;
  };
  const Case cases[] = {{"YO2BBB", true}, {"YP1X", true},  {"YQ9Z", true},   {"YR0A", true},
                        {"YU1AA", false}, {"OY1X", false}, {"DL1YO", false}, {"O~X", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.worked);
    Band band;
    band.AddLog(0, "A.EDI", "YO1AAA", "KN15AA", "SOSB",
                {QsoLine({.time = "1400", .call = c.worked, .locator = "KN25BB"})});
    band.AddLog(0, "B.EDI", c.worked, "KN25BB", "SOSB",
                {QsoLine({.time = "1400", .call = "YO1AAA", .locator = "KN15AA"})});
    // Stops after matching instead of judging the band, because a whole cross-check leaves
    // StationTable empty and the record could not be read. The QSO is confirmed with 164 points in
    // every case; only the fifth field, the Romanian count, differs.
    band.Load(0);
    MatchQsos(band.st);
    EXPECT_EQ(band.st.lists.StationTable[0],
              std::string("YO1AAA=1;1;164;1;") + (c.romanian ? "1" : "0") + ";0;0;0;0;");
  }
}

// Two stations in one locator still score: 30 points on band 6. The confirmed record ends in 1 all
// the same, so the score is to be read from the band and multiband lines.
TEST(Scoring, SameLocatorOnTheHighestBandIsThirtyPoints) {
  Band band;
  band.AddLog(6, "A.EDI", "YO1AAA", "KN15AA", "SOSB",
              {QsoLine({.time = "1400", .call = "YO2BBB", .locator = "KN15AA"})});
  band.AddLog(6, "B.EDI", "YO2BBB", "KN15AA", "SOSB",
              {QsoLine({.time = "1400", .call = "YO1AAA", .locator = "KN15AA"})});
  const JudgedBand lists = band.Judge(6);
  EXPECT_EQ(lists.confirmed[2], "230506;1400;YO2BBB;1;59;001;59;001;;KN15AA;1;");
  // Both stations have equal points, so the band list puts the higher callsign, YO2BBB, first,
  // while the multiband table starts with YO1AAA.
  EXPECT_EQ(band.st.lists.BandResults[6][0], "SOSB      30   YO2BBB              1    1    1");
  EXPECT_EQ(band.st.lists.MultibandTable[0], "YO1AAA=0;0;0;0;0;0;0;30;1;");
}

TEST(Scoring, RunningABandAgainReplacesOnlyItsOwnResults) {
  Band band;
  band.AddLog(0, "A.EDI", "YO1AAA", "KN15AA", "SOSB",
              {QsoLine({.time = "1400", .call = "YO2BBB", .locator = "KN25BB"})});
  band.AddLog(0, "B.EDI", "YO2BBB", "KN25BB", "SOSB",
              {QsoLine({.time = "1400", .call = "YO1AAA", .locator = "KN15AA"})});
  // A log without QSOs is enough to give band 1 one result line, which the second run of band 0
  // must leave alone.
  band.AddLog(1, "C.EDI", "YO3CCC", "KN35CC", "SOSB", {});
  band.Judge(0);
  band.Judge(1);
  // A copy taken before the second run, to compare with the list afterwards.
  const Lines band432 = band.st.lists.BandResults[1].Lines();
  ASSERT_EQ(band432.size(), 1u);

  // The 144 MHz logs change: YO2BBB's QSO no longer matches and a new station appears.
  band.ClearBand(0);
  band.AddLog(0, "A.EDI", "YO1AAA", "KN15AA", "SOSB",
              {QsoLine({.time = "1400", .call = "YO2BBB", .locator = "KN25BB"})});
  // An hour away from the partner's 1400, and with 005 for both serial numbers where the partner's
  // line has 001, so neither side's QSO is confirmed.
  band.AddLog(0, "B.EDI", "YO2BBB", "KN25BB", "SOSB",
              {QsoLine({.time = "1500",
                        .call = "YO1AAA",
                        .sentNr = "005",
                        .rcvdNr = "005",
                        .locator = "KN15AA"})});
  // Entered as SOSB but without a QSO, this log is expected under CL in the results.
  band.AddLog(0, "D.EDI", "YO4DDD", "KN45DD", "SOSB", {});
  band.Judge(0);
  EXPECT_EQ(band.st.lists.BandResults[0].Lines(),
            (Lines{"SOSB       0   YO2BBB              1    0    0",
                   "SOSB       0   YO1AAA              1    0    0",
                   "CL         0   YO4DDD              0    0    0"}));
  EXPECT_EQ(band.st.lists.BandResults[1].Lines(), band432);
  for (int b = 2; b < kBandCount; ++b)
    EXPECT_TRUE(band.st.lists.BandResults[static_cast<size_t>(b)].Empty());
  // The band's field keeps the earlier run's points when nothing is counted this time.
  EXPECT_EQ(band.st.lists.MultibandTable[0], "YO1AAA=0;164;0;0;0;0;0;0;1;");
}

}  // namespace
}  // namespace corvane
