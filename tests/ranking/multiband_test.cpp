/*
 * Checks how station records become multi-band ranking lines and lists. A record's
 * semicolon-separated fields hold the points of the seven bands and the category code;
 * MultibandLine turns them into a line of fixed columns with their total. BuildMultibandLists then
 * makes a sorted list of every record, a world list of the SOMB and MOMB entrants best first, and
 * its Romanian part. The sort works on the text of the lines, so the column widths tested here
 * also decide the ranking.
 */
#include "ranking/multiband.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ranking/sections.h"
#include "ranking_fixture.h"
#include "tests/support/quiet_state.h"

namespace corvane {
namespace {

using fixture::MultibandRecord;

// Each band column is seven characters wide, so substr(0, 35) leaves five zero columns and
// substr(0, 28) leaves four.
const std::string kZeros6 = "      0      0      0      0      0      0";

// The callsign of a multi-band line: its third blank-separated word.
std::string CallOf(const std::string& line) {
  // Reads by words, not by column, since a long total moves the callsign to the right. A line with
  // an empty category would give the wrong word.
  std::istringstream in(line);
  std::string category, total, call;
  in >> category >> total >> call;
  return call;
}

std::vector<std::string> CallsOf(const WorkList& list) {
  std::vector<std::string> out;
  for (const auto& line : list.Lines()) out.push_back(CallOf(line));
  return out;
}

// The code must match as a whole: "22" is not read as "2", and " 2" is not trimmed. Anything
// unknown, even an empty code, comes back unchanged.
TEST(MultibandCategory, WholeFieldNamesTheCategory) {
  const std::pair<std::string, std::string> cases[] = {
      {"0", "CL"}, {"1", "SOSB"}, {"2", "SOMB"}, {"3", "MOSB"}, {"4", "MOMB"},
      {"5", "5"},  {"22", "22"},  {" 2", " 2"},  {"", ""},
  };
  for (const auto& [code, name] : cases)
    EXPECT_EQ(MultibandCategoryName(code), name) << "code '" << code << "'";
}

TEST(MultibandLine, FixedColumnsThatWidenButNeverCut) {
  struct Case {
    const char* name;
    std::string call, value, expected;
  };
  // Fields count from 0: fields 1 to 7 are the band points and field 8 the category. The total is
  // the sum of the bands, capped at the largest signed 64-bit number, while the band columns show
  // the recorded text itself, so the twenty nines stay whole. Missing fields leave blank columns
  // but a total of 0.
  const Case cases[] = {
      {"SOMB with 144 MHz points only", "YO5AAA", "0;1480;0;0;0;0;0;0;2;",
       "SOMB    1480   YO5AAA           1480" + kZeros6},
      {"all seven bands", "YO2MOM", "0;1;22;333;4444;55555;666;7;4;",
       "MOMB   61028   YO2MOM              1     22    333   4444  55555    666      7"},
      {"15-character callsign shifts the bands by one", "YO5AAA/P/ABCDE1", "0;1480;0;0;0;0;0;0;2;",
       "SOMB    1480   YO5AAA/P/ABCDE1   1480" + kZeros6},
      {"total past 32 bits", "DL1XX",
       "0;2147483647;2147483647;2147483647;2147483647;2147483647;2147483647;2147483647;2;",
       "SOMB 15032385529   DL1XX         "
       "2147483647214748364721474836472147483647214748364721474836472147483647"},
      {"absurd points saturate instead of overflowing", "DL1XX",
       "0;99999999999999999999;99999999999999999999;0;0;0;0;0;2;",
       "SOMB 9223372036854775807   DL1XX         9999999999999999999999999999999999999999" +
           kZeros6.substr(0, 35)},
      {"unknown category kept as it is", "YO1A", "0;5;0;0;0;0;0;0;7;",
       "7          5   YO1A                5" + kZeros6},
      {"record without fields", "YO1B", "", "           0   YO1B          " + std::string(49, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MultibandLine(c.call, c.value), c.expected);
  }
  // The normal width: category 4, a blank, total 7, three blanks, callsign 14 and seven bands of 7
  // make 78.
  EXPECT_EQ(MultibandLine("YO5AAA", "0;1480;0;0;0;0;0;0;2;").size(), 78u);
}

// A standing line puts a three-character place where the category stood and is cut at 80
// characters. The part before the callsign takes 14 and the bands 49, which leaves 17 for the
// callsign; with 18, the last digit is lost and 123 on the last band reads 12.
TEST(MultibandLine, StandingLineLosesTheEndOnlyFrom18Characters) {
  const std::string value = "0;1;0;0;0;0;0;123;2;";
  const std::string call17 = "YO5AAA/P/ABCDEFGH", call18 = call17 + "I";
  const std::string s17 = StandingLine(1, MultibandLine(call17, value));
  const std::string s18 = StandingLine(1, MultibandLine(call18, value));
  EXPECT_EQ(s17, "  1     124   " + call17 + "      1" + kZeros6.substr(0, 35) + "    123");
  EXPECT_EQ(s18, "  1     124   " + call18 + "      1" + kZeros6.substr(0, 35) + "    12");
  EXPECT_EQ(s18.size(), 80u);
}

TEST(MultibandLists, EmptyTable) {
  NullWindowPort window;
  const MultibandLists lists = BuildMultibandLists(WorkList{}, window);
  // The progress maximum is 1 even without records, not 0 or -1.
  EXPECT_EQ(window.max_, 1);
  EXPECT_TRUE(lists.lines.Empty());
  EXPECT_TRUE(lists.world.Empty());
  EXPECT_TRUE(lists.romanian.Empty());
}

TEST(MultibandLists, RanksMultibandEntrantsBestFirst) {
  WorkList table;
  table.Add(MultibandRecord("YO5AAA", "2", {"1480", "0", "0", "0", "0", "0", "0"}));
  table.Add(
      MultibandRecord("YO9BBB", "1", {"90000", "0", "0", "0", "0", "0", "0"}));       // single band
  table.Add(MultibandRecord("DL1XX", "2", {"500", "700", "0", "0", "0", "0", "0"}));  // foreign
  table.Add(MultibandRecord("YO2MOM", "4", {"0", "3000", "0", "0", "0", "0", "0"}));
  table.Add(MultibandRecord("YO3AAA", "2", {"800", "0", "0", "0", "0", "0", "0"}));
  table.Add(MultibandRecord("YO8ZZZ", "2", {"0", "0", "800", "0", "0", "0", "0"}));  // ties YO3AAA
  table.Add(MultibandRecord("YO7CL", "0", {"5000", "0", "0", "0", "0", "0", "0"}));  // check log
  // Eight digits widen the total column and move the callsign: still Romanian, still first.
  table.Add(MultibandRecord("YR1BIG", "2", {"12345678", "0", "0", "0", "0", "0", "0"}));
  table.Add(MultibandRecord("OK1MOM", "4", {"100", "0", "0", "0", "0", "0", "0"}));
  table.Add(MultibandRecord("YO4MOS", "3", {"0", "0", "9000", "0", "0", "0", "0"}));

  NullWindowPort window;
  const MultibandLists lists = BuildMultibandLists(table, window);
  // Ten records give a maximum of 9, one less than their number, and the position ends there.
  EXPECT_EQ(window.max_, 9);
  EXPECT_EQ(window.pos_, 9);

  // The order is that of the lines' text read backwards: SOMB comes before MOMB, higher totals
  // come first, and at 800 points each the later callsign, YO8ZZZ, stands above YO3AAA.
  EXPECT_EQ(CallsOf(lists.world), (std::vector<std::string>{"YR1BIG", "YO5AAA", "DL1XX", "YO8ZZZ",
                                                            "YO3AAA", "YO2MOM", "OK1MOM"}));
  EXPECT_EQ(CallsOf(lists.romanian),
            (std::vector<std::string>{"YR1BIG", "YO5AAA", "YO8ZZZ", "YO3AAA", "YO2MOM"}));
  // The full list keeps every record, check logs and single-band entrants included, in ascending
  // order regardless of case.
  ASSERT_EQ(lists.lines.Count(), table.Count());
  for (int i = 1; i < lists.lines.Count(); ++i)
    EXPECT_LE(CompareTextCI(lists.lines[i - 1], lists.lines[i]), 0) << i;

  // Split into the two multi-band sections: places restart at 1 for MOMB.
  const SectionLists s = SplitSections(lists.romanian, false);
  EXPECT_EQ(s.singleOp.Count(), 4);
  EXPECT_EQ(s.singleOp[2],
            "  3     800   YO8ZZZ              0      0    800" + kZeros6.substr(0, 28));
  EXPECT_EQ(s.multiOp.Lines(),
            std::vector<std::string>{"  1    3000   YO2MOM              0   3000" +
                                     kZeros6.substr(0, 35)});
}

TEST(MultibandLists, LaterSingleBandLogTakesTheStationOut) {
  // After 144 MHz the station is SOMB; the cross-check of a later band records its SOSB code.
  WorkList table;
  table.Add(MultibandRecord("YO5AAA", "2", {"1480", "0", "0", "0", "0", "0", "0"}));
  NullWindowPort window;
  EXPECT_EQ(CallsOf(BuildMultibandLists(table, window).world), std::vector<std::string>{"YO5AAA"});

  // Field 2 is the 432 MHz score and field 8 the category, which is one per station: the new code
  // replaces SOMB for the whole record. The station leaves both rankings but stays in the full
  // list with 1480 + 660 = 2140.
  SetStationField(table, "YO5AAA", 2, "660");
  SetStationField(table, "YO5AAA", 8, "1");
  const MultibandLists after = BuildMultibandLists(table, window);
  EXPECT_TRUE(after.world.Empty());
  EXPECT_TRUE(after.romanian.Empty());
  EXPECT_EQ(after.lines.Lines(),
            std::vector<std::string>{"SOSB    2140   YO5AAA           1480    660" +
                                     kZeros6.substr(0, 35)});
}

TEST(MultibandLists, DecisionsWithoutABandActOnTheTotalAlone) {
  WorkList table;
  table.Add(MultibandRecord("YO5AAA", "2", {"1480", "520", "0", "0", "0", "0", "0"}));
  table.Add(MultibandRecord("YO3AAA", "2", {"1500", "0", "0", "0", "0", "0", "0"}));
  table.Add(MultibandRecord("YO2MOM", "4", {"0", "3000", "0", "0", "0", "0", "0"}));
  testing::QuietState st;
  DecisionsRead read = ParseDecisions(
      "[[decision]]\nid = \"P\"\nkind = \"penalty\"\nstation = \"YO5AAA\"\npercent = 30\n"
      "reason = \"r\"\n[[decision]]\nid = \"Q\"\nkind = \"disqualify\"\nstation = \"YO2MOM\"\n"
      "reason = \"r\"\n[[decision]]\nid = \"B\"\nkind = \"penalty\"\nstation = \"YO3AAA\"\n"
      "band = 144\npoints = 100\nreason = \"on a band: not here\"\n",
      "a.toml");
  ASSERT_EQ(read.error, "");
  st.settings.decisions = std::move(read.decisions);
  // One mark per decision, in the order they were read. The test sizes the list itself before
  // DecidedTotals uses the state.
  st.record.decisionsUsed.assign(3, 0);
  NullWindowPort window;
  // The decisions must act before sorting: undecided, YO5AAA's 2000 would stand above YO3AAA's
  // 1500. The disqualified YO2MOM drops out of the world list altogether.
  const MultibandLists lists = BuildMultibandLists(table, window, DecidedTotals(st));
  // 2000 less 30 %: 1400, below YO3AAA's 1500; the band columns stay as the bands gave them.
  EXPECT_EQ(lists.world.Lines(),
            (std::vector<std::string>{
                "SOMB    1500   YO3AAA           1500      0" + kZeros6.substr(0, 35),
                "SOMB    1400   YO5AAA           1480    520" + kZeros6.substr(0, 35)}));
  // The penalty and the disqualification are marked as used. The one tied to 144 MHz is not, and
  // YO3AAA keeps its full 1500.
  EXPECT_EQ(st.record.decisionsUsed, (std::vector<char>{1, 1, 0}));
}

}  // namespace
}  // namespace corvane
