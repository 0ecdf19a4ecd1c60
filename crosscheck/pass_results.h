// What a cross-check pass hands on besides the working lists: the two report lists with where each
// station's part of them begins, each QSO record's outcome when it is asked for, and the band's
// ranking lines with the station each belongs to.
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

// One line of the band result list and the station it ranks, its columns as texts.
struct RankedStation {
  std::string call;
  std::string line;
  std::string label;   // "SOSB", "MOSB" or "CL"
  std::string points;  // after the check-log and minimum-YO rules
  std::string qsoLines, confirmed, romanian;
};

// The two lists a pass builds, each kept as the text its report prints, and what goes with them.
struct CheckLists {
  RecordList confirmed;
  RecordList errors;
  std::vector<ListPart> confirmedParts, errorParts;
  // One per QsoList record when the observer or the analysis asks for them; empty otherwise.
  std::vector<QsoOutcome> outcomes;
  // One per QsoList record when the analysis asks for them; empty otherwise.
  std::vector<MatchedLine> matched;
  // When only the observer asks for them: those of the records with entries in the error report,
  // by record (the account of a lost QSO reads no other).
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
inline const MatchedLine* MatchedOf(const CheckLists& lists, uint32_t record) {
  if (!lists.matched.empty())
    return record < lists.matched.size() ? &lists.matched[record] : nullptr;
  const auto it = std::lower_bound(
      lists.errorMatched.begin(), lists.errorMatched.end(), record,
      [](const std::pair<uint32_t, MatchedLine>& e, uint32_t r) { return e.first < r; });
  return it != lists.errorMatched.end() && it->first == record ? &it->second : nullptr;
}

// Told once per cross-check pass while everything the pass made is whole: after the station
// summary, before the QSO lists are released and before the check reports are written (which
// release the report lists). The place for whatever else needs a band's lists.
class PassObserver {
 public:
  virtual ~PassObserver() = default;
  // Whether the pass should note each QSO record's outcome: some bytes per record.
  virtual bool WantsOutcomes() const = 0;
  // Whether it should also note each record's matched line, the counted twin of a double and the
  // nearest line of a QSO not found: 16 bytes more per record.
  virtual bool WantsMatches() const { return false; }
  // Told as soon as the records' outcomes, the report lists and the station summary are whole,
  // before the analysis: work on them may start here, beside the rest of the pass, as long as it
  // only reads them (and the program state) and is over when ListsReady or Abandon returns.
  virtual void OutcomesReady(const ProgramState& st, const CheckLists& lists) {
    (void)st;
    (void)lists;
  }
  // QsoList still holds the band's records, StationTable its stations.
  virtual void ListsReady(ProgramState& st, const CheckLists& lists) = 0;
  // Whether work ListsReady started may go on after it returns, beside the check reports: it may
  // then read the band's records (QsoList, QsoLineNumbers), the error report and the lists the
  // pass made until Wait returns; the confirmation report is all it must not read.
  virtual bool ReadsOn() const { return false; }
  // Returns once that work is over; throws what it failed with.
  virtual void Wait(ProgramState& st) { (void)st; }
  // The pass failed after OutcomesReady and before Wait returned: whatever was started must end
  // before this returns, the lists are about to go.
  virtual void Abandon() noexcept {}
};

}  // namespace corvane
