/*
 * Checks the conversion between a date and time written as yymmdd and hhmm and a running count of
 * minutes, in both directions. QsoMinute gives an empty optional for texts that are no real
 * moment, and QsoMomentOf turns a count back into texts. QsoMinuteReader keeps state between
 * calls, so it is compared with the stateless QsoMinute.
 */
#include "rules/qso_time.h"

#include <gtest/gtest.h>

#include <optional>

namespace corvane {
namespace {

TEST(QsoMinute, ReadsOnlyRealMoments) {
  struct Case {
    const char* date;
    const char* time;
    bool readable;
  };
  // 2400 is refused, not taken as the next day's midnight, and "2305O6" has a letter O where a
  // zero belongs.
  const Case cases[] = {
      {"230506", "1400", true},  {"000101", "0000", true},  {"991231", "2359", true},
      {"240229", "1200", true},  // a leap day
      {"230229", "1200", false}, {"230532", "1200", false}, {"231301", "1200", false},
      {"230506", "2400", false}, {"230506", "1460", false}, {"230506", "140", false},
      {"23056", "1400", false},  {"2305O6", "1400", false}, {"230506", "14 0", false},
      {"", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QsoMinute(c.date, c.time).has_value(), c.readable) << c.date << " " << c.time;
}

TEST(QsoMinute, CountsAcrossMidnightMonthsAndYears) {
  // Both moments must be real, because the optionals are dereferenced unchecked; the result is
  // positive when the second is later.
  const auto apart = [](const char* d1, const char* t1, const char* d2, const char* t2) {
    return *QsoMinute(d2, t2) - *QsoMinute(d1, t1);
  };
  EXPECT_EQ(apart("230506", "2359", "230507", "0001"), 2);
  EXPECT_EQ(apart("230531", "2350", "230601", "0010"), 20);
  EXPECT_EQ(apart("231231", "2330", "240101", "0030"), 60);
  // 2024 is a leap year, so 29 February lies between and the gap is two days.
  EXPECT_EQ(apart("240228", "1200", "240301", "1200"), 2 * 1440);
  // Fixes the origin of the count: 000101 0000 is minute 0.
  EXPECT_EQ(*QsoMinute("000101", "0001"), 1);
}

// The reader keeps the days of the last dates it read: it must answer as QsoMinute does whatever
// the order of dates, real or not.
TEST(QsoMinuteReader, AnswersAsQsoMinute) {
  // Dates come back after others were read, the unreal 230229 comes twice, and 2400 follows on a
  // date already known to be good, so a kept day must not hide a bad time.
  const std::pair<const char*, const char*> moments[] = {
      {"230506", "1400"}, {"230507", "0010"}, {"230506", "2359"}, {"230229", "1200"},
      {"230507", "1359"}, {"230229", "1201"}, {"230508", "0000"}, {"230506", "2400"},
      {"2305O6", "1400"}, {"230506", "1500"}, {"23050", "1500"},  {"230508", "0001"}};
  // One reader serves all moments; a new one for each would have no kept dates to test.
  QsoMinuteReader read;
  for (const auto& [date, time] : moments)
    EXPECT_EQ(read(date, time), QsoMinute(date, time)) << date << " " << time;
}

TEST(QsoMomentOf, GivesBackTheDateAndTime) {
  for (const auto& [date, time] : {std::pair{"230506", "1400"},
                                   {"230507", "0000"},
                                   {"240229", "2359"},
                                   {"991231", "2359"},
                                   {"000101", "0000"}}) {
    const QsoMoment m = QsoMomentOf(*QsoMinute(date, time));
    EXPECT_EQ(m.date, date);
    EXPECT_EQ(m.time, time);
  }
  // Moved across midnight by a clock correction.
  const QsoMoment back = QsoMomentOf(*QsoMinute("230507", "0005") - 12);
  // Five minutes past midnight less 12 is 7 minutes before it, so the date steps back too.
  EXPECT_EQ(back.date, "230506");
  EXPECT_EQ(back.time, "2353");
}

}  // namespace
}  // namespace corvane
