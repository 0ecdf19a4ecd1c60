// Tests of two QSO records' fields; each answers true when the pair is acceptable.
#pragma once

#include <string_view>

namespace corvane {

// Both dates are contest days, both times lie in the contest window (14:00 of the first day to
// 13:59 of the second) and the two moments are at most 5 minutes apart.
bool CheckDateTime(std::string_view dateA, std::string_view dateB, std::string_view firstDay,
                   std::string_view secondDay, std::string_view timeA, std::string_view timeB);
// Same accepted mode code (1 SSB, 2 CW, 6 FM) on both sides, sent reports as long as the mode
// needs.
bool CheckModeReports(std::string_view modeA, std::string_view modeB, std::string_view sentA,
                      std::string_view sentB);
// Form test only: two letters, two digits, two letters.
bool IsLocator6(std::string_view locator);

}  // namespace corvane
