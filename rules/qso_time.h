// The moment of a QSO line as a count of minutes, to tell how far apart two logs put one QSO.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Minutes since 2000-01-01 00:00 of a YYMMDD date (the year 20YY) and an HHMM time; nullopt
// unless both are digits only, the date a real calendar day and the time 0000 to 2359.
std::optional<int> QsoMinute(std::string_view date, std::string_view time);

struct QsoMoment {
  std::string date;  // YYMMDD
  std::string time;  // HHMM
};
// The date and time of a minute QsoMinute gave (or of one moved from it within 2000..2099).
QsoMoment QsoMomentOf(int minute);

}  // namespace corvane
