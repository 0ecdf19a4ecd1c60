// The multi-band ranking: every station's total over the seven bands, built afresh from
// MultibandTable at each ranking run.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_port.h"
#include "state/state.h"
#include "state/worklist.h"

namespace corvane {

// "0" CL, "1" SOSB, "2" SOMB, "3" MOSB, "4" MOMB (the whole field); any other value unchanged.
std::string MultibandCategoryName(std::string_view code);

// The sum of fields 1..7 of a MultibandTable value, each read as a number; it saturates rather
// than overflow.
long long MultibandTotal(std::string_view recordValue);

// The category name in 5, the total over fields 1..7 in 7, three blanks, the callsign in 14 and
// the seven band points in 7 each; wider values are kept whole and shift the rest.
std::string MultibandLine(std::string_view callsign, std::string_view recordValue);

// The total a station stands with in the multi-band ranking, given its callsign and its total over
// the bands; nullopt: it is out of the ranking.
using MultibandDecider =
    std::function<std::optional<long long>(std::string_view callsign, long long total)>;

// The committee's decisions on multi-band totals: a penalty without a band comes off the total
// (percent rounded down, never below 0); a disqualification without a band puts the station out.
// Empty when the run has no decisions.
MultibandDecider DecidedTotals(ProgramState& st);

// Builds the three lists (state.h) from MultibandTable, moving the progress bar once per record;
// with a decider, each station's total is the one it gives.
MultibandLists BuildMultibandLists(const WorkList& table, WindowPort& window,
                                   const MultibandDecider& decide = {});

}  // namespace corvane
