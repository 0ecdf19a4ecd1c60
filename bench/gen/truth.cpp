/*
 * Scores an analysis by looking up its results in the generator's truth, keyed by the fields that
 * identify a busted call or a faulty station. Both scorers only gather counts; the Precision and
 * Recall methods divide them afterwards, so counts of several bands can be added first. A share
 * with nothing to divide by is 1.0.
 */
#include "bench/gen/truth.h"

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

namespace corvane::gen {

namespace {

// The values must stay within 0 to 2, since found and correct have three slots.
size_t Index(Confidence c) {
  return static_cast<size_t>(c);
}

}  // namespace

double TruthScore::Precision(Confidence c) const {
  return found[Index(c)] == 0 ? 1.0 : static_cast<double>(correct[Index(c)]) / found[Index(c)];
}

// Divides by the busts of all confidences, so the three recalls add up to the overall one: 6 right
// high and 2 right medium of 10 busts give 0.6 and 0.2.
double TruthScore::Recall(Confidence c) const {
  return busts == 0 ? 1.0 : static_cast<double>(correct[Index(c)]) / busts;
}

TruthScore ScoreAgainstTruth(const BandAnalysis& analysis, const std::vector<Bust>& truth) {
  using Key = std::tuple<std::string, std::string, std::string, std::string>;
  // A multimap, because one logger can log the same wrong call twice in a minute while working
  // different stations.
  std::multimap<Key, std::string> trueCall;
  for (const Bust& b : truth) trueCall.emplace(Key{b.logger, b.date, b.time, b.logged}, b.truth);
  TruthScore score;
  score.busts = static_cast<int>(truth.size());
  for (const BustedCall& b : analysis.busted) {
    const size_t c = Index(b.confidence);
    ++score.found[c];
    const auto [from, to] = trueCall.equal_range(Key{b.logger, b.date, b.time, b.loggedCall});
    // Only the first candidate is judged, so the list must not be empty; the break counts the call
    // once even if several rows match.
    for (auto it = from; it != to; ++it)
      if (it->second == b.candidates.front().call) {
        ++score.correct[c];
        break;
      }
  }
  return score;
}

std::vector<StationFault> ReadStationTruth(const std::string& path) {
  std::vector<StationFault> out;
  // Digits only, so that stoi below meets no sign or empty text: "12" fits, "-1" does not.
  const auto fits = [](const std::vector<std::string>& f) {
    return f.size() == 5 && !f[4].empty() &&
           f[4].find_first_not_of("0123456789") == std::string::npos;
  };
  for (const auto& f : ReadTruthRows(path, "station truth", fits))
    out.push_back({f[0], f[1], f[2], f[3], std::stoi(f[4])});
  return out;
}

double StationTruthScore::Precision(FindingKind k) const {
  const auto i = static_cast<size_t>(k);
  return given[i] == 0 ? 1.0 : static_cast<double>(right[i]) / given[i];
}

double StationTruthScore::Recall(FindingKind k) const {
  const auto i = static_cast<size_t>(k);
  return stations[i] == 0 ? 1.0 : static_cast<double>(recalled[i]) / stations[i];
}

StationTruthScore ScoreStationFindings(const BandAnalysis& analysis,
                                       const std::vector<StationFault>& truth) {
  // Kind and callsign -> partners.
  std::map<std::pair<std::string, std::string>, int> faulty;
  StationTruthScore score;
  for (const StationFault& t : truth) {
    faulty[{t.kind, t.callsign}] = t.partners;
    for (const FindingKind k : kFindingKinds)
      if (t.kind == FindingKindText(k) && t.partners >= 3) ++score.stations[static_cast<size_t>(k)];
  }
  std::set<std::pair<std::string, std::string>> found;
  for (const StationFinding& f : analysis.stationFindings) {
    const auto i = static_cast<size_t>(f.kind);
    ++score.given[i];
    const std::pair<std::string, std::string> key{FindingKindText(f.kind), f.callsign};
    const auto t = faulty.find(key);
    // The insert comes second, so only keys in the truth are remembered. A repeat stays in given
    // and thus lowers precision.
    if (t == faulty.end() || !found.insert(key).second) continue;
    ++score.right[i];
    // The same threshold as for stations: a fault with 2 partners can be right but never raises
    // recall.
    if (t->second >= 3) ++score.recalled[i];
  }
  return score;
}

}  // namespace corvane::gen
