// The per-band split of a ranking list into its single-operator, multi-operator and check-log
// sections, each station with its place number.
#pragma once

#include <string>
#include <string_view>

#include "state/state.h"

namespace corvane {

// The section a ranking line or multi-band line is placed in, by its first two characters: "SO"
// single-operator, "MO" multi-operator, "CL" check logs (band lists only); any other in none.
enum class Section { SingleOp, MultiOp, CheckLog, None };
Section SectionOf(std::string_view line);

// Place number right-aligned in three characters (a wider number is kept whole), then the ranking
// line from its fifth character on, at most 77 characters of it: the category label is dropped
// because the section title names it.
std::string StandingLine(int place, std::string_view line);

// Copies `source` into st.lists.SectionSource and numbers its lines into st.lists.SingleOpSection
// ("SO" lines), st.lists.CheckLogSection ("CL" lines, only when withCheckLogs) and
// st.lists.MultiOpSection ("MO" lines), keeping the source order. The section lists are emptied
// first, so lines left behind by a run that failed half-way never reach the next document.
void SplitSections(ProgramState& st, const WorkList& source, bool withCheckLogs);

// Empties the three section lists and SectionSource.
void ClearSections(ProgramState& st);

}  // namespace corvane
