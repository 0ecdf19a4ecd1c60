// The one-band pipeline both front ends run: the three stages in their order.
#pragma once

#include <array>
#include <functional>

#include "state/state.h"

namespace corvane {

enum class Stage { Load, CrossCheck, Ranking };

using StageFn = std::function<void(ProgramState&)>;

struct StageEntry {
  Stage stage;
  const char* menuItem;  // the window's hidden menu item that invokes it
  void (*run)(ProgramState&);
};

// Load, cross-check (with the check reports), ranking (with both documents), in that order.
const std::array<StageEntry, 3>& BandStages();

// The stages for the band of selector item 0..6, with no pauses and no window, telling the
// observer before each stage starts (the batch command's progress).
void RunBand(ProgramState& st, int item, const std::function<void(Stage)>& beforeStage = {});

}  // namespace corvane
