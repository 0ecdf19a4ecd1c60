/*
 * Declares the sort-logs subcommand and runs it, leaving the sorting itself to SortInbox.
 * SortInbox reports each step through a callback, which prints it on `out` as it comes. The counts
 * it returns then make up the one summary line on `err` and decide the exit status. A sort that
 * was stopped gives its reason instead of a summary.
 */
#include "app/batch/sort_logs.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <string>

#include "intake/inbox_sort.h"

namespace corvane::batch {

// Only 1 takes the singular, so zero reads "0 logs".
std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The options are bound by reference, so `o` must stay alive until the app has parsed the command
// line.
CLI::App* AddSortLogsCommand(CLI::App& app, SortLogsOptions& o) {
  CLI::App* sub = app.add_subcommand(
      "sort-logs",
      "Copies (or moves) each EDI log of an inbox folder into the band folder its \"PBAND=\" line "
      "names; never replaces a file");
  sub->add_option("--inbox", o.inbox, "Folder of the logs as they arrived")
      ->required()
      ->type_name("DIR")
      ->check(CLI::ExistingDirectory.description(""));
  sub->add_option("--base", o.base,
                  "Folder holding Logs144/ ... Logs24200/ (those missing are made; default: .)")
      ->type_name("DIR")
      ->check(CLI::ExistingDirectory.description(""));
  sub->add_flag("--move", o.move, "Move the logs instead of copying them");
  sub->add_flag("--dry-run", o.dryRun, "Print what would be done, change nothing");
  sub->add_flag("--replace", o.replace,
                "A log of a callsign that has another log in its band folder takes that one's "
                "place (the band's arrived earlier; of two in the inbox the later modification "
                "time wins); the other goes to the band folder's superseded/ subfolder");
  sub->add_flag("--no-wait", o.noWait,
                "Stop at once when another sort-logs is sorting the same inbox, or another "
                "program is placing logs into the program folder, rather than wait");
  sub->footer(
      "One line per inbox entry on standard output. Exit status: 0 every log found its place, "
      "1 some did not (or another program holds the inbox or the program folder, with --no-wait), "
      "2 a usage error "
      "(an inbox that is a band folder or lies inside one).");
  return sub;
}

int SortLogs(const SortLogsOptions& o, std::FILE* out, std::FILE* err) {
  // Two wordings for one action: `verb` opens a step's line ("would copy a -> b") and `done`
  // closes the count in the summary ("3 logs would be copied"). Outside a dry run the same word
  // serves both.
  const char* verb =
      o.dryRun ? (o.move ? "would move" : "would copy") : (o.move ? "moved" : "copied");
  const char* done = o.dryRun ? (o.move ? "would be moved" : "would be copied") : verb;
  // The settings go in by position, several bools in a row, so their order must follow the struct
  // SortInbox takes. noWait is turned round on the way, as that field says whether to wait.
  const SortResult r = SortInbox(
      {o.inbox, o.base, o.move, o.dryRun, !o.noWait, o.replace}, [&](const SortStep& step) {
        switch (step.action) {
          case SortStep::Action::Stays:
            std::fprintf(out, "stays %s: %s\n", step.from.c_str(), step.note.c_str());
            break;
          case SortStep::Action::Present:
            std::fprintf(out, "present %s: %s holds the same log%s\n", step.from.c_str(),
                         step.to.c_str(), step.note.c_str());
            break;
          case SortStep::Action::Gone:
            std::fprintf(out, "gone %s: %s\n", step.from.c_str(), step.note.c_str());
            break;
          case SortStep::Action::Placed: {
            // A placed log can still carry remarks: the log it replaced, a replacement left half
            // done, or an original that could not be removed from the inbox. Each is added only
            // when its text is set, so one line may hold several.
            std::string more;
            if (!step.replaced.empty()) more += " (replacing " + step.replaced + ")";
            if (!step.unfinished.empty())
              more += " (but " + step.unfinished + "; take one of them out of the band)";
            if (!step.note.empty())
              more += " (but it could not be removed from the inbox: " + step.note + ")";
            std::fprintf(out, "%s %s -> %s%s\n", verb, step.from.c_str(), step.to.c_str(),
                         more.c_str());
            break;
          }
        }
      });
  if (r.stop != SortResult::Stop::None) {
    std::fprintf(err, "corvane-batch: error: %s\n", r.message.c_str());
    // Only a refused inbox counts as a usage error; every other stop gives 1.
    return r.stop == SortResult::Stop::Refused ? 2 : 1;
  }
  // Pushes the step lines out ahead of the summary, so they keep that order when both streams end
  // in the same place.
  std::fflush(out);
  const SortCounts& n = r.counts;

  std::string summary = Plural(n.placed, "log", "logs") + " " + done;
  if (n.replaced > 0)
    summary += " (" + std::to_string(n.replaced) + " of them in the place of an older log, kept " +
               "in superseded/)";
  if (n.present > 0) summary += ", " + Plural(n.present, "log", "logs") + " already in place";
  // `stayed` counts files of any kind and logsStayed the logs among them, as in "3 logs copied; 2
  // files stay in the inbox (1 log among them)".
  if (n.stayed > 0) {
    summary += "; " + Plural(n.stayed, "file stays", "files stay") + " in the inbox";
    if (n.logsStayed > 0) summary += " (" + Plural(n.logsStayed, "log", "logs") + " among them)";
  }
  if (n.gone > 0) summary += "; " + Plural(n.gone, "file", "files") + " left the inbox meanwhile";
  if (n.unfinished > 0)
    summary += "; " + Plural(n.unfinished, "log", "logs") +
               " placed beside the log of its station it was to replace (both in the band)";
  std::fprintf(err, "corvane-batch: %s\n", summary.c_str());
  // Files that stayed without being logs do not spoil the status: with 2 files left and no log
  // among them it is still 0.
  return n.logsStayed > 0 || n.unfinished > 0 ? 1 : 0;
}

}  // namespace corvane::batch
