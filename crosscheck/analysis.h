// The adjudicator's analysis of a band: the QSOs the rules do not count, and what most likely
// explains them (a busted callsign, a log's clock), found in the lists the pass already holds. It
// informs the adjudicator and the entrants and never changes a score.
#pragma once

#include <string>
#include <vector>

#include "state/band_analysis.h"
#include "state/state.h"

namespace corvane {

// The rules, as the README writes them down.
inline constexpr int kTimeTolerance = 5;    // minutes, as the date/time check allows
inline constexpr int kClockFlag = 2;        // a median further off than this flags the clock
inline constexpr int kClockLeastPairs = 3;  // a median of fewer pairs says nothing of a clock

// Reads the band's QSO records beside what the pass made of them (its outcomes, one per record,
// and the station parts of its error list); call it before the QSO lists are released.
BandAnalysis AnalyzeBand(const ProgramState& st, const CheckLists& lists);

// The analysis as lines of text (the logs' bytes as they are).
std::vector<std::string> AnalysisLines(const BandAnalysis& analysis);
// "analysis/<band>.txt" in the output folder, UTF-8, replaced atomically; the folder is made when
// missing. Throws std::runtime_error naming the file.
void WriteAnalysis(ProgramState& st, const BandAnalysis& analysis);

// One edit apart: a character changed, added or dropped, or two neighbours swapped.
bool OneEditApart(std::string_view a, std::string_view b);
// One is the other with "/P" added.
bool PortableTwins(std::string_view a, std::string_view b);

}  // namespace corvane
