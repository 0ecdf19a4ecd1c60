// Inputs the ranking stage reads, written as the cross-check and the loader leave them.
#pragma once

#include <string>

#include "rules/text.h"

namespace corvane::fixture {

// A band ranking line: label 4 left, points 8 right, three blanks, callsign 16 left, then QSO
// lines, confirmed and Romanian counts 5 right each.
inline std::string RankingLine(const std::string& label, long long points, const std::string& call,
                               int qsos = 0, int confirmed = 0, int romanian = 0) {
  return PadRight(label, 4) + PadLeft(std::to_string(points), 8) + "   " + PadRight(call, 16) +
         PadLeft(std::to_string(qsos), 5) + PadLeft(std::to_string(confirmed), 5) +
         PadLeft(std::to_string(romanian), 5);
}

// A MultibandTable record: field 0 unused, fields 1..7 band points, field 8 category code.
inline std::string MultibandRecord(const std::string& call, const std::string& code,
                                   const std::string (&points)[7]) {
  std::string r = call + "=0;";
  for (const std::string& p : points) r += p + ";";
  return r + code + ";";
}

}  // namespace corvane::fixture
