#pragma once

#include <functional>

#include "app/state.h"

namespace corvane {

// The three stages for the band of selector item 0..6, with no pauses and no window: select the
// band, load its logs, cross-check them (with the check reports), rank (with both documents).
void RunBand(ProgramState& st, int item);

enum class Stage { Load, CrossCheck, Ranking };

// The same, telling the observer before each stage starts (the batch command's progress).
void RunBand(ProgramState& st, int item, const std::function<void(Stage)>& beforeStage);

}  // namespace corvane
