// The account of each log of a band: where its points went. Made from the pass's outcomes and
// matched lines, for the station reports, the data files and the analysis; the score stands.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "crosscheck/band_analysis.h"
#include "crosscheck/confirmation.h"
#include "crosscheck/judged_band.h"
#include "state/state.h"

namespace corvane {

// Why a station with confirmed QSOs stands at 0 points in its band.
enum class ZeroReason { None, CheckLog, MinimumYo };

struct StationAccount {
  std::string call{};
  int qsos = 0;       // its QSO records (lines of its log or logs)
  int confirmed = 0;  // records counted
  // Records not counted, by what the error report says of them; a near match failing two checks
  // is in both of its checks, and once in partial.
  int noLog = 0, notFound = 0, doubles = 0, partial = 0;
  std::array<int, kMismatchCount> byCheck{};
  int checkable = 0;  // records whose worked station sent a log
  int lostCheckable = 0;
  int64_t claimedPoints = 0;  // its lines' points fields, a field that is no number as 0
  int firstBadClaim = -1;     // the first record whose points field is no number, or -1
  int badClaims = 0;
  std::string claimedScore{};  // the "CTOSC=" value of its (first) log, as written
  int64_t rawPoints = 0;       // distance times multiplier over the counted QSOs
  // Its band ranking line's points, after the check-log and YO rules; none when it has no line.
  std::optional<long long> rankedPoints{};
  int romanian = 0;  // confirmed QSOs with Romanian stations
  ZeroReason zero = ZeroReason::None;
  int costOthers = 0;  // QSOs of other stations that its own copying errors cost them
};

// The texts it keys by are views into the band's QSO records: a BandAccount is valid while its
// judged band is.
struct BandAccount {
  std::vector<StationAccount> stations;  // in the order their records come
  std::unordered_map<std::string_view, size_t> byCall;
  BandSummary summary;
  // By record, for the records with entries in the error report: the record of the worked log
  // that the cross-check matched it with, and the record whose QSO its own copying error (a check
  // without "(other ham)") also cost the worked station. Sorted by record.
  std::vector<std::pair<int32_t, int32_t>> matchedRecord, costTo;
  // Per worked call that sent no log: how many logs of the band worked it.
  std::unordered_map<std::string_view, int> noLogWorkedBy;
  int minimumYo = 0;  // the rule's minimum, 0 when it is off

  const StationAccount* Of(std::string_view call) const {
    const auto it = byCall.find(call);
    return it == byCall.end() ? nullptr : &stations[it->second];
  }
  // The value for a record in one of the sorted lists above, or -1.
  static int32_t Find(const std::vector<std::pair<int32_t, int32_t>>& list, int32_t record);
};

// Needs the records' outcomes and matched lines.
BandAccount AccountOf(const ProgramState& st, const JudgedBand& lists);
// The band's summary alone (the records' outcomes are enough); with `noLogWorkedBy`, also how many
// logs worked each call that sent no log (views into QsoList).
BandSummary SummaryOf(const JudgedBand& lists,
                      std::unordered_map<std::string_view, int>* noLogWorkedBy = nullptr);

// The position in the QSO list of the record whose text starts at an offset.
int RecordAtOffset(const RecordList& qsos, uint64_t offset);

// The check whose twin the other side's error report gives: " Serial mismatch," here is
// " Serial mismatch (other ham)," there. -1 for the checks both sides share (date/time, mode).
int TwinCheck(int check);

}  // namespace corvane
