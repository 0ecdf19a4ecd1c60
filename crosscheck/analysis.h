// The adjudicator's analysis of a band: the QSOs the rules do not count, and what most likely
// explains them (a busted callsign, a log's clock), found in the lists the pass already holds. It
// informs the adjudicator and the entrants and never changes a score.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "crosscheck/band_analysis.h"
#include "crosscheck/judged_band.h"
#include "state/state.h"

namespace corvane {

// Reads the band's QSO records beside what the pass made of them (its outcomes, one per record,
// and the station parts of its error list); call it before the QSO lists are released.
BandAnalysis AnalyzeBand(const ProgramState& st, const JudgedBand& lists);

// The analysis as lines of text (the logs' bytes as they are).
std::vector<std::string> AnalysisLines(const BandAnalysis& analysis);

// Each station's part of the analysis, as lines for the end of its own report (the logs' bytes
// as they are): its probable busted calls, the QSOs others probably logged under a busted form of
// its call, its uniques and its clock.
class StationAnalysis {
 public:
  explicit StationAnalysis(const BandAnalysis& analysis);
  // A blank line, a header, then the station's items, or a line saying there are none. Of its
  // busted calls, calls busted by others and uniques (one a QSO at most) it gives the first
  // `maxItems`, then a line saying how many more the band's analysis file holds.
  std::vector<std::string> Lines(const std::string& call, size_t maxItems = SIZE_MAX) const;

 private:
  struct Items {
    std::vector<size_t> findings, busted, bustedByOthers, uniques;
    const ClockOffset* clock = nullptr;
  };
  const BandAnalysis& analysis_;
  std::unordered_map<std::string, Items> byCall_;
};

// One edit apart: a character changed, added or dropped, or two neighbours swapped.
bool OneEditApart(std::string_view a, std::string_view b);
// One is the other with "/P" added.
bool PortableTwins(std::string_view a, std::string_view b);

}  // namespace corvane
