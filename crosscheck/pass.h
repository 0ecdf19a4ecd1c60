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

// "Lista_OK_<band>.pdf" from the confirmed list, then "Lista_Erori_<band>.pdf" from the error list,
// each list emptied once its report holds its text. A failure of the first leaves the second
// unwritten and propagates.
// Each list is emptied once its report holds its text; the error list is kept when an observer
// still reads it (`keepErrors`).
void WriteCheckReports(ProgramState& st, CheckLists& lists, bool keepErrors = false);

}  // namespace corvane
