/*
 * Defines the check-log subcommand and runs it. CheckLogs takes the files in the order given and
 * hands each to CheckLogFile with two callbacks: one judges a record by itself, the other prints a
 * finding at once. After a log is read, DecidedCategory may replace its category with the
 * committee's; only then is the summary printed or the JSON object closed, so both show the
 * decided one. One ProgramState serves the whole run and carries the decisions, and its band
 * setting changes from log to log. A file reported as unreadable does not stop the ones after it.
 */
#include "app/batch/check_log.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/batch/options.h"
#include "crosscheck/record_alone.h"
#include "intake/decided_logs.h"
#include "intake/log_check.h"
#include "platform/charset.h"
#include "platform/cp1253.h"
#include "rules/text.h"
#include "state/state.h"

namespace corvane::batch {

namespace {

// Adds an "s" for every count but 1, so 0 gives "0 problems"; it suits only words with a regular
// plural.
std::string Plural(size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// "path: what", "path:line: what", compiler style, so that editors can jump to the line.
void PrintFinding(const std::string& path, const Finding& f, std::FILE* out) {
  // A line of 0 or less marks a finding without a line of its own, and the path then stands alone.
  // The path arrives already escaped from CheckLogs, so only the text is escaped here.
  const std::string where = f.line > 0 ? path + ":" + std::to_string(f.line) : path;
  std::fprintf(out, "%s: %s: %s\n", where.c_str(),
               f.severity == Severity::Problem ? "problem" : "warning",
               EscapeControls(f.text).c_str());
}

// A value of the log quoted in its own character set, cut after 60 bytes.
std::string Quoted(const LogCheck& c, std::string_view value) {
  // The cut comes before the conversion, so the 60 counts bytes of the log, not of the result: 60
  // Greek letters in cp1253 become 120 bytes of UTF-8. A value of exactly 60 bytes gets no dots.
  std::string text = LogTextToUtf8(value.substr(0, 60), c.charset, c.callsign);
  if (value.size() > 60) text += "...";
  return "\"" + text + "\"";
}

std::string BandText(const LogCheck& c) {
  // Must come first: the item serves as an index below, and pband is dereferenced there without a
  // test, so a known band requires that pband holds a value.
  if (c.bandItem == kNoItem) return "band unknown";
  return "band " + std::string(BandTable()[static_cast<size_t>(c.bandItem)].label) + " MHz (" +
         Quoted(c, *c.pband) + ")";
}

// After the findings: what the adjudication reads from the log, and the count.
void PrintSummary(const LogCheck& c, std::FILE* out) {
  const std::string path = EscapeControls(c.path);
  const std::string summary =
      (c.callsign.empty() ? "no callsign" : "callsign " + Quoted(c, c.callsign)) + ", " +
      (c.hasLocator ? "locator " + Quoted(c, c.locator) : "no locator") + ", " +
      (c.hasSection ? "section " + Quoted(c, c.section) : "no section") + " (" +
      CategoryName(c.category) + "), " + BandText(c) + ", " +
      Plural(static_cast<size_t>(c.qsoLines), "QSO line");
  // Escaped as a whole after the values are converted, since they are the log's own bytes and may
  // hold control characters.
  std::fprintf(out, "%s: %s\n", path.c_str(), EscapeControls(summary).c_str());
  // The joined string is a temporary that lives until the end of this full expression, so its
  // c_str() stays valid while fprintf runs.
  std::fprintf(out, "%s: %s\n", path.c_str(),
               c.problems + c.warnings == 0
                   ? "clean"
                   : (Plural(static_cast<size_t>(c.problems), "problem") + ", " +
                      Plural(static_cast<size_t>(c.warnings), "warning"))
                         .c_str());
}

using Json = nlohmann::ordered_json;

std::string JsonText(const std::string& utf8) {
  // dump() adds the quotes and escapes and by default throws on invalid UTF-8, which is why paths
  // pass through NameToUtf8 first.
  return Json(utf8).dump();
}

// One file's object, written as its findings come: "file", "findings" one a line, then what the
// adjudication reads from it and the counts (or "error").
class JsonFile {
 public:
  // Leaves the object open for Add and End to continue. The comma between two files is written
  // here, before each object but the first, so nothing has to know which file is the last.
  JsonFile(std::FILE* out, const std::string& path, bool first) : out_(out) {
    std::fprintf(out_, "%s    {\n      \"file\": %s", first ? "" : ",\n",
                 JsonText(NameToUtf8(path)).c_str());
  }

  void Add(const Finding& f) {
    Json item;
    // A finding without a line gets null, so the key is there either way; "error_report" and
    // "more" are left out when they have nothing to tell.
    item["line"] = f.line > 0 ? Json(f.line) : Json(nullptr);
    item["severity"] = f.severity == Severity::Problem ? "problem" : "warning";
    item["kind"] = f.kind;
    item["text"] = f.text;
    if (!f.errorReport.empty()) item["error_report"] = f.errorReport;
    if (f.more > 0) item["more"] = f.more;
    // The first finding opens the array and each later one puts a comma before itself. The flag
    // then tells End whether there is an array to close.
    std::fprintf(out_, "%s\n        %s", findings_ ? "," : ",\n      \"findings\": [",
                 item.dump().c_str());
    findings_ = true;
  }

  void End(const LogCheck& c) {
    if (findings_) std::fputs("\n      ]", out_);
    // After an error the object closes without log fields or counts, and it has "findings" only if
    // some were written before the error.
    if (!c.error.empty()) {
      std::fprintf(out_, ",\n      \"error\": %s\n    }", JsonText(NameToUtf8(c.error)).c_str());
      return;
    }
    if (!findings_) std::fputs(",\n      \"findings\": []", out_);
    // ordered_json keeps the keys in the order of assignment, which is the order printed. The
    // members are written one by one because they continue an object that is already partly out.
    Json j;
    const auto text = [&](const std::string& bytes) {
      return LogTextToUtf8(bytes, c.charset, c.callsign);
    };
    j["callsign"] = text(c.callsign);
    j["locator"] = text(c.locator);
    j["section"] = text(c.section);
    j["category"] = CategoryName(c.category);
    j["pband"] = c.pband ? Json(text(*c.pband)) : Json(nullptr);
    j["charset"] = LogCharsetName(c.charset);
    j["band"] = c.bandItem == kNoItem ? Json(nullptr)
                                      : Json(BandTable()[static_cast<size_t>(c.bandItem)].label);
    j["qso_lines"] = c.qsoLines;
    j["problems"] = c.problems;
    j["warnings"] = c.warnings;
    for (const auto& [key, value] : j.items())
      std::fprintf(out_, ",\n      %s: %s", JsonText(key).c_str(), value.dump().c_str());
    std::fputs("\n    }", out_);
  }

 private:
  std::FILE* out_;
  bool findings_ = false;
};

}  // namespace

// The options store straight into o when the command line is parsed, so o must outlive that parse.
// The empty description on ExistingDirectory keeps the validator's own text out of the help.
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
  sub->add_option("--log-charset", o.charset,
                  "Read the logs' texts as auto (each log's own, the default), utf-8, cp1250, "
                  "cp1251 or cp1253")
      ->type_name("CHARSET")
      ->check(LogCharsetValidator());
  sub->add_option("--base", o.base,
                  "The program folder: its adjudication.toml decides the category the check "
                  "gives")
      ->type_name("DIR")
      ->check(CLI::ExistingDirectory.description(""));
  sub->add_option("--decisions", o.decisions,
                  "The committee's decisions file that decides the category the check gives")
      ->type_name("FILE");
  sub->add_option("FILE", o.files, "EDI logs to check")->required()->type_name("FILE");
  sub->footer(
      "Findings are printed as they are found (at most 100 of one kind in one log, then how many "
      "more), then what the adjudication reads from the log and the count. Exit status: 0 every "
      "log clean, 1 something found, 2 a usage error or a file that cannot be read.");
  return sub;
}

namespace {

// The category the adjudication gives the log once the committee's decisions are applied.
char DecidedCategory(ProgramState& st, const LogCheck& c, const std::string& path) {
  // Decisions are looked up by band, so without a known band, or without any decisions, the
  // category found by the check stands.
  if (!st.settings.decisions.Any() || c.bandItem == kNoItem) return c.category;
  // BandDecisions is built from st, so this log's band must be set first; the log before may have
  // left another one there.
  ApplyBandItem(st.settings, c.bandItem);
  BandDecisions decided(st);
  if (decided.None()) return c.category;
  // Decisions know a log by its bare file name: with / as separator, "in/a.edi" gives "a.edi". A
  // callsign decided for that name goes before the one in the log.
  const size_t slash = path.find_last_of(kPathSeparator);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string call = decided.Callsign(name);
  if (call.empty()) call = c.callsign;
  return decided.Category(UpperAscii(call), UpperAscii(c.section));
}

}  // namespace

int CheckLogs(const CheckLogOptions& o, std::FILE* out, std::FILE* err) {
  NullWindowPort window;
  SystemClock clock;
  ProgramState st(window, clock);
  if (!o.base.empty() || !o.decisions.empty()) {
    // With --decisions alone the program folder is the current one, "." and then "./". The
    // separator at the end matters because file names are appended directly to this setting.
    st.settings.programFolder = o.base.empty() ? "." : o.base;
    if (st.settings.programFolder.back() != kPathSeparator)
      st.settings.programFolder += kPathSeparator;
    // Done before the JSON header is written, so a bad decisions file leaves no half document on
    // standard output.
    if (const std::string wrong = TakeDecisions(st, o.decisions); !wrong.empty()) {
      std::fprintf(err, "corvane-batch: error: %s\n", wrong.c_str());
      return 2;
    }
  }
  std::optional<ContestDays> contest;
  if (const auto date = ParseContestDate(o.date)) contest = ContestDaysOf(*date);
  const std::string contestDay = contest ? contest->first : std::string();
  const LogCharset charset = ParseLogCharset(o.charset).value_or(LogCharset::Auto);
  const RecordJudge judge = [&](const QsoRecord& r) {
    NeverConfirmed v = JudgeRecordAlone(r, contest);
    return RecordVerdict{std::move(v.errorReport), std::move(v.explanation)};
  };
  bool unreadable = false, found = false;
  if (o.json)
    std::fprintf(out, "{\n  \"contest_date\": %s,\n  \"files\": [\n",
                 o.date.empty() ? "null" : JsonText(o.date).c_str());
  // Each finding goes out as it is found: a log of millions of faulty lines is never held.
  for (size_t i = 0; i < o.files.size(); ++i) {
    const std::string& path = o.files[i];
    const std::string shown = EscapeControls(path);
    std::optional<JsonFile> json;
    // The object must be open before the check starts, because findings arrive while CheckLogFile
    // is still running.
    if (o.json) json.emplace(out, path, i == 0);
    LogCheck c = CheckLogFile(
        path, judge, contestDay,
        [&](const Finding& f) {
          if (json)
            json->Add(f);
          else
            PrintFinding(shown, f, out);
        },
        charset);
    if (c.error.empty()) c.category = DecidedCategory(st, c, path);
    if (json) json->End(c);
    if (!c.error.empty()) {
      unreadable = true;
      std::fprintf(err, "corvane-batch: error: %s\n", EscapeControls(c.error).c_str());
    } else {
      // A file with an error never counts as found, even if findings were printed for it; it sets
      // only unreadable.
      found = found || c.problems + c.warnings > 0;
      if (!json) PrintSummary(c, out);
    }
  }
  // End leaves no newline after its brace, so one is put before the bracket; with no files the
  // header's own newline is already there.
  if (o.json) std::fputs(o.files.empty() ? "  ]\n}\n" : "\n  ]\n}\n", out);
  std::fflush(out);
  // An unreadable file outweighs findings: one such log beside one with problems gives 2, not 1.
  return unreadable ? 2 : found ? 1 : 0;
}

}  // namespace corvane::batch
