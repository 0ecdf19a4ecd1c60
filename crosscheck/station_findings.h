// Faults of a whole log that its partners' logs show by agreeing with each other: its own locator
// or callsign in the header, its sent serial numbers or reports, a date not advanced at midnight,
// a clock that jumps or drifts. Found in what the pass already holds; never changes a score.
#pragma once

#include <vector>

#include "crosscheck/band_analysis.h"
#include "crosscheck/judged_band.h"
#include "state/state.h"

namespace corvane {

// The rules, as the README writes them down.
inline constexpr int kFindingLeastPartners = 3;  // partners whose logs show the fault
inline constexpr int kFindingAgreeing = 2;       // of every 3 of them, at least this many agree
inline constexpr int kMovedLeastPartners = 3;  // logging the header's locator: a station that moved
inline constexpr int kJumpLeastPairs = 3;      // in each of the two segments
inline constexpr int kJumpMinutes = 10;        // between the segments' median offsets
inline constexpr int kDriftLeastPairs = 6;
inline constexpr int kDriftMinutes = 5;  // the fitted line's change over the log

// The band's station findings, by kind, then callsign. Reads the records beside their outcomes and
// matched lines (the pass noted every record's). The probable busted calls a wrong header callsign
// explains move from `busted` to that finding; `byFinding` gets their records (the partners' QSOs
// and the log's own lines that were their candidates).
std::vector<StationFinding> FindStationFaults(const ProgramState& st, const JudgedBand& lists,
                                              std::vector<BustedCall>& busted,
                                              std::vector<int>& byFinding);

}  // namespace corvane
