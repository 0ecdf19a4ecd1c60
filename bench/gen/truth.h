// The analysis's probable busted calls measured against the ones the generator wrote down.
#pragma once

#include <array>
#include <vector>

#include "bench/gen/gen.h"
#include "crosscheck/analysis.h"

namespace corvane::gen {

struct TruthScore {
  int busts = 0;  // written down by the generator
  // Per confidence (high, medium, low): probable calls given, and those that name the station
  // the generator had the logger work.
  std::array<int, 3> found{}, correct{};

  // Of the probable calls of this confidence, the share that is right.
  double Precision(Confidence c) const;
  // Of the busted calls, the share found right with this confidence.
  double Recall(Confidence c) const;
};

TruthScore ScoreAgainstTruth(const BandAnalysis& analysis, const std::vector<Bust>& truth);

}  // namespace corvane::gen
