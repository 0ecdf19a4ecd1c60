#include "app/batch/check_log.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/batch/options.h"
#include "crosscheck/record_alone.h"
#include "intake/log_check.h"
#include "platform/cp1253.h"
#include "rules/text.h"
#include "state/state.h"

namespace corvane::batch {

namespace {

std::string Plural(size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// "path: what", "path:line: what", compiler style, so that editors can jump to the line.
void PrintText(const LogCheck& c, std::FILE* out) {
  const std::string path = EscapeControls(c.path);
  std::string band = "band unknown";
  if (c.bandItem != kNoItem)
    band = "band " + std::string(BandTable()[static_cast<size_t>(c.bandItem)].label) + " MHz (" +
           QuotedLogValue(*c.pband) + ")";
  const std::string summary =
      (c.callsign.empty() ? "no callsign" : "callsign " + QuotedLogValue(c.callsign)) + ", " +
      (c.hasLocator ? "locator " + QuotedLogValue(c.locator) : "no locator") + ", " +
      (c.hasSection ? "section " + QuotedLogValue(c.section) : "no section") + " (" +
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
  if (const auto date = ParseContestDate(o.date)) contest = ContestDaysOf(*date);
  const RecordJudge judge = [&](const QsoRecord& r) {
    NeverConfirmed v = JudgeRecordAlone(r, contest);
    return RecordVerdict{std::move(v.errorReport), std::move(v.explanation)};
  };
  bool unreadable = false, found = false;
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const std::string& path : o.files) {
    const LogCheck c = CheckLogFile(path, judge);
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
