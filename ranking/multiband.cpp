#include "ranking/multiband.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "rules/text.h"

namespace corvane {

namespace {

constexpr int kFieldCount = 9;  // station record: category, seven band points, category
constexpr int kFirstBandField = 1;
constexpr int kLastBandField = 7;
constexpr int kCategoryField = 8;

// Band points are 32-bit sums, but a hand-edited or corrupt record must not overflow the total.
long long SaturatingAdd(long long a, long long b) {
  constexpr long long kMax = std::numeric_limits<long long>::max();
  return a > kMax - b ? kMax : a + b;
}

bool IsMultibandCategory(std::string_view line) {
  return line.size() >= 4 && line.substr(2, 2) == "MB";
}

long long TotalOf(const TExplodeArray& fields) {
  long long total = 0;
  for (int k = kFirstBandField; k <= kLastBandField; ++k)
    total = SaturatingAdd(total, ToNumber(fields[k]));
  return total;
}

MultibandStanding StandingOf(std::string_view record) {
  TExplodeArray fields = Explode(";", WorkList::ValueOf(record));
  if (fields.size() < kFieldCount) fields.resize(kFieldCount);
  MultibandStanding s{std::string(WorkList::NameOf(record)), TotalOf(fields), {}};
  for (int k = kFirstBandField; k <= kLastBandField; ++k)
    s.points[static_cast<size_t>(k - kFirstBandField)] = ToNumber(fields[k]);
  return s;
}

}  // namespace

std::string MultibandCategoryName(std::string_view code) {
  static constexpr std::string_view kNames[] = {"CL", "SOSB", "SOMB", "MOSB", "MOMB"};
  if (code.size() == 1 && code[0] >= '0' && code[0] <= '4')
    return std::string(kNames[code[0] - '0']);
  return std::string(code);
}

long long MultibandTotal(std::string_view recordValue) {
  TExplodeArray fields = Explode(";", recordValue);
  if (fields.size() < kFieldCount) fields.resize(kFieldCount);
  return TotalOf(fields);
}

namespace {

// The line of a record whose total is decided (nullopt: the record's own); out: the station is
// out of the ranking, and its line is told apart by its category.
std::string LineOf(std::string_view callsign, std::string_view recordValue,
                   const MultibandDecider& decide) {
  TExplodeArray fields = Explode(";", recordValue);
  if (fields.size() < kFieldCount) fields.resize(kFieldCount);
  long long total = TotalOf(fields);
  if (decide) {
    const std::optional<long long> decided = decide(callsign, total);
    if (!decided) fields[kCategoryField] = "DQ";
    total = decided.value_or(total);
  }

  std::string line = PadRight(MultibandCategoryName(fields[kCategoryField]), 5);
  line += PadLeft(std::to_string(total), 7);
  line += "   ";
  line += PadRight(callsign, 14);
  for (int k = kFirstBandField; k <= kLastBandField; ++k) line += PadLeft(fields[k], 7);
  return line;
}

}  // namespace

std::string MultibandLine(std::string_view callsign, std::string_view recordValue) {
  return LineOf(callsign, recordValue, {});
}

MultibandDecider DecidedTotals(ProgramState& st) {
  if (!st.settings.decisions.Any()) return {};
  // The totals are worked out afresh by every ranking run: so are their effects.
  for (std::vector<std::string>& effects : st.record.decisionEffects)
    std::erase_if(effects, [](const std::string& e) { return e.starts_with("multi-band: "); });
  return [&st](std::string_view call, long long total) -> std::optional<long long> {
    long long off = 0;
    for (const Decision& d : st.settings.decisions.list) {
      if (d.band != 0 || !d.Names(call)) continue;
      if (d.kind == DecisionKind::Disqualify) {
        NoteDecisionEffect(st, d, "multi-band: " + std::string(call) + " out of the ranking");
        return std::nullopt;
      }
      if (d.kind == DecisionKind::Penalty) {
        const long long cut = d.points > 0 ? d.points : total * d.percent / 100;
        NoteDecisionEffect(st, d,
                           "multi-band: " + std::string(call) + " " + std::to_string(total) +
                               " -> " + std::to_string(std::max(0LL, total - cut)) + " points");
        off += cut;
      }
    }
    return std::max(0LL, total - off);
  };
}

MultibandLists BuildMultibandLists(const WorkList& table, WindowPort& window,
                                   const MultibandDecider& decide) {
  const int count = table.Count();
  window.SetProgressMax(count < 2 ? 1 : count - 1);

  struct Entry {
    std::string line;
    bool romanian;
    int record;
  };
  std::vector<Entry> entries;
  entries.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    window.SetProgressPosition(i);
    const std::string_view callsign = WorkList::NameOf(table[i]);
    // The Romanian test reads the record's callsign, not the line: a total wider than its column
    // moves the callsign within the line.
    entries.push_back(
        {LineOf(callsign, WorkList::ValueOf(table[i]), decide), IsRomanianCall(callsign), i});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return CompareTextCI(a.line, b.line) < 0;
  });

  MultibandLists out;
  out.lines.Reserve(entries.size());
  for (const Entry& e : entries) out.lines.Add(e.line);
  // Ascending order read backwards: highest total first, equal totals by callsign descending.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (!IsMultibandCategory(it->line)) continue;
    MultibandStanding standing = StandingOf(table[it->record]);
    out.world.Add(it->line);
    if (it->romanian) {
      out.romanian.Add(it->line);
      out.romanianStations.push_back(standing);
    }
    out.worldStations.push_back(std::move(standing));
  }
  return out;
}

}  // namespace corvane
