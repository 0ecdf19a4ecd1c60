// A program state whose ports stay quiet: no window, and a clock that moves only when slept.
#pragma once

#include "platform/clock.h"
#include "platform/window_port.h"
#include "state/state.h"

namespace corvane::testing {

struct QuietPorts {
  NullWindowPort quietWindow;
  ManualClock manualClock;
};

// Usable wherever a ProgramState is; the ports live as long as the state.
class QuietState : public QuietPorts, public ProgramState {
 public:
  QuietState() : ProgramState(quietWindow, manualClock) {}
};

}  // namespace corvane::testing
