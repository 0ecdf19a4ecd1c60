// The pieces of the cross-check stage, callable one by one (CrossCheck runs them in order).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "crosscheck/pass_results.h"
#include "state/state.h"

namespace corvane {

// The main loop: judges every QSO record of QsoList against the worked station's log, counts the
// confirmed QSOs into StationTable and MultibandTable and gives both report lists. Leaves the QSO
// lists as they are. The observer, when given, says what else the pass notes for it.
CheckLists MatchQsos(ProgramState& st, const PassObserver* observer = nullptr);

// The category label of a category code, without the check-log points rule.
std::string CategoryLabel(std::string_view code);
// One fixed-column ranking line; longer values are never cut.
std::string RankingLine(std::string_view label, std::string_view points, std::string_view callsign,
                        std::string_view qsoLines, std::string_view confirmed,
                        std::string_view romanian);
// The ranking lines of StationTable, best first, into the band result list of
// st.settings.bandLabel's band (after re-applying the band selection). The ranking list is empty
// again afterwards. Gives the lines with their stations, in the same order.
std::vector<RankedStation> SummarizeStations(ProgramState& st);

// Everything but the check reports: main loop, summary, the band's analysis when the settings ask
// for it, the pass observer (when given) told, QSO lists released, StationTable emptied (the last
// two also when the analysis or the observer fails).
CheckLists JudgeBand(ProgramState& st, PassObserver* observer = nullptr);

// Lets the band's QSO records go (QsoList and their line numbers).
void ReleaseBandRecords(ProgramState& st);

// Ends whatever the observer may still be doing before the lists and the band's records go, then
// lets the records go, unless the work is done with (`done`).
struct EndObserver {
  ProgramState& st;
  PassObserver* observer;
  bool done = false;
  ~EndObserver() {
    if (done || !observer) return;
    observer->Abandon();  // nothing left to end after Wait
    ReleaseBandRecords(st);
  }
};

}  // namespace corvane
