// The multi-band ranking: every station's total over the seven bands, built afresh from
// MultibandTable at each ranking run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/window_port.h"
#include "state/worklist.h"

namespace corvane {

struct MultibandLists {
  WorkList lines;     // one multi-band line per station record, sorted ascending
  WorkList world;     // SOMB and MOMB lines of all stations, best first
  WorkList romanian;  // the same for Romanian callsigns only
  // Position in MultibandTable of the record behind each line of world and of romanian.
  std::vector<int> worldRecords, romanianRecords;
};

// "0" CL, "1" SOSB, "2" SOMB, "3" MOSB, "4" MOMB (the whole field); any other value unchanged.
std::string MultibandCategoryName(std::string_view code);

// The sum of fields 1..7 of a MultibandTable value, each read as a number; it saturates rather
// than overflow.
long long MultibandTotal(std::string_view recordValue);

// The category name in 5, the total over fields 1..7 in 7, three blanks, the callsign in 14 and
// the seven band points in 7 each; wider values are kept whole and shift the rest.
std::string MultibandLine(std::string_view callsign, std::string_view recordValue);

// Builds the three lists from MultibandTable, moving the progress bar once per record.
MultibandLists BuildMultibandLists(const WorkList& table, WindowPort& window);

}  // namespace corvane
