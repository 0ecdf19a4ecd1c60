// A synthetic band of EDI logs for benchmarks: fixed seed, mostly matching QSOs with a few errors.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
  // Share of QSOs between two senders in which the first one busts the other's callsign (a
  // character changed, added, dropped, two neighbours swapped, or "/P" added); the other side
  // logs the QSO as it was. Drawn apart from everything else: the rest of the band is the same
  // with or without.
  int bustedPercent = 0;
  // Where each busted call is written down ("logger,date,time,logged,true", one a line after a
  // header), when not empty.
  std::string truthFile{};
  // For each of the seven faults of a whole log (FindingKind), this many senders whose own log has
  // it, one fault a station; and as many of each of two stations that only look faulty: "moved"
  // (partners after some point log a locator of a neighbouring square) and "portable_twin" (a log
  // under another sender's call with "/P"). Drawn apart like the busts. Needs 10 logs for each.
  int stationFaults = 0;
  // Where each of those stations is written down ("kind,callsign,file,suggested,partners", one a
  // line after a header), when not empty.
  std::string stationTruthFile{};
};

// One busted call as the generator made it.
struct Bust {
  std::string logger, date, time;  // the log and the QSO's date and time in it
  std::string logged, truth;       // the call it holds, and the call of the station worked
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

// The busted calls of a truth file. Throws std::runtime_error when it cannot be read.
std::vector<Bust> ReadTruth(const std::string& path);

// The rows of a truth file the generator wrote (comma-separated, a header line first), each
// checked by `fits`; a row that does not fit throws std::runtime_error naming the file as holding
// no `what` there.
std::vector<std::vector<std::string>> ReadTruthRows(
    const std::string& path, const std::string& what,
    const std::function<bool(const std::vector<std::string>&)>& fits);

}  // namespace corvane::gen
