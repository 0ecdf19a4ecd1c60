// Per callsign, what it made of each band of the run, kept once the band is done: what a report
// about the whole of a callsign's contest needs, when the band's lists and lines are long gone.
// Figures, names and typed items of its QSOs not counted (values, a few hundred bytes each): no
// text of a band and nothing pointing into it. Kept in memory rather than written to the staging
// folder as pieces: a 2,000-log band's lost QSOs are a few megabytes, and a report reads them back
// in its own typed form with no format to keep in step.
//
// Lifetime: the publisher keeps the book for the whole run; it owns every value it holds.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "crosscheck/account.h"
#include "crosscheck/judged_band.h"
#include "publish/lost_qso.h"
#include "publish/station_account.h"
#include "publish/station_book.h"
#include "ranking/sections.h"

namespace corvane {

// One band of a callsign.
struct EntrantBand {
  std::string band;      // its label: "144" .. "24200"
  std::string fileName;  // of its site page, without extension
  // Its first ranking line: the section, its place there (0: none) and its figures.
  Section section = Section::None;
  int place = 0;
  std::string label;  // "SOSB", "MOSB" or "CL"
  long long points = 0, qsoLines = 0, confirmed = 0, romanian = 0;
  bool ranked = false;
  StationAccount account;  // the account's figures (a station without QSO records: all 0)
  // Its log's header as written (UTF-8): locator and section.
  std::string locator, sectionWritten;
  LostQsos lost;                      // its QSOs not counted
  std::vector<std::string> analysis;  // the band analysis's lines about it (UTF-8)
};

class EntrantBook {
 public:
  // Every station of the band's book, with its first ranking line and its account; with
  // `accounts`, also its QSOs not counted and its analysis lines (then one of the book's readers).
  void AddBand(const ProgramState& st, std::string_view band, const StationBook& book,
               const JudgedBand& judged, const BandAccount& account,
               const AccountText* accounts = nullptr);
  // The bands of a callsign in the order they were added; empty when none.
  const std::vector<EntrantBand>& Of(std::string_view call) const;
  // Every callsign, in byte order.
  const std::map<std::string, std::vector<EntrantBand>, std::less<>>& Calls() const {
    return calls_;
  }
  // The labels of the bands added, in order.
  const std::vector<std::string>& Bands() const { return bands_; }

 private:
  std::map<std::string, std::vector<EntrantBand>, std::less<>> calls_;
  std::vector<std::string> bands_;
};

}  // namespace corvane
