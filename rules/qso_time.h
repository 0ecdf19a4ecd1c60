// The moment of a QSO line as a count of minutes, to tell how far apart two logs put one QSO.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Minutes since 2000-01-01 00:00 of a YYMMDD date (the year 20YY) and an HHMM time; nullopt
// unless both are digits only, the date a real calendar day and the time 0000 to 2359.
std::optional<int> QsoMinute(std::string_view date, std::string_view time);

// QsoMinute for many records in a row: the days of the last two dates read are kept, as nearly
// every QSO of a contest falls on one of its two days.
class QsoMinuteReader {
 public:
  std::optional<int> operator()(std::string_view date, std::string_view time);

 private:
  struct Day {
    std::array<char, 6> date{};
    std::optional<int> day;  // days since 2000-01-01; none for a date that is no real day
    bool used = false;
  };
  std::array<Day, 2> days_{};
  size_t next_ = 0;
};

struct QsoMoment {
  std::string date;  // YYMMDD
  std::string time;  // HHMM
};
// The date and time of a minute QsoMinute gave (or of one moved from it within 2000..2099).
QsoMoment QsoMomentOf(int minute);

}  // namespace corvane
