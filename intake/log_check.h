// A log checked as it arrives: what the adjudication will read from it, and what in its own lines
// keeps a QSO from being confirmed or costs points.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "state/qso_fields.h"
#include "state/state.h"

namespace corvane {

enum class Severity { Problem, Warning };

struct Finding {
  int line = 0;  // 0: the whole log
  Severity severity = Severity::Problem;
  std::string kind;         // a name for scripts: "never_confirmed", "locator", ...
  std::string text;         // UTF-8
  std::string errorReport;  // never_confirmed: the error report's texts, as it prints them
  // Not a finding of its own: the count of further findings of this kind and severity, left
  // untold after the last one told (at `line`).
  long long more = 0;
};

// Of one kind and severity in one log, only this many findings are told; the rest are counted.
inline constexpr long long kFindingsShownPerKind = 100;

struct LogCheck {
  std::string path;
  std::string error;  // the file could not be read (or only in part): why
  std::string callsign, locator, section;
  bool hasLocator = false, hasSection = false;
  char category = '1';
  std::optional<std::string> pband;
  int bandItem = kNoItem;
  int qsoLines = 0;
  long long problems = 0, warnings = 0;  // every finding, told or not
  // The character set of the log's texts, as its header shows it (or as forced).
  LogCharset charset = LogCharset::Auto;
};

// The checks that no line of the other log can pass, for one QSO record (the cross-check's rule,
// handed in from above): the error report's texts, and the same named with hints.
struct RecordVerdict {
  std::string errorReport;  // "" when the record can be confirmed
  std::string explanation;
};
using RecordJudge = std::function<RecordVerdict(const QsoRecord&)>;

// Reads the log with the load's own reader, telling each finding as it is found: those of single
// lines in the order of the lines, then those of the whole log, then, for each kind cut short, how
// many more there were. Holds no finding; for the check for repeated QSO lines, one fixed-size
// hash per distinct QSO line.
// `contestDay` (YYMMDD of --date, or empty) is checked against the log's "TDATE=" line.
LogCheck CheckLogFile(const std::string& path, const RecordJudge& judge,
                      const std::string& contestDay,
                      const std::function<void(const Finding&)>& onFinding,
                      LogCharset charset = LogCharset::Auto);

// "SOSB", "check log", ... for a category code.
const char* CategoryName(char code);

}  // namespace corvane
