/*
 * Table-driven checks of how a picked band item and a picked calendar date end up in RunSettings.
 * Each case starts from a fresh RunSettings, so it sees only the start-up values and its own call,
 * never what an earlier case left.
 */
#include "state/state.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(BandSelection, SetsBandValuesFromTheTable) {
  struct Case {
    int item;
    int number;
    std::string label, folder;
    int multiplier;
  };
  const Case cases[] = {
      {0, 1, "144", "Logs144/", 1},      {1, 2, "432", "Logs432/", 2},
      {2, 3, "1296", "Logs1296/", 4},    {3, 4, "2300", "Logs2300/", 8},
      {4, 5, "5700", "Logs5700/", 12},   {5, 6, "10300", "Logs10300/", 20},
      {6, 7, "24200", "Logs24200/", 30},
  };
  for (const auto& c : cases) {
    RunSettings st;
    ApplyBandItem(st, c.item);
    EXPECT_EQ(st.bandNumber, c.number);
    EXPECT_EQ(st.bandLabel, c.label);
    EXPECT_EQ(st.bandFolder, c.folder);
    EXPECT_EQ(st.bandMultiplier, c.multiplier);
  }
}

TEST(BandSelection, AllBandsItemOrNoItemLeavesStartUpValues) {
  for (int item : {kAllBandsItem, kNoItem}) {
    RunSettings st;
    ApplyBandItem(st, item);
    // Number, multiplier and folder equal what item 0 sets, so only the empty label tells these
    // untouched settings from a picked first band.
    EXPECT_EQ(st.bandNumber, 1);
    EXPECT_EQ(st.bandMultiplier, 1);
    EXPECT_EQ(st.bandFolder, "Logs144/");
    EXPECT_EQ(st.bandLabel, "");
  }
}

TEST(ContestDate, GivesYymmddStringsWithRollOver) {
  struct Case {
    CalendarDate picked;
    std::string date, second, year;
  };
  // Rows cover a month end, a year end, 28 February in and out of a leap year, and leading zeros.
  // For 31 December 2023 the second day is 240101 while the year stays "23", as it follows the
  // first day.
  const Case cases[] = {
      {{2023, 5, 6}, "230506", "230507", "23"},   {{2023, 7, 31}, "230731", "230801", "23"},
      {{2023, 12, 31}, "231231", "240101", "23"}, {{2024, 2, 28}, "240228", "240229", "24"},
      {{2023, 2, 28}, "230228", "230301", "23"},  {{2009, 1, 9}, "090109", "090110", "09"},
  };
  for (const auto& c : cases) {
    RunSettings st;
    EXPECT_EQ(ApplyContestDate(st, c.picked), c.date);
    EXPECT_EQ(st.contestDate, c.date);
    EXPECT_EQ(st.secondDay, c.second);
    EXPECT_EQ(st.contestYear, c.year);
  }
  // Month before day: the fields are year, month, day, and 5 precedes 6 here.
  EXPECT_EQ(FormatShortDate({2023, 5, 6}), "05/06/2023");
}

}  // namespace
}  // namespace corvane
