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
  testing::QuietState st;
  SplitSections(st, WorkList{}, true);
  EXPECT_TRUE(st.lists.SingleOpSection.Empty());
  EXPECT_TRUE(st.lists.MultiOpSection.Empty());
  EXPECT_TRUE(st.lists.CheckLogSection.Empty());
  EXPECT_TRUE(st.lists.SectionSource.Empty());
}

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
  const std::vector<std::string> single = {
      "  1    1480   YO5XYZ             57   40    3",
      "  2     900   YO9ZZZ             30   20    2",
      "  3     900   YO2AAA             31   20    5",
      "  4       0   DL1ABC             12    0    0",
  };
  const std::vector<std::string> multi = {"  1    2210   YO8KZZ             80   66   12"};
  const std::vector<std::string> check = {"  1       0   YO7CL              15    9    1"};

  testing::QuietState st;
  SplitSections(st, band, true);
  EXPECT_EQ(st.lists.SingleOpSection.Lines(), single);
  EXPECT_EQ(st.lists.MultiOpSection.Lines(), multi);
  EXPECT_EQ(st.lists.CheckLogSection.Lines(), check);
  EXPECT_EQ(st.lists.SectionSource.Lines(), band.Lines());
  for (const auto& line : single) EXPECT_EQ(line.size(), 45u);

  // The multi-band split has no check-log pass.
  SplitSections(st, band, false);
  EXPECT_EQ(st.lists.SingleOpSection.Lines(), single);
  EXPECT_EQ(st.lists.MultiOpSection.Lines(), multi);
  EXPECT_TRUE(st.lists.CheckLogSection.Empty());
}

TEST(SectionSplit, StationWithTwoLogsStandsOnceInEachOfTwoSections) {
  // The second log of a callsign keeps category "0" and zero counts.
  const WorkList band =
      ListOf({RankingLine("SOSB", 1480, "YO5XYZ", 57, 40, 3), RankingLine("CL", 0, "YO5XYZ")});
  testing::QuietState st;
  SplitSections(st, band, true);
  EXPECT_EQ(st.lists.SingleOpSection.Lines(),
            std::vector<std::string>{"  1    1480   YO5XYZ             57   40    3"});
  EXPECT_EQ(st.lists.CheckLogSection.Lines(),
            std::vector<std::string>{"  1       0   YO5XYZ              0    0    0"});
  EXPECT_TRUE(st.lists.MultiOpSection.Empty());
}

TEST(SectionSplit, ReplacesWhatAnEarlierSplitLeftBehind) {
  // A run that failed half-way leaves its sections filled; the next split must not append to them.
  testing::QuietState st;
  SplitSections(st,
                ListOf({RankingLine("SOSB", 10, "OLD1"), RankingLine("MOSB", 5, "OLD2"),
                        RankingLine("CL", 0, "OLD3")}),
                true);
  const WorkList band = ListOf({RankingLine("SOSB", 7, "NEW1")});
  SplitSections(st, band, true);
  EXPECT_EQ(st.lists.SingleOpSection.Lines(),
            std::vector<std::string>{"  1       7   NEW1                0    0    0"});
  EXPECT_TRUE(st.lists.MultiOpSection.Empty());
  EXPECT_TRUE(st.lists.CheckLogSection.Empty());
  EXPECT_EQ(st.lists.SectionSource.Lines(), band.Lines());
}

TEST(SectionSplit, ThousandthPlaceWidensItsLine) {
  WorkList band;
  for (int i = 0; i < 1000; ++i) band.Add(RankingLine("SOSB", 5000 - i, "YO" + std::to_string(i)));
  testing::QuietState st;
  SplitSections(st, band, true);
  ASSERT_EQ(st.lists.SingleOpSection.Count(), 1000);
  EXPECT_EQ(st.lists.SingleOpSection[998], "999    4002   YO998               0    0    0");
  EXPECT_EQ(st.lists.SingleOpSection[999], "1000    4001   YO999               0    0    0");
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
    EXPECT_LE(got.size(), 3u + 77u);
  }
}

}  // namespace
}  // namespace corvane
