#pragma once

#include "publish/publisher.h"
#include "state/state.h"

namespace corvane {

// The cross-check stage: judges every QSO of the loaded band against the worked station's log,
// totals the stations, fills the band's result list and writes both check reports (and the band's
// analysis when the settings ask for it). The outputs, when given, add the band beside the check
// reports.
void CrossCheck(ProgramState& st, Publisher* outputs = nullptr);

}  // namespace corvane
