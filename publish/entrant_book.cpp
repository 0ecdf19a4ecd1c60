/*
 * Gathers, per callsign, one entry for each station entry of each band added, joining three
 * sources: the band's station book, its judged ranking and its accounts.
 */
#include "publish/entrant_book.h"

namespace corvane {

void EntrantBook::AddBand(std::string_view band, const StationBook& book, const JudgedBand& judged,
                          const BandAccount& account) {
  const std::vector<int>& places = book.Places();
  for (const StationEntry& s : book.Stations()) {
    EntrantBand e;
    e.band = band;
    e.fileName = s.fileName;
    if (!s.share.ranked.empty()) {
      // This index serves both judged.ranked and places, so the two must stay in the same order.
      const size_t i = s.share.ranked.front();
      const RankedStation& r = judged.ranked[i];
      e.ranked = true;
      e.section = SectionOf(r.line);
      e.place = places[i];
      e.label = r.label;
      e.points = r.points;
      e.qsoLines = r.qsoLines;
      e.confirmed = r.confirmed;
      e.romanian = r.romanian;
    }
    if (const StationAccount* a = account.Of(s.share.call)) e.account = *a;
    calls_[s.share.call].push_back(std::move(e));
  }
}

const std::vector<EntrantBand>& EntrantBook::Of(std::string_view call) const {
  // Static, so that the reference returned for an unknown callsign stays valid.
  static const std::vector<EntrantBand> kNone;
  const auto it = calls_.find(call);
  return it == calls_.end() ? kNone : it->second;
}

}  // namespace corvane
