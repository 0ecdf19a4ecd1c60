#include "publish/entrant_book.h"

#include "platform/cp1253.h"
#include "state/state.h"

namespace corvane {

void EntrantBook::AddBand(const ProgramState& st, std::string_view band, const StationBook& book,
                          const JudgedBand& judged, const BandAccount& account,
                          const AccountText* accounts) {
  bands_.emplace_back(band);
  // The header of each log of the band, by callsign (the first log of a call that sent two).
  std::map<std::string, const FileRecord*, std::less<>> headers;
  if (!st.record.intake.empty())
    for (const FileRecord& f : st.record.intake.back().files)
      if (f.fate == FileFate::Read) headers.try_emplace(f.callsign, &f);
  const std::vector<int>& places = book.Places();
  const std::vector<StationEntry>& stations = book.Stations();
  for (size_t k = 0; k < stations.size(); ++k) {
    const StationEntry& s = stations[k];
    EntrantBand e;
    e.band = band;
    e.fileName = s.fileName;
    if (!s.share.ranked.empty()) {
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
    if (const auto h = headers.find(s.share.call); h != headers.end()) {
      e.locator = Cp1253ToUtf8(h->second->locatorText);
      e.sectionWritten = Cp1253ToUtf8(h->second->sectionText);
    }
    if (accounts) {
      e.lost = accounts->Lost(s.share.call);
      // Its lines are made only for the analysis: the account's come typed, from Lost.
      if (judged.analysis)
        for (const std::string& line : book.Lines(k).analysis)
          e.analysis.push_back(Cp1253ToUtf8(line));
      book.Done(k);
    }
    calls_[s.share.call].push_back(std::move(e));
  }
}

const std::vector<EntrantBand>& EntrantBook::Of(std::string_view call) const {
  static const std::vector<EntrantBand> kNone;
  const auto it = calls_.find(call);
  return it == calls_.end() ? kNone : it->second;
}

}  // namespace corvane
