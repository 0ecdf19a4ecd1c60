// The committee's decisions that act on results rather than on logs: penalties and
// disqualifications, applied to a band's ranking lines and to the multi-band totals.
#pragma once

#include <string>
#include <string_view>

#include "state/state.h"

namespace corvane {

// The label of a disqualified station's ranking line: it begins with none of "SO", "MO" and
// "CL", so that no section places it.
inline constexpr std::string_view kDisqualifiedLabel = "DQ";

// A station's result on the band in progress once the decisions are applied: its points after a
// band penalty (the minimum-YO rule already applied; percent rounded down; never below 0) and its
// category label (kDisqualifiedLabel when a decision puts it out of the band's ranking). Its
// MultibandTable column loses the same points (all of them when it is disqualified on the band).
struct DecidedBandResult {
  long long points = 0;
  std::string label;
};
DecidedBandResult DecideBandResult(ProgramState& st, std::string_view call, long long points,
                                   std::string label);

}  // namespace corvane
