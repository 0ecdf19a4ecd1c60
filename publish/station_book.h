// Per station of a band just judged, what its report, its site page and the band's pages share,
// made once for the band: its parts of the report lists and its ranking lines, the place of every
// ranking line, its file name, and its account and analysis lines.
//
// Lifetime: a book points into the JudgedBand it was made from (the parts are positions in them)
// and reads the AccountText it was given: both must outlive it.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "crosscheck/analysis.h"
#include "crosscheck/judged_band.h"
#include "publish/station_account.h"

namespace corvane {

// What of a band's lists belongs to one station: positions in JudgedBand' ranked, confirmedParts
// and errorParts.
struct StationShare {
  std::string call;
  std::vector<size_t> ranked, confirmedParts, errorParts;
};

struct StationEntry {
  StationShare share;
  std::string fileName;  // without extension, as StationFileNames gives it
};

// A station's account and analysis lines, in the report's character set.
struct StationLines {
  std::vector<std::string> account, analysis;
};

class StationBook {
 public:
  // Every station of the band (every callsign with a ranking line or a part of a report list), in
  // byte order of callsigns. Its lines are the account's (when `accounts` is given) and the
  // analysis's (when the band was analysed), each list cut at `maxLines` entries; `readers`: how
  // many outputs read each station's lines.
  StationBook(const JudgedBand& lists, const AccountText* accounts, size_t maxLines, int readers);

  const std::vector<StationEntry>& Stations() const { return stations_; }
  // The place of each ranking line within its section, as the world ranking numbers them.
  const std::vector<int>& Places() const { return places_; }

  // Station k's lines, made by the first reader that asks (any thread) and kept till every reader
  // has said Done(k): a band's lines are never all held at once.
  const StationLines& Lines(size_t k) const;
  void Done(size_t k) const;

 private:
  struct Slot {
    std::once_flag made;
    std::atomic<int> left{0};
    StationLines lines;
  };

  const AccountText* accounts_;
  std::optional<StationAnalysis> analysis_;
  size_t maxLines_;
  std::vector<StationEntry> stations_;
  std::vector<int> places_;
  std::unique_ptr<Slot[]> slots_;
};

}  // namespace corvane
