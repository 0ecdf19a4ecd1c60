// Per station of a band just judged, what its report, its site page and the band's pages share,
// made once for the band: its parts of the report lists and its ranking lines, the place of every
// ranking line, its file name, and its account and analysis lines.
//
// Lifetime: a book points into the CheckLists it was made from (the parts are positions in them),
// which must outlive it; it owns everything else.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "crosscheck/pass_results.h"
#include "publish/station_account.h"

namespace corvane {

// What of a band's lists belongs to one station: positions in CheckLists' ranked, confirmedParts
// and errorParts.
struct StationShare {
  std::string call;
  std::vector<size_t> ranked, confirmedParts, errorParts;
};

struct StationEntry {
  StationShare share;
  std::string fileName;                        // without extension, as StationFileNames gives it
  std::vector<std::string> account, analysis;  // in the report's character set
};

class StationBook {
 public:
  // Every station of the band (every callsign with a ranking line or a part of a report list), in
  // byte order of callsigns; the account lines when `accounts` is given, the analysis lines when
  // the band was analysed, each list cut at `maxLines` entries. Both cores make the lines.
  StationBook(const CheckLists& lists, const AccountText* accounts, size_t maxLines);

  const std::vector<StationEntry>& Stations() const { return stations_; }
  // The place of each ranking line within its section, as the world ranking numbers them.
  const std::vector<int>& Places() const { return places_; }

 private:
  std::vector<StationEntry> stations_;
  std::vector<int> places_;
};

}  // namespace corvane
