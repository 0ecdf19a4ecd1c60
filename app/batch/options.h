// The batch command's options: parsed with CLI11, checked, and turned into a run plan.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/batch/check_log.h"
#include "app/batch/mail_reports.h"
#include "app/batch/sort_logs.h"
#include "platform/charset.h"
#include "platform/clock.h"

namespace CLI {
class Validator;
}

namespace corvane::batch {

struct Options {
  CalendarDate date{};          // the first contest day
  std::vector<int> bandItems;   // band selector items 0..6, ascending, each once
  std::vector<int> namedBands;  // of those, the ones named on the command line (not by "all")
  int minimYo = 1;              // 0: the minimum-YO rule is off
  std::string base = ".";       // folder holding Logs144/ ... and _Res/
  std::string out;              // empty: the current folder
  bool textTwins = false;
  bool analysis = false;  // analysis/<band>.txt beside the documents
  bool quiet = false;
  bool wait = true;             // for another run into the same output folder to finish
  bool stationReports = false;  // a report for every callsign: stations/<callsign>.pdf
  std::string reportLang = "auto";
  bool exportCsv = false, exportJson = false;
  bool strict = false;                       // exit status 3 for a run with warnings or notes
  bool site = false;                         // the results site in site/
  LogCharset logCharset = LogCharset::Auto;  // --log-charset
  std::string siteLang = "ro";
  std::string decisions;    // --decisions FILE; empty: adjudication.toml of --base, if there
  std::string compareWith;  // a results.json; empty: the newest kept in results.published/
};

// The run, or one of the subcommands beside it.
enum class Command { Run, SortLogs, CheckLog, MailReports };

// Either options to run with, or an immediate exit: status 0 with text for stdout (--help,
// --version), or status 2 with a one-line reason for stderr.
struct ParseResult {
  std::optional<Options> options;
  int exitCode = 0;
  std::string stdoutText;
  std::string stderrText;
  // A subcommand to run instead (options stay empty), with its options.
  std::optional<Command> command;
  SortLogsOptions sortLogs;
  CheckLogOptions checkLog;
  MailReportsOptions mailReports;
};

ParseResult ParseOptions(int argc, const char* const* argv);

// "2023-05-06" -> date; nullopt unless it is exactly YYYY-MM-DD and a real calendar day of
// 2000..2099.
std::optional<CalendarDate> ParseContestDate(const std::string& text);

// One --export value: "csv", "json" (any case) or a comma list of those; false on anything else.
bool AddExportFormats(const std::string& value, Options& o);

// One --band value: "144" ... "24200" or "all" (any case), or a comma list of those. Items are
// added to the set, and those named one by one to `named`; false on an unknown band.
bool AddBands(const std::string& value, std::vector<bool>& chosen,
              std::vector<bool>* named = nullptr);

// The option check of a first contest day, for the run and the subcommands alike.
CLI::Validator ContestDateValidator();
// The option check of a --log-charset name.
CLI::Validator LogCharsetValidator();

}  // namespace corvane::batch
