// The end of a pass: one ranking line per station, best first, into the band's result list.
#include <algorithm>
#include <string>
#include <vector>

#include "crosscheck/pass.h"
#include "rules/text.h"

namespace corvane {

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

std::string RankingLine(std::string_view label, std::string_view points, std::string_view callsign,
                        std::string_view qsoLines, std::string_view confirmed,
                        std::string_view romanian) {
  return PadRight(label, 4) + PadLeft(points, 8) + "   " + PadRight(callsign, 16) +
         PadLeft(qsoLines, 5) + PadLeft(confirmed, 5) + PadLeft(romanian, 5);
}

void SummarizeStations(ProgramState& st) {
  std::vector<std::string> summary;
  summary.reserve(static_cast<size_t>(st.lists.StationTable.Count()));
  for (const std::string& record : st.lists.StationTable.Lines()) {
    TExplodeArray fields = Explode(";", WorkList::ValueOf(record));
    if (fields.size() < 9) fields.resize(9);  // a damaged record reads as empty fields
    const std::string label = CategoryLabel(fields[0]);
    // Check logs are listed but never placed; so are stations short of QSOs with Romanian ones.
    const bool noPoints =
        label == "CL" || (st.settings.minimYo && ToNumber(fields[4]) < st.settings.minimYoCount);
    const std::string_view points = noPoints ? std::string_view("0") : std::string_view(fields[2]);
    summary.push_back(
        RankingLine(label, points, WorkList::NameOf(record), fields[1], fields[3], fields[4]));
  }
  std::stable_sort(summary.begin(), summary.end(), [](const std::string& a, const std::string& b) {
    return CompareTextCI(a, b) < 0;
  });
  for (auto it = summary.rbegin(); it != summary.rend(); ++it)
    st.lists.RankingList.Add(std::move(*it));

  ApplyBandItem(st.settings, st.settings.bandItem);
  const auto& bands = BandTable();
  for (size_t b = 0; b < bands.size(); ++b)
    if (st.settings.bandLabel == bands[b].label)
      st.lists.BandResults[b].Assign(st.lists.RankingList);
  st.lists.RankingList.Clear();
}

}  // namespace corvane
