// The multi-band ranking: every station's total over the seven bands, built afresh from
// MultibandTable at each ranking run.
#pragma once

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

// Builds the three lists (state.h) from MultibandTable, moving the progress bar once per record.
MultibandLists BuildMultibandLists(const WorkList& table, WindowPort& window);

}  // namespace corvane
