// A program state whose ports stay quiet: no window, and a clock that moves only when slept.
#pragma once

#include <string>
#include <vector>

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

// A run of the 144 MHz band (the one fixture contests and generated bands hold) of the contest
// that begins on firstDay, with its logs under programFolder.
inline void Prepare144(ProgramState& st, const std::string& programFolder,
                       const CalendarDate& firstDay) {
  st.settings.programFolder = programFolder;
  ApplyContestDate(st.settings, firstDay);
  st.settings.bandItem = 0;
  ApplyBandItem(st.settings, 0);
}

// The entries the last load did not adjudicate, in reading order, as "NAME: why".
inline std::vector<std::string> NotAdjudicated(const ProgramState& st) {
  std::vector<std::string> out;
  if (st.record.intake.empty()) return out;
  for (const FileRecord& f : st.record.intake.back().files)
    if (NotAdjudicated(f)) out.push_back(f.name + ": " + FateText(f));
  return out;
}

}  // namespace corvane::testing
