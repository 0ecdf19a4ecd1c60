#pragma once

#include "state/state.h"

namespace corvane {

// The cross-check stage: judges every QSO of the loaded band against the worked station's log,
// totals the stations, fills the band's result list and writes both check reports.
void CrossCheck(ProgramState& st);

}  // namespace corvane
