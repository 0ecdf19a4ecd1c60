// A band once judged: its QSO records, what the pass made of each, the two report lists with where
// each station's part of them begins, the band's ranking lines with their stations, and its
// analysis.
//
// Lifetime: JudgeBand returns it whole, and it owns the band's records from then on (the program
// state no longer holds them). The band's outputs borrow it read-only and are done before it goes;
// the one list handed over to be emptied while its report is written (the confirmed QSOs) is moved
// out of it, once nothing else reads it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crosscheck/band_analysis.h"
#include "state/worklist.h"

namespace corvane {

struct ProgramState;

// What the band's outputs ask the pass to note beside its lists.
struct JudgeNotes {
  bool outcomes = false;  // each QSO record's outcome: some bytes per record
  // Also the matched line of each record with entries in the error report, the counted twin of
  // each double and the nearest line of each QSO not found (the load then keeps each record's line
  // number): 16 bytes more per record.
  bool matches = false;
};

// Where a run of one station's records opens its part of a report list: its framing lines (the
// blank line, then the callsign or the header line) start at `first`, and the part runs to the
// next part's first line or to the end of the list.
struct ListPart {
  std::string call;
  int first = 0;
};

// What the pass made of one QSO record.
struct QsoOutcome {
  enum Flag : uint8_t {
    kJudged = 1,  // without it the record belongs to no station and was passed by
    kCounted = 2,
    kDouble = 4,
    kPartial = 8,
    kNotFound = 16,
    kNoLog = 32,
  };
  uint32_t firstError = 0;  // its entries in the error list: [firstError, firstError + errorCount)
  uint32_t errorCount = 0;
  int32_t distance = 0;  // km, when counted
  uint8_t flags = 0;

  bool Has(uint8_t flag) const { return (flags & flag) != 0; }
};

// For the analysis, the line of the worked log a QSO record was matched with: its first full
// match, else the partial candidate reported.
struct MatchedLine {
  static constexpr uint64_t kNoLine = std::numeric_limits<uint64_t>::max();
  static constexpr int32_t kNoMinutes = std::numeric_limits<int32_t>::min();

  uint64_t line = kNoLine;       // where the line's record starts in the QSO list's text
  int32_t minutes = kNoMinutes;  // the record's moment minus the line's, when both read as such
  uint8_t mismatches = 0;  // the partial candidate's failed checks (1 << Mismatch, confirmation.h)
};

// For the account of a lost QSO: what a record's line of the other log was, where the pass has no
// matched line for it. Few records have one, so they are kept apart, by record.
struct OtherLine {
  uint32_t record = 0;  // position in the QSO list
  // A double: the record of the same pair that was counted. Not found: the line of the worked log
  // naming the station that is nearest in time, within 30 minutes (its position in the QSO list).
  uint32_t other = 0;
  int32_t minutes = MatchedLine::kNoMinutes;  // not found: the record's time minus the line's
};

// One line of the band result list and the station it ranks.
struct RankedStation {
  std::string call;
  std::string line;
  std::string label;     // "SOSB", "MOSB" or "CL"
  long long points = 0;  // after the check-log and minimum-YO rules
  long long qsoLines = 0, confirmed = 0, romanian = 0;
};

// The two lists a pass builds, each kept as the text its report prints, and what goes with them.
struct JudgedBand {
  // The band's QSO records and, when the matches were noted, the line of its file each came from.
  RecordList qsos;
  std::vector<uint32_t> lineNumbers;
  RecordList confirmed;
  RecordList errors;
  std::vector<ListPart> confirmedParts, errorParts;
  // One per record when the outputs or the analysis ask for them; empty otherwise.
  std::vector<QsoOutcome> outcomes;
  // One per record while the analysis reads them (during the pass); empty afterwards.
  std::vector<MatchedLine> matched;
  // When the matches are noted: those of the records with entries in the error report, by record
  // (the account of a lost QSO reads no other).
  std::vector<std::pair<uint32_t, MatchedLine>> errorMatched;
  bool matchesNoted = false;  // one of the two holds the records' matched lines
  // With the matched lines, in record order: the counted twin of each double, and the nearest line
  // naming the station in the worked log of a QSO not found there (when one lies within 30
  // minutes).
  std::vector<OtherLine> doubles, nearest;
  // The band's ranking lines, best first, as the band result list receives them.
  std::vector<RankedStation> ranked;
  // The band's analysis, when the settings ask for one.
  std::optional<BandAnalysis> analysis;
};

// The matched line of a record with entries in the error report (or of any record, when the
// analysis asked for every one); null when none was noted.
inline const MatchedLine* MatchedOf(const JudgedBand& lists, uint32_t record) {
  if (!lists.matched.empty())
    return record < lists.matched.size() ? &lists.matched[record] : nullptr;
  const auto it = std::lower_bound(
      lists.errorMatched.begin(), lists.errorMatched.end(), record,
      [](const std::pair<uint32_t, MatchedLine>& e, uint32_t r) { return e.first < r; });
  return it != lists.errorMatched.end() && it->first == record ? &it->second : nullptr;
}

}  // namespace corvane
