// The multi-band ranking: every station's total over the seven bands, built afresh from
// MultibandTable at each ranking run.
#pragma once

#include <string>
#include <string_view>

#include "platform/window_port.h"
#include "state/worklist.h"

namespace corvane {

struct MultibandLists {
  WorkList lines;     // one multi-band line per station record, sorted ascending
  WorkList world;     // SOMB and MOMB lines of all stations, best first
  WorkList romanian;  // the same for Romanian callsigns only
};

// "0" CL, "1" SOSB, "2" SOMB, "3" MOSB, "4" MOMB (the whole field); any other value unchanged.
std::string MultibandCategoryName(std::string_view code);

// The category name in 5, the total over fields 1..7 in 7, three blanks, the callsign in 14 and
// the seven band points in 7 each; wider values are kept whole and shift the rest.
std::string MultibandLine(std::string_view callsign, std::string_view recordValue);

// Builds the three lists from MultibandTable, moving the progress bar once per record.
MultibandLists BuildMultibandLists(const WorkList& table, WindowPort& window);

}  // namespace corvane
