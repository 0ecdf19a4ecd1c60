// A small 144 MHz contest in a program folder of its own, run in this process: for tests of what a
// run leaves beside its documents.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/batch/in_process.h"
#include "tests/support/edi.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace corvane::testing {

// A log of 144 MHz with one QSO line for each station worked.
inline std::string Log(const std::string& call, const std::string& locator,
                       const std::vector<std::pair<std::string, std::string>>& worked) {
  std::vector<std::string> lines;
  for (const auto& [other, loc] : worked) lines.push_back(QsoLine({.call = other, .locator = loc}));
  return EdiLog({.call = call, .locator = locator, .section = "SOSB", .band = "144 MHz"}, lines);
}

// A program folder with the letterhead and a band of three logs that all work each other; gives
// the folder.
inline std::string ProgramFolder(const TempFolder& tmp) {
  const std::string base = tmp.File("base");
  std::filesystem::create_directories(base + "/Logs144");
  std::filesystem::create_directories(base + "/_Res");
  std::filesystem::copy_file(CORVANE_LETTERHEAD, base + "/_Res/Antet_VLQ.png");
  WriteBytes(base + "/Logs144/YO2AAA.EDI",
             Log("YO2AAA", "KN05PS", {{"YO5BBB", "KN17UB"}, {"YO8CCC", "KN37OC"}}));
  WriteBytes(base + "/Logs144/YO5BBB.EDI",
             Log("YO5BBB", "KN17UB", {{"YO2AAA", "KN05PS"}, {"YO8CCC", "KN37OC"}}));
  WriteBytes(base + "/Logs144/YO8CCC.EDI",
             Log("YO8CCC", "KN37OC", {{"YO2AAA", "KN05PS"}, {"YO5BBB", "KN17UB"}}));
  return base;
}

// A run of the contest date 2023-05-06 with the run id given.
inline BatchOutcome RunBand(const std::string& base, const std::string& out,
                            const std::string& runId, std::vector<std::string> extra = {},
                            const std::string& band = "144") {
  ::setenv("CORVANE_RUN_ID", runId.c_str(), 1);
  std::vector<std::string> args = {"--date", "2023-05-06", "--band", band, "--quiet",
                                   "--base", base,         "--out",  out};
  args.insert(args.end(), extra.begin(), extra.end());
  BatchOutcome o = Batch(args);
  ::unsetenv("CORVANE_RUN_ID");
  return o;
}

}  // namespace corvane::testing
