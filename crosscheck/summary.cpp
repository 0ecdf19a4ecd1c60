// The end of a pass: one ranking line per station, best first, into the band's result list.
#include <algorithm>
#include <string>
#include <vector>

#include "crosscheck/decided_results.h"
#include "crosscheck/pass.h"
#include "rules/text.h"

namespace corvane {

// Only the first character decides. Codes '1' and '2' share one label and so do '3' and '4'; an
// empty code takes the default branch and gives an empty label.
std::string CategoryLabel(std::string_view code) {
  switch (code.empty() ? '\0' : code.front()) {
    case '0':
      return "CL";
    case '1':
    case '2':
      return "SOSB";
    case '3':
    case '4':
      return "MOSB";
    default:
      return std::string(code);
  }
}

// The fixed widths carry the ranking: SummarizeStations compares these lines as text, so label,
// then right-aligned points, must stay in front and in this order.
std::string RankingLine(std::string_view label, std::string_view points, std::string_view callsign,
                        std::string_view qsoLines, std::string_view confirmed,
                        std::string_view romanian) {
  return PadRight(label, 4) + PadLeft(points, 8) + "   " + PadRight(callsign, 16) +
         PadLeft(qsoLines, 5) + PadLeft(confirmed, 5) + PadLeft(romanian, 5);
}

std::vector<RankedStation> SummarizeStations(ProgramState& st, const WorkList& stations) {
  static const std::string kZero = "0";
  std::vector<RankedStation> summary;
  summary.reserve(static_cast<size_t>(stations.Count()));
  for (const std::string& record : stations.Lines()) {
    TExplodeArray fields = Explode(";", WorkList::ValueOf(record));
    if (fields.size() < 9) fields.resize(9);  // a damaged record reads as empty fields
    RankedStation s;
    s.call = WorkList::NameOf(record);
    s.label = CategoryLabel(fields[0]);
    // Check logs are listed but never placed; so are stations short of QSOs with Romanian ones.
    const bool noPoints =
        s.label == "CL" || (st.settings.minimYo && ToNumber(fields[4]) < st.settings.minimYoCount);
    // Points at a field or at the static zero, never at a temporary, since it is read again after
    // the decisions.
    const std::string* points = noPoints ? &kZero : &fields[2];
    std::string decided;
    if (st.settings.decisions.Any()) {
      DecidedBandResult d = DecideBandResult(st, s.call, ToNumber(*points), std::move(s.label));
      s.label = std::move(d.label);
      // `decided` is declared outside this block so that the pointer still holds when the line is
      // built.
      if (d.points != ToNumber(*points)) points = &(decided = std::to_string(d.points));
    }
    // The line prints the fields as the station record holds them.
    s.line = RankingLine(s.label, *points, s.call, fields[1], fields[3], fields[4]);
    // Taken from the printed value, so a zeroed or decided score is also what callers of the
    // summary see.
    s.points = ToNumber(*points);
    s.qsoLines = ToNumber(fields[1]);
    s.confirmed = ToNumber(fields[3]);
    s.romanian = ToNumber(fields[4]);
    summary.push_back(std::move(s));
  }
  // Ascending text order, then reversed: SOSB lines come before MOSB and CL, and within a label
  // 1200 points come before 950, whose padding sorts below a digit.
  std::stable_sort(summary.begin(), summary.end(),
                   [](const RankedStation& a, const RankedStation& b) {
                     return CompareTextCI(a.line, b.line) < 0;
                   });
  std::reverse(summary.begin(), summary.end());
  for (const RankedStation& s : summary) st.lists.RankingList.Add(s.line);

  ApplyBandItem(st.settings, st.settings.bandItem);
  const auto& bands = BandTable();
  for (size_t b = 0; b < bands.size(); ++b)
    if (st.settings.bandLabel == bands[b].label)
      st.lists.BandResults[b].Assign(st.lists.RankingList);
  // Emptied once handed over, so the next band's lines do not follow this band's.
  st.lists.RankingList.Clear();
  return summary;
}

}  // namespace corvane
