#include "publish/station_book.h"

#include <map>
#include <optional>
#include <utility>

#include "crosscheck/analysis.h"
#include "platform/share_out.h"
#include "publish/station_reports.h"
#include "ranking/sections.h"

namespace corvane {

namespace {

std::vector<StationShare> ShareOutStations(const CheckLists& lists) {
  std::map<std::string, StationShare> byCall;
  auto share = [&](const std::string& call) -> StationShare& {
    StationShare& s = byCall[call];
    s.call = call;
    return s;
  };
  for (size_t i = 0; i < lists.ranked.size(); ++i) share(lists.ranked[i].call).ranked.push_back(i);
  for (size_t i = 0; i < lists.confirmedParts.size(); ++i)
    share(lists.confirmedParts[i].call).confirmedParts.push_back(i);
  for (size_t i = 0; i < lists.errorParts.size(); ++i)
    share(lists.errorParts[i].call).errorParts.push_back(i);
  std::vector<StationShare> out;
  out.reserve(byCall.size());
  for (auto& [call, s] : byCall) out.push_back(std::move(s));
  return out;
}

std::vector<int> SectionPlaces(const std::vector<RankedStation>& ranked) {
  std::map<Section, int> counters;
  std::vector<int> places;
  places.reserve(ranked.size());
  for (const RankedStation& r : ranked) {
    const Section s = SectionOf(r.line);
    places.push_back(s == Section::None ? 0 : ++counters[s]);
  }
  return places;
}

}  // namespace

StationBook::StationBook(const CheckLists& lists, const AccountText* accounts, size_t maxLines)
    : places_(SectionPlaces(lists.ranked)) {
  std::vector<StationShare> shares = ShareOutStations(lists);
  std::vector<std::string> calls;
  calls.reserve(shares.size());
  for (const StationShare& s : shares) calls.push_back(s.call);
  std::vector<std::string> names = StationFileNames(calls);
  stations_.resize(shares.size());
  for (size_t i = 0; i < shares.size(); ++i) {
    stations_[i].share = std::move(shares[i]);
    stations_[i].fileName = std::move(names[i]);
  }
  std::optional<StationAnalysis> analysis;
  if (lists.analysis) analysis.emplace(*lists.analysis);
  if (!accounts && !analysis) return;
  ShareOut(stations_.size(), 16, [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      StationEntry& s = stations_[i];
      if (accounts) s.account = accounts->Lines(s.share.call);
      if (analysis) s.analysis = analysis->Lines(s.share.call, maxLines);
    }
  });
}

}  // namespace corvane
