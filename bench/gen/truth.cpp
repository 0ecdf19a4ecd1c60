#include "bench/gen/truth.h"

#include <map>
#include <string>
#include <tuple>

namespace corvane::gen {

namespace {

size_t Index(Confidence c) {
  return static_cast<size_t>(c);
}

}  // namespace

double TruthScore::Precision(Confidence c) const {
  return found[Index(c)] == 0 ? 1.0 : static_cast<double>(correct[Index(c)]) / found[Index(c)];
}

double TruthScore::Recall(Confidence c) const {
  return busts == 0 ? 1.0 : static_cast<double>(correct[Index(c)]) / busts;
}

TruthScore ScoreAgainstTruth(const BandAnalysis& analysis, const std::vector<Bust>& truth) {
  using Key = std::tuple<std::string, std::string, std::string, std::string>;
  std::multimap<Key, std::string> trueCall;
  for (const Bust& b : truth) trueCall.emplace(Key{b.logger, b.date, b.time, b.logged}, b.truth);
  TruthScore score;
  score.busts = static_cast<int>(truth.size());
  for (const BustedCall& b : analysis.busted) {
    const size_t c = Index(b.confidence);
    ++score.found[c];
    const auto [from, to] = trueCall.equal_range(Key{b.logger, b.date, b.time, b.loggedCall});
    for (auto it = from; it != to; ++it)
      if (it->second == b.candidates.front().call) {
        ++score.correct[c];
        break;
      }
  }
  return score;
}

}  // namespace corvane::gen
