// corvane-batch check-log: what the adjudication will read from a log, and what in its own lines
// keeps a QSO from being confirmed or costs points, for a log as it arrives.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace corvane::batch {

struct CheckLogOptions {
  std::string date;  // YYYY-MM-DD, the first contest day; empty: judge the form of dates only
  bool json = false;
  std::string charset = "auto";  // --log-charset
  std::vector<std::string> files;
  // The committee's decisions: --decisions FILE, or adjudication.toml of --base; neither: none.
  std::string base, decisions;
};

// Adds the subcommand, filling `o` when it is given; gives the subcommand.
CLI::App* AddCheckLogCommand(CLI::App& app, CheckLogOptions& o);

// Exit status: 0 every log clean, 1 something found, 2 a file that cannot be read. The findings
// go to out (text, or one JSON document); unreadable files to err as well.
int CheckLogs(const CheckLogOptions& o, std::FILE* out, std::FILE* err);

}  // namespace corvane::batch
