/*
 * Applies the settings' penalties and disqualifications to one station's points on the current
 * band. A first pass over the decisions adds up what is lost, a second notes the effect of each,
 * and the station's multi-band column is then lowered in place. That column must already hold the
 * raw points, and a second call for the same station and band would subtract again.
 */
#include "crosscheck/decided_results.h"

#include <algorithm>
#include <utility>

#include "rules/text.h"

namespace corvane {

namespace {

long long PenaltyOf(const Decision& d, long long points) {
  // Fixed points win over a percentage; 15 percent of 1010 gives 151.
  return d.points > 0 ? d.points : points * d.percent / 100;
}

}  // namespace

DecidedBandResult DecideBandResult(ProgramState& st, std::string_view call, long long points,
                                   std::string label) {
  DecidedBandResult out{points, std::move(label)};
  const int band = static_cast<int>(ToNumber(st.settings.bandLabel));
  long long off = 0;
  bool out_of_band = false;
  for (const Decision& d : st.settings.decisions.list) {
    if (!d.Names(call)) continue;
    if (d.kind == DecisionKind::Penalty && d.band != 0 && d.band == band) {
      MarkDecisionUsed(st, d);
      // Percentages are taken from the starting points, not from what earlier penalties left: 1000
      // with 10 percent and 50 points off gives 850.
      off += PenaltyOf(d, points);
    } else if (d.kind == DecisionKind::Disqualify && d.AppliesToBand(band)) {
      MarkDecisionUsed(st, d);
      out_of_band = true;
    }
  }
  // A penalty that rounds down to 0 ends here, marked used but with no effect noted.
  if (off == 0 && !out_of_band) return out;
  out.points = std::max(0LL, points - off);
  if (out_of_band) out.label = std::string(kDisqualifiedLabel);
  const std::string bandText = st.settings.bandLabel + " MHz: " + std::string(call);
  for (const Decision& d : st.settings.decisions.list) {
    if (!d.Names(call) || !d.AppliesToBand(band)) continue;
    if (d.kind == DecisionKind::Penalty && d.band == band)
      NoteDecisionEffect(st, d,
                         bandText + " " + std::to_string(points) + " -> " +
                             std::to_string(std::max(0LL, points - PenaltyOf(d, points))) +
                             " points");
    else if (d.kind == DecisionKind::Disqualify)
      NoteDecisionEffect(st, d, bandText + " out of the band's ranking");
  }
  // The multi-band column holds the band's raw points: it loses what the band total lost, or all
  // of it for a disqualification on the band.
  WorkList& table = st.lists.MultibandTable;
  const int at = table.IndexOfName(call);
  if (at < 0) return out;
  TExplodeArray fields = Explode(";", WorkList::ValueOf(table[at]));
  const int field = st.settings.bandNumber;
  if (static_cast<int>(fields.size()) <= field) return out;
  const long long raw = ToNumber(fields[static_cast<size_t>(field)]);
  // Subtracts the loss after the floor at 0, since raw can differ from points: raw 1200 with
  // points 1000 cut to 850 becomes 1050.
  SetStationField(table, std::string(call), field,
                  std::to_string(out_of_band ? 0 : std::max(0LL, raw - (points - out.points))));
  return out;
}

}  // namespace corvane
