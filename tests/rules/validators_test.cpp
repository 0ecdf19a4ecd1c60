#include "rules/validators.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

struct DateTimeCase {
  const char* dateA;
  const char* dateB;
  const char* timeA;
  const char* timeB;
  bool want;
};

// Contest of 6 and 7 May 2023: 14:00 on the 6th up to 13:59 on the 7th.
TEST(CheckDateTime, MayContest) {
  const DateTimeCase cases[] = {
      {"230506", "230506", "1402", "1405", true},
      {"230506", "230506", "1402", "1407", true},   // 5 minutes apart
      {"230506", "230506", "1402", "1408", false},  // 6 minutes apart
      {"230506", "230506", "1408", "1402", false},  // the same the other way round
      {"230506", "230507", "2359", "0001", true},   // across midnight
      {"230507", "230506", "0001", "2359", true},
      {"230506", "230507", "2357", "0003", false},  // 6 minutes across midnight
      {"230506", "230506", "1359", "1359", false},  // before the start
      {"230506", "230506", "1400", "1400", true},
      {"230507", "230507", "1359", "1359", true},
      {"230507", "230507", "1400", "1400", false},  // after the end
      {"230507", "230507", "1355", "1359", true},
      {"230507", "230507", "1355", "1400", false},  // B alone is past the end
      {"230507", "230507", "1400", "1355", false},  // A alone is past the end
      {"230506", "230506", "1359", "1402", false},  // A alone is before the start
      {"230506", "230507", "1500", "1500", false},  // a whole day apart
      {"230508", "230507", "1000", "1000", false},
      {"230507", "230508", "1000", "1000", false},
      {"230505", "230506", "1500", "1500", false},
      {"", "230506", "1500", "1500", false},
      {"230506", "230506", "2400", "2400", false},
      {"230506", "230506", "1260", "1500", false},
      {"230506", "230506", "1500", "1260", false},
      {"230506", "230506", "123", "1500", false},
      {"230506", "230506", "1500", "123", false},
      {"230506", "230506", "15000", "1500", false},
      {"230506", "230506", "", "1500", false},
      {"230506", "230506", "15A0", "1500", false},
      {"230506", "230506", "1500", "1X00", false},
      {"230506", "230506", "1500", " 150", false},
      {"230506", "230506", "1500", "1500", true},
      // The separators of the lookup texts are no time characters.
      {"230506", "230506", "15&&", "1500", false},
      {"230506", "230506", "1500", "&000", false},
      {"230506", "230506", "1&00", "1500", false},
      {"230506", "230506", "1500", "15&0", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckDateTime(c.dateA, c.dateB, "230506", "230507", c.timeA, c.timeB), c.want)
        << c.dateA << " " << c.timeA << " / " << c.dateB << " " << c.timeB;
}

// The second day begins a new month: the stamps still come from the contest day, not the calendar.
TEST(CheckDateTime, ContestAcrossMonthEnd) {
  const DateTimeCase cases[] = {
      {"230731", "230801", "2359", "0001", true},  {"230801", "230731", "0001", "2359", true},
      {"230731", "230801", "2355", "0001", false}, {"230731", "230731", "1359", "1400", false},
      {"230801", "230801", "1359", "1359", true},  {"230801", "230801", "1400", "1400", false},
      {"230506", "230801", "1500", "1500", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckDateTime(c.dateA, c.dateB, "230731", "230801", c.timeA, c.timeB), c.want)
        << c.dateA << " " << c.timeA << " / " << c.dateB << " " << c.timeB;
}

TEST(CheckModeReports, ModeMustMatchAndReportsFitTheMode) {
  struct Case {
    const char *modeA, *modeB, *sentA, *sentB;
    bool want;
  };
  const Case cases[] = {
      {"2", "2", "599", "579", true},
      {"2", "2", "59", "599", false},
      {"2", "2", "599", "59", false},
      {"1", "1", "59", "57", true},
      {"1", "1", "599", "59", false},
      {"1", "1", "59", "5", false},
      {"6", "6", "59", "59", true},
      {"6", "6", "59", "599", false},
      {"6", "6", "", "59", false},
      {"1", "2", "59", "599", false},
      {"2", "1", "599", "59", false},
      {"3", "3", "59", "59", false},
      {"", "", "59", "59", false},
      {"", "1", "59", "59", false},
      {"1", "", "59", "59", false},
      {"12", "12", "59", "59", false},
      // Only whole codes count, not pieces of the list of accepted codes.
      {"-", "-", "59", "59", false},
      {"1-2", "1-2", "59", "59", false},
      {"-6-", "-6-", "59", "59", false},
      // Only the length of a report is judged.
      {"2", "2", "ABC", "5 9", true},
      {"1", "1", "XX", "  ", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckModeReports(c.modeA, c.modeB, c.sentA, c.sentB), c.want)
        << "'" << c.modeA << "' '" << c.modeB << "' '" << c.sentA << "' '" << c.sentB << "'";
}

TEST(IsLocator6, FormOnly) {
  struct Case {
    std::string text;
    bool want;
  };
  const Case cases[] = {
      {"KN25AB", true},
      {"kn25ab", true},
      {"Kn25aB", true},
      {"  KN25AB\t", true},
      {"ZZ99ZZ", true},
      {"AA00AA", true},
      {"KN25A", false},
      {"KN25ABC", false},
      {"KN2XAB", false},
      {"K125AB", false},
      {"KN2 AB", false},
      {"KN25 B", false},
      {"KN25A1", false},
      {"KN34", false},
      {"", false},
      {"      ", false},
      {"KN\xC3\x8A"
       "5AB",
       false},
      {std::string("KN25A\0", 6), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLocator6(c.text), c.want) << "'" << c.text << "'";
}

}  // namespace
}  // namespace corvane
