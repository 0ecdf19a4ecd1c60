// The documents a band's cross-check gives: its two check reports and, when it was analysed, its
// analysis text.
#pragma once

#include "crosscheck/band_analysis.h"
#include "crosscheck/judged_band.h"
#include "state/state.h"
#include "state/worklist.h"

namespace corvane {

// "Lista_OK_<band>.pdf" from the confirmed QSOs; the list goes as soon as the document holds its
// text (a band of half a million QSOs makes lists of tens of megabytes, and the finished document
// needs as much again).
void WriteConfirmationReport(ProgramState& st, RecordList confirmed);
// "Lista_Erori_<band>.pdf" from the error list: the same, or, lent while others still read it,
// kept.
void WriteErrorReport(ProgramState& st, RecordList&& errors);
void WriteErrorReport(ProgramState& st, const RecordList& errors);
// Both, the band's two lists handed over.
void WriteCheckReports(ProgramState& st, JudgedBand& band);

// "analysis/<band>.txt" in the output folder, UTF-8, replaced atomically; the folder is made when
// missing. Throws std::runtime_error naming the file.
void WriteAnalysis(ProgramState& st, const BandAnalysis& analysis);

}  // namespace corvane
