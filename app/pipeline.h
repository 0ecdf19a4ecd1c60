// The one-band pipeline both front ends run: the three stages in their order.
#pragma once

#include <array>
#include <exception>
#include <functional>
#include <string>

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

// The message of a failure inside a stage, for both front ends: the error's own text (a PDF
// writer's error keeps its opening) followed by the band and what the stage was doing; running out
// of memory said in words, with the same context. Call it from the handler that caught the error.
std::string FailureText(const ProgramState& st, const std::exception_ptr& error);

// The stages for the band of selector item 0..6, with no pauses and no window, telling the
// observer before each stage starts (the batch command's progress).
void RunBand(ProgramState& st, int item, const std::function<void(Stage)>& beforeStage = {});

}  // namespace corvane
