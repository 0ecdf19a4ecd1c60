/*
 * Runs the qpdf program on a finished PDF, sends all its output to a report file, and turns exit
 * status and report text into one string, empty when nothing was found.
 */
#include "tests/pdf/qpdf_check.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

#include "tests/support/text.h"

extern "C" char** environ;

namespace corvane {

std::string QpdfFindings(const std::string& pdf, const std::string& reportFile) {
  std::vector<std::string> all = {CORVANE_QPDF, "--check", pdf};
  // These pointers borrow the buffers of `all`, which must stay unchanged until the spawn;
  // posix_spawn finds the end of the list by its null pointer.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, reportFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // Must follow the open: descriptor 2 becomes a copy of the report's descriptor 1.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return "qpdf did not start";
  int status = 0;
  ::waitpid(pid, &status, 0);
  const std::string report = testing::ReadBytes(reportFile);
  // Exit status 3 means warnings: a reader would have to repair the file.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      report.find("No syntax or stream encoding errors found") == std::string::npos)
    return "status " + std::to_string(status) + ": " + report;
  return {};
}

}  // namespace corvane
