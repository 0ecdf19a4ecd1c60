// corvane-batch sort-logs: the logs of one inbox folder into the band folders their "PBAND=" names.
#pragma once

#include <cstdio>
#include <string>

namespace CLI {
class App;
}

namespace corvane::batch {

struct SortLogsOptions {
  std::string inbox;
  std::string base = ".";  // the program folder holding the band folders
  bool move = false;       // move the logs rather than copy them
  bool dryRun = false;     // print the plan, change nothing
  bool noWait = false;     // stop at once when another program holds the inbox or the base
  bool replace = false;    // a later log of a callsign takes the place of the one in its band
};

// "1 log", "2 logs": a count for the subcommands' summaries.
std::string Plural(size_t n, const char* one, const char* many);

// Adds the subcommand, filling `o` when it is given; gives the subcommand.
CLI::App* AddSortLogsCommand(CLI::App& app, SortLogsOptions& o);

// Exit status: 0 every log found its place, 1 some did not (or the inbox could not be listed or
// was busy), 2 an inbox inside a band folder of the base.
// One line per inbox entry on out; the count and errors on err.
int SortLogs(const SortLogsOptions& o, std::FILE* out, std::FILE* err);

}  // namespace corvane::batch
