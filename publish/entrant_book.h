// Per callsign, what it made of each band of the run, kept once the band is done: what a report
// about the whole of a callsign's contest needs, when the band's lists and lines are long gone.
// A few hundred bytes a station and band: figures and names, no QSO and no line of text.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "crosscheck/account.h"
#include "crosscheck/judged_band.h"
#include "publish/station_book.h"
#include "ranking/sections.h"

namespace corvane {

// One band of a callsign.
struct EntrantBand {
  std::string band;      // its label: "144" .. "24200"
  std::string fileName;  // of its station report and page, without extension
  // Its first ranking line: the section, its place there (0: none) and its figures.
  Section section = Section::None;
  int place = 0;
  std::string label;  // "SOSB", "MOSB" or "CL"
  long long points = 0, qsoLines = 0, confirmed = 0, romanian = 0;
  bool ranked = false;
  StationAccount account;  // the account's figures (a station without QSO records: all 0)
};

class EntrantBook {
 public:
  // Every station of the band's book, with its first ranking line and its account.
  void AddBand(std::string_view band, const StationBook& book, const JudgedBand& judged,
               const BandAccount& account);
  // The bands of a callsign in the order they were added; empty when none.
  const std::vector<EntrantBand>& Of(std::string_view call) const;
  // Every callsign, in byte order.
  const std::map<std::string, std::vector<EntrantBand>, std::less<>>& Calls() const {
    return calls_;
  }

 private:
  std::map<std::string, std::vector<EntrantBand>, std::less<>> calls_;
};

}  // namespace corvane
