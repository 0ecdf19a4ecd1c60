// A QSO not counted, as the entrant's report tells it: why, the line of the other log that shows
// it, and each item the two sides logged differently. Values, in UTF-8; nothing points into the
// band, so that a report made at the end of a run can still tell it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The reason a report groups a QSO under, in the order the groups come.
enum class LostReason : uint8_t {
  NotInLog,  // the other station sent a log without it
  BustedCall,
  Locator,
  Report,
  Serial,
  Mode,
  Time,
  Double,
  NoLog,   // the other station sent no log, and others worked it
  Unique,  // the other station sent no log, and no other log has it
};
inline constexpr int kLostReasonCount = 10;

// An item of a QSO line that the two sides may log differently.
enum class QsoItem : uint8_t {
  Time,
  Mode,
  ReportSent,      // yours, against what the other logged as received
  ReportReceived,  // yours, against what the other logged as sent
  SerialSent,
  SerialReceived,
  LocatorSent,  // your own locator, against what the other logged for you
  LocatorReceived,
};

struct ItemDifference {
  QsoItem item;
  std::string mine, theirs;  // as each log gives it
};

// A line of the other log: its callsign, file and line number, and its text as it stands.
struct QuotedLine {
  std::string call, file;
  uint32_t line = 0;
  std::string text;
};

struct LostQso {
  LostReason reason = LostReason::NotInLog;
  std::string date, time, call;  // as this station logged them
  std::string remark;            // the check report's remark, verbatim
  // The other log's line that shows this QSO best: the one the cross-check matched, or, for a QSO
  // not found there, its line naming this station nearest in time (60 minutes at most, the date
  // written in six or eight digits); none when no line of its log names the station.
  std::optional<QuotedLine> other;
  std::optional<int> minutesApart;  // this line's moment minus the other's, when both read
  std::vector<ItemDifference> differences;
  int othersWorked = 0;  // NoLog: how many other logs worked the station
  // A copying error of this station that also cost the other station its QSO: its line.
  std::optional<QuotedLine> costOther;
};

// The QSOs of one station in one band not counted: an item for each entry of the error report
// about the first `cap` QSOs with entries, and how many QSOs were not counted in all.
struct LostQsos {
  std::vector<LostQso> shown;
  size_t all = 0;
};

}  // namespace corvane
