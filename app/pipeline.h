// The one-band pipeline both front ends run: the three stages in their order.
#pragma once

#include <array>
#include <exception>
#include <functional>
#include <string>

#include "state/state.h"

namespace corvane {

class Publisher;

enum class Stage { Load, CrossCheck, Ranking };

using StageFn = std::function<void(ProgramState&)>;

// One stage of a band's run. The window keeps a table of them and tests put their own in it.
struct StageEntry {
  Stage stage;
  const char* menuItem;  // the window's hidden menu item that invokes it
  StageFn run;
};
using Stages = std::array<StageEntry, 3>;

// Load, cross-check (with the check reports), ranking (with both documents), in that order.
const Stages& BandStages();
// The same, the outputs adding the band beside the check reports (and the load keeping what they
// ask for).
Stages BandStages(Publisher* outputs);
// The same stages, each running `run` instead (in stage order): for tests.
Stages StagesRunning(StageFn load, StageFn crossCheck, StageFn ranking);

// What a front end does around each stage of a band; an empty hook does nothing.
struct StageHooks {
  std::function<void(const StageEntry&)> before;  // the status text, the progress line
  // How the stage is invoked; empty: its run function. The window triggers its menu item.
  std::function<void(const StageEntry&)> run;
  // After the stage returned: false ends the band there (a stage that failed).
  std::function<bool(const StageEntry&)> after;
  std::function<void(const StageEntry&)> pause;  // after each stage that did not end the band
};

// The one driver both front ends run a band with: the stages in order, with the hooks, on the band
// the settings already hold.
void RunStages(ProgramState& st, const Stages& stages, const StageHooks& hooks);

// The message of a failure inside a stage, for both front ends: the error's own text (a PDF
// writer's error keeps its opening) followed by the band and what the stage was doing; running out
// of memory said in words, with the same context. Call it from the handler that caught the error.
std::string FailureText(const ProgramState& st, const std::exception_ptr& error);

// The stages for the band of selector item 0..6, with no pauses and no window, telling the
// caller before each stage starts (the batch command's progress); `outputs` as for BandStages.
void RunBand(ProgramState& st, int item, const std::function<void(Stage)>& beforeStage = {},
             Publisher* outputs = nullptr);

}  // namespace corvane
