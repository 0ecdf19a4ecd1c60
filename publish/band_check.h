#pragma once

#include "crosscheck/pass_results.h"
#include "state/state.h"

namespace corvane {

// The cross-check stage: judges every QSO of the loaded band against the worked station's log,
// totals the stations, fills the band's result list and writes both check reports. The observer,
// when given, is told while the band's lists are whole.
void CrossCheck(ProgramState& st, PassObserver* observer = nullptr);

}  // namespace corvane
