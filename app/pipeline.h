#pragma once

#include "app/state.h"

namespace corvane {

// The three stages for the band of selector item 0..6, with no pauses and no window: select the
// band, load its logs, cross-check them (with the check reports), rank (with both documents).
void RunBand(ProgramState& st, int item);

}  // namespace corvane
