#pragma once

#include "state/state.h"

namespace corvane {

// The load stage: lists the band folder and reads every log into the working lists.
void LoadLogs(ProgramState& st);

}  // namespace corvane
