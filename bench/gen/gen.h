// A synthetic band of EDI logs for benchmarks: fixed seed, mostly matching QSOs with a few errors.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace corvane::gen {

struct Options {
  std::string folder;        // the program folder: the band folder is made inside it
  std::string band = "144";  // band label, "144" .. "24200"
  int logs = 2000;           // stations that send a log
  int qsosPerLog = 250;      // QSO lines in each log
  uint32_t seed = 1;
  CalendarDate firstDay{2023, 5, 6};
  int noLogPercent = 5;  // share of QSOs with stations that send no log
  int errorPercent = 6;  // share of QSOs logged wrongly on one side
};

struct Result {
  std::string bandFolder;  // where the logs went
  long long qsoLines = 0;
};

// Writes one EDI file per log into folder + band folder (created if needed; existing files of the
// same names are replaced). Throws std::runtime_error for a bad band label or a file it cannot
// write.
Result WriteBand(const Options& opt);

// Callsign of log sender i (distinct for every i below a few hundred thousand).
std::string SenderCall(int i);

}  // namespace corvane::gen
