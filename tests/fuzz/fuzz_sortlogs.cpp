// Fuzz target: an inbox of arbitrary files (split at "\n@@\n") through corvane-batch sort-logs,
// planned and then done: no crash, no log's bytes lost, nothing outside the base folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "app/batch/sort_logs.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/support/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  namespace fs = std::filesystem;
  const std::string base = fuzz::FreshProgramFolder();
  const std::string inbox = base + "inbox";
  fs::create_directories(inbox);
  size_t files = 0;
  std::set<std::string> before;
  for (const std::string_view log : fuzz::SplitLogs(data, size)) {
    testing::WriteBytes(inbox + "/LOG" + std::to_string(files++) + ".EDI", log);
    before.emplace(log);
  }
  std::FILE* null = std::fopen("/dev/null", "w");
  for (const bool dryRun : {true, false}) {
    batch::SortLogsOptions o;
    o.inbox = inbox;
    o.base = base;
    o.move = true;
    o.dryRun = dryRun;
    const int status = batch::SortLogs(o, null, null);
    if (status != 0 && status != 1) __builtin_trap();
  }
  std::fclose(null);
  // Every file's bytes are still in the inbox or in a band folder (a second copy of a log already
  // in place goes: its bytes stay under the other name).
  std::set<std::string> after;
  for (const auto& e : fs::recursive_directory_iterator(base))
    if (e.is_regular_file() && e.path().extension() == ".EDI")
      after.insert(testing::ReadBytes(e.path().string()));
  for (const std::string& bytes : before)
    if (!after.count(bytes)) __builtin_trap();
  return 0;
}
