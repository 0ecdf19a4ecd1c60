// DECIZII.pdf: every decision of the committee's file with its id, kind, stations, band, date,
// reason and what it changed in the run; written beside the rankings when the run has decisions.
#pragma once

#include <string>

#include "pdf/pdf.h"
#include "state/state.h"

namespace corvane {

inline constexpr const char* kDecisionsDocumentFile = "DECIZII.pdf";

// The document's list: one block per decision, in the file's order.
std::string DecisionsText(const ProgramState& st);

void BuildDecisionsDocument(TJPFpdf& doc, const ProgramState& st);

}  // namespace corvane
