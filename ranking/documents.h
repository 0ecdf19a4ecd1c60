// The two ranking documents: the national one (Romanian multi-band rankings) and the world one
// (every band's sections, then the multi-band rankings of all stations).
#pragma once

#include <string>

#include "pdf/pdf.h"
#include "ranking/sections.h"
#include "state/state.h"

namespace corvane {

inline constexpr const char* kNationalRankingFile = "CLASAMENT-YO.pdf";
inline constexpr const char* kWorldRankingFile = "CLASAMENT-WW.pdf";
// Relative to the program folder.
inline constexpr const char* kLetterheadFile = "_Res/Antet_VLQ.png";

// A band section's title in the world document ("Categoria SOSB 144 MHz", "Checklogs 144 MHz")
// and the column header line printed under it.
std::string BandSectionTitle(Section section, const std::string& bandLabel);
const char* BandSectionHeader(Section section);

// Lay out a whole document on a new TJPFpdf; the section lists are left holding the last
// sections printed.
void BuildNationalDocument(TJPFpdf& doc, const ProgramState& st, const WorkList& romanianMultiband);
void BuildWorldDocument(TJPFpdf& doc, const ProgramState& st, const WorkList& worldMultiband);

}  // namespace corvane
