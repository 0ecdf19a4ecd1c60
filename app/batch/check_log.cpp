#include "app/batch/check_log.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/batch/options.h"
#include "crosscheck/confirmation.h"
#include "crosscheck/qso_fields.h"
#include "intake/edi_reader.h"
#include "intake/pband.h"
#include "platform/cp1253.h"
#include "platform/fs.h"
#include "rules/text.h"
#include "rules/validators.h"
#include "state/state.h"

namespace corvane::batch {

namespace {

constexpr size_t kKeyLength = 6;     // "PCALL=" and its kin
constexpr size_t kValueLength = 20;  // what the load keeps of a key's value
constexpr size_t kShownLength = 60;  // of a value quoted in a finding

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
  std::vector<Finding> findings;
};

// A value from a log, quoted in a finding: 8-bit text made UTF-8 as the text twins make it, and
// kept short (a line can be megabytes long).
std::string Quoted(std::string_view value) {
  std::string text = Cp1253ToUtf8(value.substr(0, kShownLength));
  if (value.size() > kShownLength) text += "...";
  return "\"" + text + "\"";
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

// The contest days as the state gives them for a picked date: YYMMDD of both days.
struct ContestDays {
  std::string first, second;
};

std::optional<std::chrono::sys_days> DayOf(std::string_view yymmdd) {
  if (yymmdd.size() != 6 || !IsAllDigits(yymmdd)) return std::nullopt;
  const auto number = [&](size_t at) { return static_cast<int>(ToNumber(yymmdd.substr(at, 2))); };
  const std::chrono::year_month_day d{std::chrono::year{2000 + number(0)},
                                      std::chrono::month{static_cast<unsigned>(number(2))},
                                      std::chrono::day{static_cast<unsigned>(number(4))}};
  if (!d.ok()) return std::nullopt;
  return std::chrono::sys_days{d};
}

ContestDays DaysFrom(std::chrono::sys_days first) {
  const auto yymmdd = [](std::chrono::sys_days day) {
    const std::chrono::year_month_day d{day};
    RunSettings s;
    return ApplyContestDate(s, {static_cast<int>(d.year()), static_cast<int>(unsigned(d.month())),
                                static_cast<int>(unsigned(d.day()))});
  };
  return {yymmdd(first), yymmdd(first + std::chrono::days{1})};
}

// The texts the error report gives a record against a partner that logged the QSO exactly: what
// no line of the other log can ever make right.
std::string Unconfirmable(const QsoRecord& r, const ContestDays& days) {
  const std::string partner = PartnerRecord(r);
  std::string text;
  ConfirmationScore(r, QsoRecord(partner), days.first, days.second, text);
  return text;
}

// The same without a contest date: a date and time pass when some contest could hold them, its
// first day or its second day being the record's date. A date that is no calendar day cannot be a
// contest day; ";" can never be a field, so the check fails with its own text.
std::string UnconfirmableAnyContest(const QsoRecord& r) {
  const auto day = DayOf(r[kDate]);
  if (!day) return Unconfirmable(r, {";", ";"});
  std::string best;
  for (const std::chrono::sys_days first : {*day, *day - std::chrono::days{1}}) {
    std::string text = Unconfirmable(r, DaysFrom(first));
    if (first == *day || text.size() < best.size()) best = std::move(text);
  }
  return best;
}

// An error report's text without its blank and comma: " Mode mismatch," -> "Mode mismatch".
std::string_view NameOf(std::string_view reportText) {
  reportText = TrimView(reportText);
  if (!reportText.empty() && reportText.back() == ',') reportText.remove_suffix(1);
  return reportText;
}

std::string ModeHint(const QsoRecord& r) {
  const std::string_view mode = r[kMode];
  if (mode != "1" && mode != "2" && mode != "6")
    return mode.empty() ? "no mode" : "mode " + Quoted(mode) + " is not 1 (SSB), 2 (CW) or 6 (FM)";
  const size_t need = mode == "2" ? 3 : 2;
  std::string wrong;
  for (const auto& [what, report] : {std::pair{"sent", r[kSentRst]}, {"received", r[kRcvdRst]}})
    if (report.size() != need)
      wrong += std::string(wrong.empty() ? "" : ", ") + what + " " + Quoted(report);
  return "mode " + std::string(mode) +
         (mode == "2"   ? " (CW)"
          : mode == "1" ? " (SSB)"
                        : " (FM)") +
         " needs reports of " + std::to_string(need) + " characters: " + wrong;
}

// Told every line of one log; gathers what the adjudication will read and the findings.
class Checker : public LineWatcher {
 public:
  Checker(LogCheck& c, const std::optional<ContestDays>& contest) : c_(c), contest_(contest) {}

  void Seen(const LineSeen& l) override {
    switch (l.kind) {
      case LineKind::Callsign:
        KeyLine(l, ";=");
        if (l.value.empty()) break;
        if (!c_.callsign.empty() && l.value != c_.callsign)
          Add(l.number, Severity::Warning, "callsign_changes",
              "a second callsign " + Quoted(l.value) + " after " + Quoted(c_.callsign) +
                  ": the QSO lines from here on are judged for it");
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
          "own locator " + Quoted(c_.locator) +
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
            "\"PBAND=\" value " + Quoted(*c_.pband) + " names no band of the contest");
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
        "\"" + Cp1253ToUtf8(key) + "\" value " + Quoted(written) +
            (stopped ? " ends at its \"" + std::string(1, written[stop]) + "\""
                     : " is longer than 20 characters") +
            ": read as " + Quoted(l.value));
  }

  void Qso(const LineSeen& l) {
    ++c_.qsoLines;
    const QsoRecord r(l.value);
    const std::string worked = Quoted(r[kWorkedCall]);
    if (r[kOwnCall].empty())
      Add(l.number, Severity::Problem, "before_callsign",
          "QSO line before the \"PCALL=\" line: it belongs to no station and is not judged");

    const std::string report = contest_ ? Unconfirmable(r, *contest_) : UnconfirmableAnyContest(r);
    if (!report.empty()) {
      std::string text = "QSO with " + worked + " can never be confirmed:";
      for (const std::string& part : Explode(",", report)) {
        const std::string_view name = TrimView(part);
        if (name.empty()) continue;
        text += std::string(text.back() == ':' ? " " : "; ") + std::string(name);
        if (name == NameOf(kDateTimeError))
          text += " (" + DateTimeHint(r) + ")";
        else if (name == NameOf(kModeMismatch))
          text += " (" + ModeHint(r) + ")";
      }
      Add(l.number, Severity::Problem, "never_confirmed", text, report);
    }

    if (!IsLocator6(r[kRcvdLocator]))
      Add(l.number, Severity::Warning, "locator",
          (r[kRcvdLocator].empty()
               ? "no locator"
               : "locator " + Quoted(r[kRcvdLocator]) + " is not a six-character locator") +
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

  std::string DateTimeHint(const QsoRecord& r) const {
    if (contest_ && UnconfirmableAnyContest(r).find(kDateTimeError) == std::string::npos)
      return "outside the contest, " + contest_->first + " 14:00 to " + contest_->second + " 13:59";
    return "date " + Quoted(r[kDate]) + " or time " + Quoted(r[kTime]) + " malformed";
  }

  LogCheck& c_;
  const std::optional<ContestDays>& contest_;
  int locatorLine_ = 0, pbandLine_ = 0;
  std::unordered_map<std::string, int> seen_;  // QSO records read, by the line of their first
};

LogCheck CheckLog(const std::string& path, const std::optional<ContestDays>& contest) {
  LogCheck c;
  c.path = path;
  RecordList records;
  Checker checker(c, contest);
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

std::string Plural(size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// "path: what", "path:line: what", compiler style, so that editors can jump to the line.
void PrintText(const LogCheck& c, std::FILE* out) {
  const std::string path = EscapeControls(c.path);
  std::string band = "band unknown";
  if (c.bandItem != kNoItem)
    band = "band " + std::string(BandTable()[static_cast<size_t>(c.bandItem)].label) + " MHz (" +
           Quoted(*c.pband) + ")";
  const std::string summary =
      (c.callsign.empty() ? "no callsign" : "callsign " + Quoted(c.callsign)) + ", " +
      (c.hasLocator ? "locator " + Quoted(c.locator) : "no locator") + ", " +
      (c.hasSection ? "section " + Quoted(c.section) : "no section") + " (" +
      CategoryName(c.category) + "), " + band + ", " +
      Plural(static_cast<size_t>(c.qsoLines), "QSO line");
  std::fprintf(out, "%s: %s\n", path.c_str(), EscapeControls(summary).c_str());
  for (const Finding& f : c.findings) {
    const std::string where = f.line > 0 ? path + ":" + std::to_string(f.line) : path;
    std::fprintf(out, "%s: %s: %s\n", where.c_str(),
                 f.severity == Severity::Problem ? "problem" : "warning",
                 EscapeControls(f.text).c_str());
  }
  const size_t problems = CountOf(c, Severity::Problem), warnings = CountOf(c, Severity::Warning);
  std::fprintf(out, "%s: %s\n", path.c_str(),
               problems + warnings == 0
                   ? "clean"
                   : (Plural(problems, "problem") + ", " + Plural(warnings, "warning")).c_str());
}

nlohmann::ordered_json JsonOf(const LogCheck& c) {
  nlohmann::ordered_json j;
  j["file"] = EscapeControls(c.path);
  if (!c.error.empty()) {
    j["error"] = EscapeControls(c.error);
    return j;
  }
  const auto text = [](const std::string& s) { return Cp1253ToUtf8(s); };
  j["callsign"] = text(c.callsign);
  j["locator"] = text(c.locator);
  j["section"] = text(c.section);
  j["category"] = CategoryName(c.category);
  j["pband"] = c.pband ? nlohmann::ordered_json(text(*c.pband)) : nlohmann::ordered_json(nullptr);
  j["band"] = c.bandItem == kNoItem
                  ? nlohmann::ordered_json(nullptr)
                  : nlohmann::ordered_json(BandTable()[static_cast<size_t>(c.bandItem)].label);
  j["qso_lines"] = c.qsoLines;
  j["problems"] = CountOf(c, Severity::Problem);
  j["warnings"] = CountOf(c, Severity::Warning);
  nlohmann::ordered_json findings = nlohmann::ordered_json::array();
  for (const Finding& f : c.findings) {
    nlohmann::ordered_json item;
    item["line"] = f.line > 0 ? nlohmann::ordered_json(f.line) : nlohmann::ordered_json(nullptr);
    item["severity"] = f.severity == Severity::Problem ? "problem" : "warning";
    item["kind"] = f.kind;
    item["text"] = f.text;
    if (!f.errorReport.empty()) item["error_report"] = f.errorReport;
    findings.push_back(std::move(item));
  }
  j["findings"] = std::move(findings);
  return j;
}

}  // namespace

CLI::App* AddCheckLogCommand(CLI::App& app, CheckLogOptions& o) {
  CLI::App* sub = app.add_subcommand(
      "check-log",
      "Checks logs as they arrive: what the adjudication will read from each, and what in its own "
      "lines keeps a QSO from being confirmed or costs points");
  sub->add_option("--date", o.date,
                  "First contest day: also report QSOs outside the contest (default: the form of "
                  "dates and times only)")
      ->type_name("YYYY-MM-DD")
      ->check(ContestDateValidator());
  sub->add_flag("--json", o.json, "One JSON document on standard output instead of text");
  sub->add_option("FILE", o.files, "EDI logs to check")->required()->type_name("FILE");
  sub->footer(
      "Exit status: 0 every log clean, 1 something found, 2 a usage error or a file that cannot "
      "be read.");
  return sub;
}

int CheckLogs(const CheckLogOptions& o, std::FILE* out, std::FILE* err) {
  std::optional<ContestDays> contest;
  if (const auto date = ParseContestDate(o.date)) {
    RunSettings s;
    ApplyContestDate(s, *date);
    contest = ContestDays{s.contestDate, s.secondDay};
  }
  bool unreadable = false, found = false;
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const std::string& path : o.files) {
    const LogCheck c = CheckLog(path, contest);
    if (!c.error.empty()) {
      unreadable = true;
      std::fprintf(err, "corvane-batch: error: %s\n", EscapeControls(c.error).c_str());
    } else {
      found = found || !c.findings.empty();
      if (!o.json) PrintText(c, out);
    }
    if (o.json) files.push_back(JsonOf(c));
  }
  if (o.json) {
    nlohmann::ordered_json doc;
    doc["contest_date"] =
        o.date.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(o.date);
    doc["files"] = std::move(files);
    std::fprintf(out, "%s\n", doc.dump(2).c_str());
  }
  std::fflush(out);
  return unreadable ? 2 : found ? 1 : 0;
}

}  // namespace corvane::batch
