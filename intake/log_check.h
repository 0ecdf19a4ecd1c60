// A log checked as it arrives: what the adjudication will read from it, and what in its own lines
// keeps a QSO from being confirmed or costs points.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
};

struct LogCheck {
  std::string path;
  std::string error;  // the file could not be read: why
  std::string callsign, locator, section;
  bool hasLocator = false, hasSection = false;
  char category = '1';
  std::optional<std::string> pband;
  int bandItem = kNoItem;
  int qsoLines = 0;
  std::vector<Finding> findings;  // by line
};

// The checks that no line of the other log can pass, for one QSO record (the cross-check's rule,
// handed in from above): the error report's texts, and the same named with hints.
struct RecordVerdict {
  std::string errorReport;  // "" when the record can be confirmed
  std::string explanation;
};
using RecordJudge = std::function<RecordVerdict(const QsoRecord&)>;

// Reads the log with the load's own reader.
LogCheck CheckLogFile(const std::string& path, const RecordJudge& judge);

size_t CountOf(const LogCheck& c, Severity s);
// "SOSB", "check log", ... for a category code.
const char* CategoryName(char code);

}  // namespace corvane
