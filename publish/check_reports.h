// The documents a band's cross-check gives: its two check reports and, when it was analysed, its
// analysis text.
#pragma once

#include "crosscheck/band_analysis.h"
#include "crosscheck/pass_results.h"
#include "state/state.h"

namespace corvane {

// "Lista_OK_<band>.pdf" from the confirmed list, then "Lista_Erori_<band>.pdf" from the error list,
// each list emptied once its report holds its text (the error list is kept when an observer still
// reads it: `keepErrors`). A failure of the first leaves the second unwritten and propagates.
void WriteCheckReports(ProgramState& st, CheckLists& lists, bool keepErrors = false);

// "analysis/<band>.txt" in the output folder, UTF-8, replaced atomically; the folder is made when
// missing. Throws std::runtime_error naming the file.
void WriteAnalysis(ProgramState& st, const BandAnalysis& analysis);

}  // namespace corvane
