#include "rules/validators.h"

#include <string>

#include "rules/text.h"

namespace corvane {

namespace {

// Characters from..from+len-1 of text (from 1); shorter or empty when the text ends first.
std::string_view Piece(std::string_view text, size_t from, size_t len) {
  if (from > text.size()) return {};
  return text.substr(from - 1, len);
}

// The hour 00 to 23, the first minute digit 0 to 5, the second 0 to 9; each piece must be whole
// (a time of fewer characters fails on the missing ones).
bool TimeCharactersOk(std::string_view t) {
  const auto digit = [](char c, char most) { return c >= '0' && c <= most; };
  if (t.size() < 4) return false;
  const bool hour = (digit(t[0], '1') && digit(t[1], '9')) || (t[0] == '2' && digit(t[1], '3'));
  return hour && digit(t[2], '5') && digit(t[3], '9');
}

// Minutes since midnight of a time of four digits.
int MinutesOfDay(std::string_view t) {
  return ((t[0] - '0') * 10 + (t[1] - '0')) * 60 + (t[2] - '0') * 10 + (t[3] - '0');
}

bool OutsideWindow(std::string_view date, std::string_view time, std::string_view firstDay,
                   std::string_view secondDay) {
  const int m = MinutesOfDay(time);
  if (SameBytes(date, firstDay) && m < 840) return true;
  if (SameBytes(date, secondDay) && m >= 840) return true;
  return false;
}

}  // namespace

bool CheckDateTime(std::string_view dateA, std::string_view dateB, std::string_view firstDay,
                   std::string_view secondDay, std::string_view timeA, std::string_view timeB) {
  bool fail = false;
  for (std::string_view d : {dateA, dateB})
    if (!SameBytes(d, firstDay) && !SameBytes(d, secondDay)) fail = true;
  for (std::string_view t : {timeA, timeB}) {
    if (t.size() != 4) fail = true;
    if (!TimeCharactersOk(t)) fail = true;
  }
  // The tests below can only add failures.
  if (fail) return false;
  // Both times are four digits now.
  const bool numeric = IsAllDigits(Piece(dateA, 5, 2)) && IsAllDigits(Piece(dateB, 5, 2));
  // The numeric tests need well-formed times; the character test above has refused the rest.
  if (numeric && timeA.size() == 4 && timeB.size() == 4) {
    const int stampA = (SameBytes(dateA, firstDay) ? 0 : 1440) + MinutesOfDay(timeA);
    const int stampB = (SameBytes(dateB, firstDay) ? 0 : 1440) + MinutesOfDay(timeB);
    const int diff = stampA > stampB ? stampA - stampB : stampB - stampA;
    if (diff >= 6) fail = true;
    if (OutsideWindow(dateA, timeA, firstDay, secondDay)) fail = true;
    if (OutsideWindow(dateB, timeB, firstDay, secondDay)) fail = true;
  }
  return !fail;
}

bool CheckModeReports(std::string_view modeA, std::string_view modeB, std::string_view sentA,
                      std::string_view sentB) {
  // The modes are single digits: compared byte by byte rather than through the list.
  const auto is = [](std::string_view mode, char c) { return mode.size() == 1 && mode[0] == c; };
  const bool known = is(modeA, '1') || is(modeA, '2') || is(modeA, '6');
  bool fail = !SameBytes(modeA, modeB) || !known;
  auto reportFails = [&](std::string_view mode, std::string_view sent) {
    if (is(mode, '2')) return sent.size() != 3;
    if (is(mode, '1') || is(mode, '6')) return sent.size() != 2;
    return false;
  };
  if (reportFails(modeA, sentA)) fail = true;
  if (reportFails(modeB, sentB)) fail = true;
  return !fail;
}

bool IsLocator6(std::string_view locator) {
  const std::string l = Trim(UpperAscii(locator));
  if (l.size() != 6) return false;
  auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return letter(l[0]) && letter(l[1]) && digit(l[2]) && digit(l[3]) && letter(l[4]) && letter(l[5]);
}

}  // namespace corvane
