#include "intake/log_check.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "intake/edi_reader.h"
#include "intake/pband.h"
#include "platform/cp1253.h"
#include "platform/fs.h"
#include "rules/text.h"
#include "rules/validators.h"

namespace corvane {

namespace {

constexpr size_t kKeyLength = 6;     // "PCALL=" and its kin
constexpr size_t kValueLength = 20;  // what the load keeps of a key's value

// Told every line of one log; gathers what the adjudication will read and the findings.
class Checker : public LineWatcher {
 public:
  Checker(LogCheck& c, const RecordJudge& judge) : c_(c), judge_(judge) {}

  void Seen(const LineSeen& l) override {
    switch (l.kind) {
      case LineKind::Callsign:
        KeyLine(l, ";=");
        if (l.value.empty()) break;
        if (!c_.callsign.empty() && l.value != c_.callsign)
          Add(l.number, Severity::Warning, "callsign_changes",
              "a second callsign " + QuotedLogValue(l.value) + " after " +
                  QuotedLogValue(c_.callsign) + ": the QSO lines from here on are judged for it");
        c_.callsign = l.value;
        break;
      case LineKind::Locator:
        KeyLine(l, ";");
        c_.locator = l.value;
        c_.hasLocator = true;
        locatorLine_ = l.number;
        break;
      case LineKind::Section:
        KeyLine(l, ";");
        c_.section = l.value;
        c_.hasSection = true;
        c_.category = CategoryCode(l.value);
        break;
      case LineKind::Other:
        if (!c_.pband)
          if (const auto value = PbandValue(l.text)) {
            c_.pband = std::string(*value);
            pbandLine_ = l.number;
          }
        break;
      case LineKind::NotQso:
        Add(l.number, Severity::Problem, "not_a_qso_line",
            "starts like a QSO line but holds " + std::to_string(l.separators) +
                " \";\" of the 5 a QSO line needs: it is not read");
        break;
      case LineKind::Qso:
        Qso(l);
        break;
    }
  }

  // What only the whole log tells.
  void Finish(const LogReading& read) {
    if (read.calls.empty()) {
      // Not a log, or not one the load can read: what else its header lacks says nothing more.
      FileRecord f;
      f.fate = FileFate::NoCallsign;
      f.look = read.look;
      Add(0, Severity::Problem, "no_callsign", "not adjudicated: " + FateText(f));
    } else {
      Header();
    }
    std::stable_sort(c_.findings.begin(), c_.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
  }

 private:
  void Header() {
    if (!c_.hasLocator)
      Add(0, Severity::Problem, "no_locator",
          "no \"PWWLO=\" line: the own locator is empty, and a QSO is confirmed only where the "
          "other log holds no locator either (\"Qth mismatch\")");
    else if (!IsLocator6(c_.locator))
      Add(locatorLine_, Severity::Problem, "own_locator",
          "own locator " + QuotedLogValue(c_.locator) +
              " is not a six-character locator: a QSO is confirmed only where the other log holds "
              "this same text (\"Qth mismatch\")");
    if (!c_.hasSection)
      Add(0, Severity::Warning, "no_section", "no \"PSECT=\" line: the log is entered as SOSB");
    if (!c_.pband) {
      Add(0, Severity::Warning, "no_band", "no \"PBAND=\" line: the band folder is up to you");
    } else {
      c_.bandItem = BandItemOfPband(*c_.pband);
      if (c_.bandItem == kNoItem)
        Add(pbandLine_, Severity::Warning, "unknown_band",
            "\"PBAND=\" value " + QuotedLogValue(*c_.pband) + " names no band of the contest");
    }
    if (c_.qsoLines == 0) Add(0, Severity::Warning, "no_qso_lines", "no QSO lines");
  }

  void Add(int line, Severity severity, std::string kind, std::string text,
           std::string errorReport = {}) {
    c_.findings.push_back(
        {line, severity, std::move(kind), std::move(text), std::move(errorReport)});
  }

  // A key's value longer than the load keeps, or holding a byte that ends it early.
  void KeyLine(const LineSeen& l, std::string_view stops) {
    const std::string_view key = l.text.substr(0, kKeyLength);
    const std::string_view written = TrimView(l.text.substr(std::min(l.text.size(), kKeyLength)));
    if (UpperAscii(written) == l.value) return;
    const size_t stop = written.substr(0, kValueLength).find_first_of(stops);
    const bool stopped = stop != std::string_view::npos;
    // Nothing but the stop itself lost ("PCALL=YO2AAA;"): nothing to tell.
    if (stopped && written.size() <= kValueLength && TrimView(written.substr(stop + 1)).empty())
      return;
    // A section cut elsewhere may still give the same category.
    const bool harmless =
        l.kind == LineKind::Section && CategoryCode(UpperAscii(written)) == CategoryCode(l.value);
    Add(l.number, harmless ? Severity::Warning : Severity::Problem, "value_cut",
        "\"" + Cp1253ToUtf8(key) + "\" value " + QuotedLogValue(written) +
            (stopped ? " ends at its \"" + std::string(1, written[stop]) + "\""
                     : " is longer than 20 characters") +
            ": read as " + QuotedLogValue(l.value));
  }

  void Qso(const LineSeen& l) {
    ++c_.qsoLines;
    const QsoRecord r(l.value);
    const std::string worked = QuotedLogValue(r[kWorkedCall]);
    if (r[kOwnCall].empty())
      Add(l.number, Severity::Problem, "before_callsign",
          "QSO line before the \"PCALL=\" line: it belongs to no station and is not judged");

    RecordVerdict verdict = judge_(r);
    if (!verdict.errorReport.empty())
      Add(l.number, Severity::Problem, "never_confirmed",
          "QSO with " + worked + " can never be confirmed: " + verdict.explanation,
          std::move(verdict.errorReport));

    if (!IsLocator6(r[kRcvdLocator]))
      Add(l.number, Severity::Warning, "locator",
          (r[kRcvdLocator].empty()
               ? "no locator"
               : "locator " + QuotedLogValue(r[kRcvdLocator]) + " is not a six-character locator") +
              ": the QSO with " + worked + " scores as 1 km");
    const bool noSent = r[kSentNumber].empty(), noReceived = r[kRcvdNumber].empty();
    if (noSent || noReceived)
      Add(l.number, Severity::Warning, "empty_serial",
          std::string(noSent && noReceived ? "empty sent and received serial numbers"
                      : noSent             ? "empty sent serial number"
                                           : "empty received serial number") +
              " in the QSO with " + worked);
    const auto [first, added] = seen_.try_emplace(std::string(l.value), l.number);
    if (!added)
      Add(l.number, Severity::Warning, "duplicate_line",
          "the same QSO line as line " + std::to_string(first->second) + ": the QSO with " +
              worked + " counts once at most");
  }

  LogCheck& c_;
  const RecordJudge& judge_;
  int locatorLine_ = 0, pbandLine_ = 0;
  std::unordered_map<std::string, int> seen_;  // QSO records read, by the line of their first
};

}  // namespace

LogCheck CheckLogFile(const std::string& path, const RecordJudge& judge) {
  LogCheck c;
  c.path = path;
  RecordList records;
  Checker checker(c, judge);
  EdiReader reader(records, &checker);
  try {
    const ReadOutcome outcome = ReadFileChunks(path, [&](std::string_view bytes) {
      reader.Feed(bytes);
      records.Clear();  // the checker has seen every record when its line was read
    });
    if (outcome == ReadOutcome::Gone) c.error = "no file \"" + path + "\"";
    if (outcome == ReadOutcome::NotAFile) c.error = "\"" + path + "\" is not a file";
  } catch (const std::exception& e) {
    c.error = e.what();
  }
  if (c.error.empty()) checker.Finish(reader.Finish());
  return c;
}

size_t CountOf(const LogCheck& c, Severity s) {
  return static_cast<size_t>(std::count_if(c.findings.begin(), c.findings.end(),
                                           [s](const Finding& f) { return f.severity == s; }));
}

const char* CategoryName(char code) {
  switch (code) {
    case '0':
      return "check log";
    case '2':
      return "SOMB";
    case '3':
      return "MOSB";
    case '4':
      return "MOMB";
    default:
      return "SOSB";
  }
}

}  // namespace corvane
