/*
 * Checks how one band ranking is cut into single-operator, multi-operator and check-log lists, and
 * how a ranking line becomes a standing line with its place in front. Input lines come from
 * RankingLine, mostly gathered by ListOf, so the fixture's column widths decide what is expected
 * here. Results are compared as whole lines, so a column moved by one blank in the fixture or in
 * the ranking code fails the tests.
 */
#include "ranking/sections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ranking_fixture.h"
#include "tests/support/quiet_state.h"

namespace corvane {
namespace {

using fixture::RankingLine;

WorkList ListOf(const std::vector<std::string>& lines) {
  WorkList l;
  for (const auto& s : lines) l.Add(s);
  return l;
}

TEST(SectionSplit, EmptyListGivesThreeEmptySections) {
  const SectionLists s = SplitSections(WorkList{}, true);
  EXPECT_TRUE(s.singleOp.Empty());
  EXPECT_TRUE(s.multiOp.Empty());
  EXPECT_TRUE(s.checkLog.Empty());
}

// The last two lines of the band belong to no section: one is empty, and the other is well formed
// but has its label in lower case, so labels must match by case.
TEST(SectionSplit, NumbersEachSectionInSourceOrder) {
  // A band list as the cross-check leaves it: SOSB, MOSB, CL; equal points by callsign descending.
  const WorkList band = ListOf({
      RankingLine("SOSB", 1480, "YO5XYZ", 57, 40, 3),
      RankingLine("SOSB", 900, "YO9ZZZ", 30, 20, 2),
      RankingLine("SOSB", 900, "YO2AAA", 31, 20, 5),
      RankingLine("SOSB", 0, "DL1ABC", 12, 0, 0),
      RankingLine("MOSB", 2210, "YO8KZZ", 80, 66, 12),
      RankingLine("CL", 0, "YO7CL", 15, 9, 1),
      "",
      "sosb     777   LOWER           1    1    1",
  });
  // Equal points do not share a place: the two stations with 900 points take 2 and 3 in the order
  // they arrive, since the split numbers lines and does not sort them.
  const std::vector<std::string> single = {
      "  1    1480   YO5XYZ             57   40    3",
      "  2     900   YO9ZZZ             30   20    2",
      "  3     900   YO2AAA             31   20    5",
      "  4       0   DL1ABC             12    0    0",
  };
  const std::vector<std::string> multi = {"  1    2210   YO8KZZ             80   66   12"};
  const std::vector<std::string> check = {"  1       0   YO7CL              15    9    1"};

  SectionLists s = SplitSections(band, true);
  EXPECT_EQ(s.singleOp.Lines(), single);
  EXPECT_EQ(s.multiOp.Lines(), multi);
  EXPECT_EQ(s.checkLog.Lines(), check);
  // 45 is the place in 3, points in 8, 3 blanks, callsign in 16 and three counts of 5; the label
  // of 4 is gone.
  for (const auto& line : single) EXPECT_EQ(line.size(), 45u);

  // The multi-band split has no check-log pass.
  s = SplitSections(band, false);
  // Without the check-log pass the CL line is dropped, not moved into another section, so these
  // two lists stay as they were.
  EXPECT_EQ(s.singleOp.Lines(), single);
  EXPECT_EQ(s.multiOp.Lines(), multi);
  EXPECT_TRUE(s.checkLog.Empty());
}

TEST(SectionSplit, StationWithTwoLogsStandsOnceInEachOfTwoSections) {
  // The second log of a callsign keeps category "0" and zero counts.
  const WorkList band =
      ListOf({RankingLine("SOSB", 1480, "YO5XYZ", 57, 40, 3), RankingLine("CL", 0, "YO5XYZ")});
  // The label alone picks the section; the same callsign is not merged, and each section starts
  // again at place 1.
  SectionLists s = SplitSections(band, true);
  EXPECT_EQ(s.singleOp.Lines(),
            std::vector<std::string>{"  1    1480   YO5XYZ             57   40    3"});
  EXPECT_EQ(s.checkLog.Lines(),
            std::vector<std::string>{"  1       0   YO5XYZ              0    0    0"});
  EXPECT_TRUE(s.multiOp.Empty());
}

TEST(SectionSplit, ThousandthPlaceWidensItsLine) {
  WorkList band;
  for (int i = 0; i < 1000; ++i) band.Add(RankingLine("SOSB", 5000 - i, "YO" + std::to_string(i)));
  SectionLists s = SplitSections(band, true);
  ASSERT_EQ(s.singleOp.Count(), 1000);
  EXPECT_EQ(s.singleOp[998], "999    4002   YO998               0    0    0");
  // The place is padded to 3 characters but not cut, so the fourth digit pushes the columns one to
  // the right, giving 46 characters instead of 45.
  EXPECT_EQ(s.singleOp[999], "1000    4001   YO999               0    0    0");
}

TEST(StandingLine, KeepsAtMost77CharactersAfterTheLabel) {
  struct Case {
    const char* name;
    int place;
    std::string line;
    std::string expected;
  };
  const std::string call19 = "YO5XYZ/P/ABCDEFGHIJ";  // 3 characters past its column
  const std::string call60(60, 'C');
  // With the callsign of 60, points 8, blanks 3 and callsign use 71 of the 77 characters, leaving
  // 6: the first count and one blank of the second. "SO" is shorter than the label, so only the
  // place remains.
  const Case cases[] = {
      {"long callsign shifts the counts", 1, RankingLine("SOSB", 12, call19, 5, 4, 3),
       "  1      12   " + call19 + "    5    4    3"},
      {"callsign past 77 characters loses the end", 2, RankingLine("MOSB", 12, call60, 5, 4, 3),
       "  2      12   " + call60 + "    5 "},
      {"short line", 3, "SO", "  3"},
      {"nine-digit points run into the place", 4, RankingLine("SOSB", 123456789, "YO1A"),
       "  4123456789   YO1A                0    0    0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = StandingLine(c.place, c.line);
    EXPECT_EQ(got, c.expected);
    // The 3 holds for places up to 999, as in these cases; a wider place adds its extra digits to
    // the length.
    EXPECT_LE(got.size(), 3u + 77u);
  }
}

}  // namespace
}  // namespace corvane
