// The pieces of the cross-check stage, callable one by one (CrossCheck runs them in order).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "crosscheck/judged_band.h"
#include "state/state.h"

namespace corvane {

// The main loop: judges every QSO record of QsoList against the worked station's log, counts the
// confirmed QSOs into StationTable and MultibandTable and gives both report lists, with what
// `notes` asks for besides. Leaves the QSO lists as they are (the band it gives holds no records).
JudgedBand MatchQsos(ProgramState& st, const JudgeNotes& notes = {});

// The category label of a category code, without the check-log points rule.
std::string CategoryLabel(std::string_view code);
// One fixed-column ranking line; longer values are never cut.
std::string RankingLine(std::string_view label, std::string_view points, std::string_view callsign,
                        std::string_view qsoLines, std::string_view confirmed,
                        std::string_view romanian);
// The ranking lines of the band's station records (StationTable as the pass left it), best first,
// into the band result list of st.settings.bandLabel's band (after re-applying the band
// selection). The ranking list is empty again afterwards. Gives the lines with their stations, in
// the same order.
std::vector<RankedStation> SummarizeStations(ProgramState& st, const WorkList& stations);

// Everything but the check reports: the main loop, the summary and the band's analysis when the
// settings ask for it. The band's records go from the program state into the band it gives, and
// StationTable is emptied, also when it fails.
JudgedBand JudgeBand(ProgramState& st, const JudgeNotes& notes = {});

}  // namespace corvane
