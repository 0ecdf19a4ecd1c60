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

// A ranking list split into its sections, each line numbered within its section as
// StandingLine gives it, in the source order.
struct SectionLists {
  WorkList singleOp;  // "SO" lines
  WorkList multiOp;   // "MO" lines
  WorkList checkLog;  // "CL" lines, when asked for
};
[[nodiscard]] SectionLists SplitSections(const WorkList& source, bool withCheckLogs);

}  // namespace corvane
