/*
 * Turns a date text and a time text into one count of minutes and back again, so that two moments
 * can be compared by subtraction. The time is checked first and the date only if the time holds;
 * either failing gives nullopt. The reader class takes the same path but keeps the day numbers of
 * two dates in slots filled in turn, so a reader object carries state from one call to the next.
 */
#include "rules/qso_time.h"

#include <chrono>
#include <cstring>

namespace corvane {

namespace {

constexpr int kMinutesPerDay = 1440;

// Reads two characters without a bounds check: callers test the length of the text first.
std::optional<int> Digits(std::string_view text, size_t from) {
  const char a = text[from], b = text[from + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
  return (a - '0') * 10 + (b - '0');
}

std::string TwoDigits(int n) {
  return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

// Days since 2000-01-01 of a YYMMDD date that names a real day.
std::optional<int> DayOf(std::string_view date) {
  if (date.size() != 6) return std::nullopt;
  const auto yy = Digits(date, 0), mm = Digits(date, 2), dd = Digits(date, 4);
  if (!yy || !mm || !dd) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year{2000 + *yy},
                                        std::chrono::month{static_cast<unsigned>(*mm)},
                                        std::chrono::day{static_cast<unsigned>(*dd)}};
  // chrono holds an impossible date without complaint, so ok() is what refuses 230229 or month 13.
  if (!ymd.ok()) return std::nullopt;
  const auto days = std::chrono::sys_days{ymd} -
                    std::chrono::sys_days{std::chrono::year{2000} / std::chrono::January / 1};
  return static_cast<int>(days.count());
}

// Minutes since midnight of an HHMM time 0000 to 2359.
std::optional<int> MinuteOfDay(std::string_view time) {
  if (time.size() != 4) return std::nullopt;
  const auto hh = Digits(time, 0), mi = Digits(time, 2);
  if (!hh || !mi || *hh > 23 || *mi > 59) return std::nullopt;
  return *hh * 60 + *mi;
}

}  // namespace

std::optional<int> QsoMinute(std::string_view date, std::string_view time) {
  const auto minute = MinuteOfDay(time);
  const auto day = minute ? DayOf(date) : std::nullopt;
  if (!day) return std::nullopt;
  return *day * kMinutesPerDay + *minute;
}

std::optional<int> QsoMinuteReader::operator()(std::string_view date, std::string_view time) {
  const auto minute = MinuteOfDay(time);
  if (!minute || date.size() != 6) return std::nullopt;
  const Day* known = nullptr;
  for (const Day& d : days_)
    if (d.used && std::memcmp(d.date.data(), date.data(), 6) == 0) known = &d;
  if (!known) {
    Day& slot = days_[next_];
    // Flips between 0 and 1, so a new date replaces the slot filled longer ago.
    next_ = 1 - next_;
    std::memcpy(slot.date.data(), date.data(), 6);
    // An impossible date is kept too, as an empty day, so its repeats skip the calendar.
    slot.day = DayOf(date);
    slot.used = true;
    known = &slot;
  }
  if (!known->day) return std::nullopt;
  return *known->day * kMinutesPerDay + *minute;
}

QsoMoment QsoMomentOf(int minute) {
  int day = minute / kMinutesPerDay, inDay = minute % kMinutesPerDay;
  // Division rounds toward zero: minute -1 gives day 0 and -1 in the day, corrected here to day -1
  // and 1439, which is 991231 2359.
  if (inDay < 0) {
    inDay += kMinutesPerDay;
    --day;
  }
  const std::chrono::year_month_day ymd{
      std::chrono::sys_days{std::chrono::year{2000} / std::chrono::January / 1} +
      std::chrono::days{day}};
  const int year = static_cast<int>(ymd.year()) % 100;
  return {TwoDigits(year < 0 ? year + 100 : year) +
              TwoDigits(static_cast<int>(static_cast<unsigned>(ymd.month()))) +
              TwoDigits(static_cast<int>(static_cast<unsigned>(ymd.day()))),
          TwoDigits(inDay / 60) + TwoDigits(inDay % 60)};
}

}  // namespace corvane
