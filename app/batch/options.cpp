/*
 * Turns the command line into a run's options, a subcommand with its own options, or a text and
 * exit status to end with at once; nothing is printed here. CLI11 checks each given value as text
 * during the parse, mostly with the same functions that convert it afterwards, so the conversions
 * need no second error path. Values that must be converted or merged wait in locals and
 * RawOutputOptions, while the others are bound straight to their fields. AddBands and
 * AddExportFormats only ever add to what they are given, which is how repeated options build up
 * one selection.
 */
#include "app/batch/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <sstream>
#include <string_view>
#include <utility>

#include "rules/text.h"
#include "state/state.h"

#ifndef CORVANE_VERSION
// Used when the build passes no version: --version then prints "corvane-batch unknown".
#define CORVANE_VERSION "unknown"
#endif

namespace corvane::batch {

namespace {

// The index in the band table is the selector item that the rest of the run works with. The label
// must match exactly, so callers trim it first.
int BandItemOf(const std::string& label) {
  for (int i = 0; i < kBandCount; ++i)
    if (label == BandTable()[static_cast<size_t>(i)].label) return i;
  return kNoItem;
}

std::string BandList() {
  std::string s;
  for (const BandInfo& b : BandTable()) s += std::string(b.label) + ", ";
  return s + "all";
}

// Digits and nothing else: no blank, sign or base prefix slips through as a number.
bool PlainDigits(std::string_view text) {
  // The test for empty text is needed because all_of holds for an empty range.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An empty folder name is the current folder to the system: an unset variable in a script would
// send the documents there.
CLI::Validator NotEmpty(const char* what) {
  // CLI11 takes an empty return as accepted and any other text as the error. The lambda keeps only
  // the pointer, so `what` must outlive the parse, as a string literal does.
  return CLI::Validator(
      [what](std::string& v) {
        return v.empty() ? std::string(what) + " is empty" : std::string();
      },
      "", "not empty");
}

// CLI11 messages can span lines (help hints); a usage error must stay on one.
std::string OneLine(std::string text) {
  // A newline at the end becomes a blank, which Trim then takes off.
  std::replace(text.begin(), text.end(), '\n', ' ');
  return Trim(text);
}

}  // namespace

// Tests the shape first, then the digits, the year range and the calendar, so the later steps work
// on known input. "2023-5-06" fails on its length, "2023-05-+6" on its digits, and "2023-02-29"
// only at the calendar test, since 2023 is no leap year.
std::optional<CalendarDate> ParseContestDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const std::string y = text.substr(0, 4), m = text.substr(5, 2), d = text.substr(8, 2);
  if (!PlainDigits(y) || !PlainDigits(m) || !PlainDigits(d)) return std::nullopt;
  const CalendarDate date{static_cast<int>(ToNumber(y)), static_cast<int>(ToNumber(m)),
                          static_cast<int>(ToNumber(d))};
  // The documents print the edition as "20" + two digits of the year.
  if (date.year < 2000 || date.year > 2099) return std::nullopt;
  // The casts to unsigned lose nothing, as two plain digits give 0 to 99. Month or day 0 gets this
  // far and is refused by ok().
  const std::chrono::year_month_day ymd{std::chrono::year{date.year},
                                        std::chrono::month{static_cast<unsigned>(date.month)},
                                        std::chrono::day{static_cast<unsigned>(date.day)}};
  if (!ymd.ok()) return std::nullopt;
  return date;
}

CLI::Validator ContestDateValidator() {
  return CLI::Validator(
      [](std::string& v) {
        return ParseContestDate(v) ? std::string()
                                   : "not a calendar date YYYY-MM-DD of 2000..2099: " + v;
      },
      "", "date");
}

// Sets flags in `chosen` and never clears one, so repeated options add up and a band given twice
// counts once. "all,144" chooses every band but names only 144. An unknown part gives false after
// the parts before it were already set, so a caller that may meet bad text should pass a set it
// can throw away.
bool AddBands(const std::string& value, std::vector<bool>& chosen, std::vector<bool>* named) {
  // Makes an empty vector usable; one that already has this size keeps its flags from earlier
  // calls.
  chosen.resize(kBandCount, false);
  if (named) named->resize(kBandCount, false);
  std::stringstream parts(value);
  std::string part;
  bool any = false;
  while (std::getline(parts, part, ',')) {
    part = Trim(part);
    if (SameTextCI(part, "all")) {
      // Leaves `named` alone, so that bands asked for one by one can be told from those that came
      // with "all".
      std::fill(chosen.begin(), chosen.end(), true);
    } else {
      // A blank part, as between the commas of "144,,1296", matches no label and refuses the whole
      // value.
      const int item = BandItemOf(part);
      if (item == kNoItem) return false;
      chosen[static_cast<size_t>(item)] = true;
      if (named) (*named)[static_cast<size_t>(item)] = true;
    }
    any = true;
  }
  // Still false when the value was empty and the loop never ran, so an empty --band is an error
  // rather than a choice of nothing.
  return any;
}

// Works as AddBands does: it only switches formats on, so "--export csv --export json" equals
// "--export csv,json". An empty value gives false, and so does an unknown part, even if a format
// before it was already switched on.
bool AddExportFormats(const std::string& value, Options& o) {
  std::stringstream parts(value);
  std::string part;
  bool any = false;
  while (std::getline(parts, part, ',')) {
    part = Trim(part);
    if (SameTextCI(part, "csv"))
      o.exportCsv = true;
    else if (SameTextCI(part, "json"))
      o.exportJson = true;
    else
      return false;
    any = true;
  }
  return any;
}

CLI::Validator LogCharsetValidator() {
  return CLI::Validator(
      [](std::string& v) {
        return ParseLogCharset(v)
                   ? std::string()
                   : "unknown character set \"" + v + "\" (auto, utf-8, cp1250, cp1251, cp1253)";
      },
      "", "charset");
}

// The run's options of what it writes and how, kept as given until the parse is over.
struct RawOutputOptions {
  // Given as a refusal to wait and turned round into Options::wait after the parse.
  bool noWait = false;
  std::string logCharset = "auto";
  // One entry for each --export given, each possibly a comma list.
  std::vector<std::string> exports;
};

// CLI11 keeps references to the fields of `o` and `raw` and writes them during the parse, so both
// must outlive app.parse.
void AddOutputOptions(CLI::App& app, Options& o, RawOutputOptions& raw) {
  app.add_option("--out", o.out, "Folder for the documents, made if missing (default: .)")
      ->type_name("DIR")
      ->check(NotEmpty("the folder name"));
  app.add_flag("--text", o.textTwins, "Also write a UTF-8 text twin (.txt) beside every PDF");
  app.add_flag("--analysis", o.analysis,
               "Also write analysis/<band>.txt: probable busted calls, uniques, clock offsets");
  app.add_flag("--quiet", o.quiet, "No progress on standard error");
  app.add_flag("--strict", o.strict,
               "Exit status 3 when the run wrote its documents but gave a warning or a note on a "
               "file (for scripts that publish only a run without either)");
  app.add_flag("--no-wait", raw.noWait,
               "Stop at once (exit 1) when another run is writing into the output folder, rather "
               "than wait for it");
  app.add_flag("--station-reports", o.stationReports,
               "Also write a report for every callsign over all its bands: stations/<callsign>.pdf "
               "(needs every band that has logs, as --band all gives)");
  // IsMember compares the exact spelling here: "RO" is refused, although --export takes "CSV" as
  // well as "csv".
  app.add_option("--report-lang", o.reportLang,
                 "The station reports' language: auto (the default: Romanian for Romanian "
                 "callsigns, English for the others), ro or en")
      ->type_name("LANG")
      ->check(CLI::IsMember({"auto", "ro", "en"}));
  app.add_flag("--site", o.site,
               "Also write the results site into site/ of the output folder (pages, maps, charts)");
  app.add_option("--site-lang", o.siteLang, "The site's own words: ro (default) or en")
      ->type_name("LANG")
      ->check(CLI::IsMember({"ro", "en"}));
  app.add_option("--compare-with", o.compareWith,
                 "Tell what changed since the results in FILE (a results.json); default: the "
                 "newest results of the same contest kept in results.published/ (needs --export)")
      ->type_name("FILE");
  app.add_option("--log-charset", raw.logCharset,
                 "Read the logs' texts in the data files and the site as auto (each log's own, "
                 "the default), utf-8, cp1250, cp1251 or cp1253")
      ->type_name("CHARSET")
      ->check(LogCharsetValidator());
  app.add_option("--export", raw.exports,
                 "Also write the results as data: csv, json or csv,json (results.json, "
                 "results_*.csv)")
      ->allow_extra_args(false)
      ->type_name("FORMATS")
      ->check(CLI::Validator(
          [](std::string& v) {
            // The check runs in the middle of the parse, so it tries the value on a throwaway
            // Options; the real ones are filled once the whole command line is accepted.
            Options probe;
            return AddExportFormats(v, probe) ? std::string()
                                              : "unknown export format \"" + v + "\" (csv, json)";
          },
          "", "export"));
}

// Declares the options, parses, then converts. Each way out returns the same ParseResult: help and
// version leave the status at 0 with a text, an error sets 2 with one line, a subcommand sets
// `command`, and only a complete run sets `options`.
ParseResult ParseOptions(int argc, const char* const* argv) {
  CLI::App app{
      "Adjudicates the contest logs of the chosen bands and writes the check reports and "
      "the ranking documents, as the window does, without the window.",
      "corvane-batch"};
  app.set_version_flag("--version", std::string("corvane-batch ") + CORVANE_VERSION);
  app.get_formatter()->column_width(28);
  app.footer(
      "The documents written are listed on standard output, one path a line; progress, warnings "
      "and "
      "errors go to standard error.\nExit status: 0 done, 1 a run error (the message names the "
      "file), "
      "2 a usage error or a decisions file that cannot be used, 3 (with --strict) done but with "
      "warnings or notes.");

  Options o;
  std::string date;
  std::vector<std::string> bands;
  std::vector<bool> chosen(kBandCount, false);

  app.add_option("--date", date, "First contest day (the contest runs 14:00 to 13:59 next day)")
      ->required()
      ->type_name("YYYY-MM-DD")
      ->check(ContestDateValidator());
  // A vector option would otherwise take every word after it as a further value; with
  // allow_extra_args(false) each --band takes one, and a subcommand name after it is still seen as
  // such.
  app.add_option("--band", bands,
                 "Band to adjudicate: " + BandList() + "; repeatable, comma lists allowed")
      ->required()
      ->allow_extra_args(false)
      ->type_name("B")
      ->check(CLI::Validator(
          [](std::string& v) {
            std::vector<bool> probe(kBandCount, false);
            return AddBands(v, probe) ? std::string()
                                      : "unknown band \"" + v + "\" (bands: " + BandList() + ")";
          },
          "", "band"));
  // Held as text so that the check below alone decides what counts as a number; it is converted
  // after the parse.
  std::string minimYo = "1";
  app.add_option("--minim-yo", minimYo,
                 "Confirmed QSOs with Romanian stations a station needs to keep its points, 0 to 5 "
                 "(default 1); 0 turns the rule off")
      ->type_name("N")
      ->check(CLI::Validator(
          [](std::string& v) {
            // The length is tested before stoi, so no number too large to convert reaches it. "05"
            // passes as 5, "07" is refused for its value and "123" for its length.
            return PlainDigits(v) && v.size() <= 2 && std::stoi(v) <= 5
                       ? std::string()
                       : "not a whole number 0 to 5: " + v;
          },
          "", "0 to 5"));
  // The blank description keeps CLI11 from adding the check's own name behind DIR in the help.
  app.add_option("--base", o.base,
                 "Folder holding Logs144/ ... Logs24200/ and _Res/Antet_VLQ.png (default: .)")
      ->type_name("DIR")
      ->check(NotEmpty("the folder name"))
      ->check(CLI::ExistingDirectory.description(""));
  app.add_option("--decisions", o.decisions,
                 "The committee's decisions file (default: adjudication.toml in --base, when "
                 "there is one); see docs/decisions.md")
      ->type_name("FILE")
      ->check(NotEmpty("the file name"));
  RawOutputOptions raw;
  AddOutputOptions(app, o, raw);

  // Declared before the subcommands because their options are bound to its fields and written
  // there during the parse.
  ParseResult r;
  // Subcommands beside the run; the run's options are required only without one.
  CLI::App* sortLogs = AddSortLogsCommand(app, r.sortLogs);
  CLI::App* checkLog = AddCheckLogCommand(app, r.checkLog);
  CLI::App* mailReports = AddMailReportsCommand(app, r.mailReports);
  for (CLI::App* sub : {sortLogs, checkLog, mailReports})
    sub->preparse_callback([&app](size_t) {
      // Called when the parser enters the subcommand, ahead of the app's own test for required
      // options. Without it, "sort-logs --inbox DIR" would fail for want of --date.
      app.get_option("--date")->required(false);
      app.get_option("--band")->required(false);
    });
  // None means the run itself; two subcommands on one command line are an error.
  app.require_subcommand(0, 1);

  std::vector<std::string> args;
  for (int i = argc - 1; i > 0; --i) args.emplace_back(argv[i]);  // CLI11 wants them reversed
  try {
    app.parse(args);
    for (const auto& [sub, command] :
         {std::pair{sortLogs, Command::SortLogs}, std::pair{checkLog, Command::CheckLog},
          std::pair{mailReports, Command::MailReports}}) {
      if (!sub->parsed()) continue;
      // A run option given before the subcommand parses well, so it has to be looked for here:
      // "--quiet sort-logs --inbox DIR" would otherwise drop --quiet without a word. The error
      // thrown is caught below like any other usage error and gives status 2.
      for (const CLI::Option* opt : app.get_options())
        if (opt->count() > 0)
          throw CLI::ExtrasError(
              sub->get_name() + " takes none of the run's options: " + opt->get_name(),
              CLI::ExitCodes::ExtrasError);
      r.command = command;
      return r;
    }
  } catch (const CLI::CallForHelp&) {
    // CLI11 throws for --help and --version too, with types derived from ParseError. Their
    // handlers must stay ahead of that one, or asking for help would end with status 2.
    r.stdoutText = app.help();
    return r;
  } catch (const CLI::CallForVersion& e) {
    r.stdoutText = std::string(e.what()) + "\n";
    return r;
  } catch (const CLI::ParseError& e) {
    r.exitCode = 2;
    r.stderrText = "corvane-batch: " + OneLine(e.what()) + " (see --help)\n";
    return r;
  }

  o.wait = !raw.noWait;
  // The value was accepted by the same function during the parse, so the optional is read without
  // a test; the date below relies on its check in the same way.
  o.logCharset = *ParseLogCharset(raw.logCharset);
  o.minimYo = std::stoi(minimYo);
  o.date = *ParseContestDate(date);
  std::vector<bool> named(kBandCount, false);
  // The result can be ignored, as the check has already accepted each value.
  for (const std::string& b : bands) AddBands(b, chosen, &named);
  for (const std::string& e : raw.exports) AddExportFormats(e, o);
  // Ties two options together, which no check of a single value can do, and must follow the loop
  // above that settles the export formats.
  if (!o.compareWith.empty() && !o.exportCsv && !o.exportJson) {
    r.exitCode = 2;
    r.stderrText =
        "corvane-batch: --compare-with needs --export: what changed goes into the data files "
        "(see --help)\n";
    return r;
  }
  // Walking the flags in table order gives both lists ascending and free of repeats, however the
  // bands were ordered on the command line.
  for (int i = 0; i < kBandCount; ++i) {
    if (chosen[static_cast<size_t>(i)]) o.bandItems.push_back(i);
    if (named[static_cast<size_t>(i)]) o.namedBands.push_back(i);
  }
  r.options = o;
  return r;
}

}  // namespace corvane::batch
