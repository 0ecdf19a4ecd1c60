/*
 * Sorts a judged band's list entries by callsign and gives each station one index k, shared by its
 * entry, file name and slot. The constructor settles everything but the text lines. Those are
 * built on demand by Lines and freed by the last Done, so readers on several threads share one
 * copy.
 */
#include "publish/station_book.h"

#include <map>
#include <optional>
#include <utility>

#include "crosscheck/analysis.h"
#include "publish/station_reports.h"
#include "ranking/sections.h"

namespace corvane {

namespace {

std::vector<StationShare> ShareOutStations(const JudgedBand& lists) {
  std::map<std::string, StationShare> byCall;
  auto share = [&](const std::string& call) -> StationShare& {
    // A callsign met in several lists lands on the same entry, and the map's order fixes the order
    // of stations.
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

// Places follow the order of `ranked`: sections A, None, A, B give 1, 0, 2, 1. A line without a
// section gets 0 and uses up no number.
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

StationBook::StationBook(const JudgedBand& lists, const AccountText* accounts, size_t maxLines,
                         int readers)
    : accounts_(accounts), maxLines_(maxLines), places_(SectionPlaces(lists.ranked)) {
  if (lists.analysis) analysis_.emplace(*lists.analysis);
  std::vector<StationShare> shares = ShareOutStations(lists);
  std::vector<std::string> calls;
  calls.reserve(shares.size());
  for (const StationShare& s : shares) calls.push_back(s.call);
  std::vector<std::string> names = StationFileNames(calls);
  stations_.resize(shares.size());
  slots_ = std::make_unique<Slot[]>(shares.size());
  for (size_t i = 0; i < shares.size(); ++i) {
    stations_[i].share = std::move(shares[i]);
    stations_[i].fileName = std::move(names[i]);
    slots_[i].left.store(readers, std::memory_order_relaxed);
  }
}

const StationLines& StationBook::Lines(size_t k) const {
  Slot& slot = slots_[k];
  // Other threads asking for station k wait here; if the making throws, the next caller tries
  // again.
  std::call_once(slot.made, [&] {
    const std::string& call = stations_[k].share.call;
    if (accounts_) slot.lines.account = accounts_->Lines(call);
    if (analysis_) slot.lines.analysis = analysis_->Lines(call, maxLines_);
  });
  return slot.lines;
}

void StationBook::Done(size_t k) const {
  Slot& slot = slots_[k];
  // fetch_sub returns the count before the subtraction: with two readers the second sees 1 and
  // frees the lines. Each reader calls Done once, after its last use of the reference, since a
  // later Lines(k) finds them empty.
  if (slot.left.fetch_sub(1, std::memory_order_acq_rel) == 1) slot.lines = {};
}

}  // namespace corvane
