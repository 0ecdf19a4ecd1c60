#include <csignal>
#include <cstdio>

#include "app/batch/batch.h"
#include "platform/temp_files.h"

int main(int argc, char** argv) {
  // A closed pipe is a failed write to report, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  corvane::RemoveTempFilesOnSignals();
  return corvane::batch::RunBatch(argc, argv, stdout, stderr);
}
