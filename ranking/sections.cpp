/*
 * Splits a ranked list into sections by walking it once for each section wanted. SectionOf picks
 * the lines and StandingLine swaps the category label for a place.
 */
#include "ranking/sections.h"

#include "rules/text.h"

namespace corvane {

namespace {

constexpr size_t kLabelWidth = 4;     // the category label column dropped from a standing line
constexpr size_t kStandingKeep = 77;  // at most this much of the line after the label

void NumberPass(const WorkList& source, Section which, WorkList& section) {
  // Places are counted in source order, so the list must arrive ranked, and equal scores still get
  // different places.
  int place = 0;
  for (const std::string& line : source.Lines()) {
    if (SectionOf(line) != which) continue;
    section.Add(StandingLine(++place, line));
  }
}

}  // namespace

Section SectionOf(std::string_view line) {
  const std::string_view prefix = line.substr(0, 2);
  if (prefix == "SO") return Section::SingleOp;
  if (prefix == "MO") return Section::MultiOp;
  if (prefix == "CL") return Section::CheckLog;
  return Section::None;
}

std::string StandingLine(int place, std::string_view line) {
  // substr throws when the start lies past the end, hence the test for lines shorter than the
  // label.
  const std::string_view rest =
      line.size() > kLabelWidth ? line.substr(kLabelWidth) : std::string_view{};
  // A 78-character multi-band line loses 4 and keeps 74, so with its place it prints 77.
  return PadLeft(std::to_string(place), 3) + std::string(rest.substr(0, kStandingKeep));
}

SectionLists SplitSections(const WorkList& source, bool withCheckLogs) {
  SectionLists out;
  NumberPass(source, Section::SingleOp, out.singleOp);
  if (withCheckLogs) NumberPass(source, Section::CheckLog, out.checkLog);
  NumberPass(source, Section::MultiOp, out.multiOp);
  return out;
}

}  // namespace corvane
