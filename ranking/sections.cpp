#include "ranking/sections.h"

#include "rules/text.h"

namespace corvane {

namespace {

constexpr size_t kLabelWidth = 4;     // the category label column dropped from a standing line
constexpr size_t kStandingKeep = 77;  // at most this much of the line after the label

void NumberPass(const WorkList& source, std::string_view prefix, WorkList& section) {
  int place = 0;
  for (const std::string& line : source.Lines()) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    section.Add(StandingLine(++place, line));
  }
}

}  // namespace

std::string StandingLine(int place, std::string_view line) {
  const std::string_view rest =
      line.size() > kLabelWidth ? line.substr(kLabelWidth) : std::string_view{};
  return PadLeft(std::to_string(place), 3) + std::string(rest.substr(0, kStandingKeep));
}

void ClearSections(ProgramState& st) {
  st.lists.SingleOpSection.Clear();
  st.lists.MultiOpSection.Clear();
  st.lists.CheckLogSection.Clear();
  st.lists.SectionSource.Clear();
}

void SplitSections(ProgramState& st, const WorkList& source, bool withCheckLogs) {
  ClearSections(st);
  st.lists.SectionSource.Assign(source);
  NumberPass(st.lists.SectionSource, "SO", st.lists.SingleOpSection);
  if (withCheckLogs) NumberPass(st.lists.SectionSource, "CL", st.lists.CheckLogSection);
  NumberPass(st.lists.SectionSource, "MO", st.lists.MultiOpSection);
}

}  // namespace corvane
