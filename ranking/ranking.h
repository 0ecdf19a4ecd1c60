#pragma once

#include "state/state.h"

namespace corvane {

// The ranking stage: builds the multi-band lists and rewrites CLASAMENT-YO.pdf and
// CLASAMENT-WW.pdf.
void WriteRankings(ProgramState& st);

}  // namespace corvane
