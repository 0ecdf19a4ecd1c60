// The analysis's probable busted calls and station findings measured against what the generator
// wrote down.
#pragma once

#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "bench/gen/gen.h"
#include "crosscheck/analysis.h"
#include "crosscheck/band_analysis.h"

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

// A station of the station truth file: a fault of its own log (kind as FindingKindText), or one
// that must not be taken for a fault ("moved", "portable_twin").
struct StationFault {
  std::string kind, callsign, file, suggested;
  int partners = 0;  // distinct senders whose logs hold a QSO with it
};

// The stations of a station truth file. Throws std::runtime_error when it cannot be read.
std::vector<StationFault> ReadStationTruth(const std::string& path);

// Per finding kind, indexed by FindingKind.
struct StationTruthScore {
  static constexpr size_t kKinds = std::size(kFindingKinds);
  // Stations with the fault and at least 3 partners: fewer cannot outvote the log.
  std::array<int, kKinds> stations{};
  std::array<int, kKinds> given{};     // findings of the kind
  std::array<int, kKinds> right{};     // of them, naming a station with that fault
  std::array<int, kKinds> recalled{};  // of the stations counted, those found right

  double Precision(FindingKind k) const;
  double Recall(FindingKind k) const;
};

// A finding is right when the truth holds its callsign with its kind; a moved station or a
// portable twin named is wrong, and so is a second finding of one station and kind.
StationTruthScore ScoreStationFindings(const BandAnalysis& analysis,
                                       const std::vector<StationFault>& truth);

}  // namespace corvane::gen
