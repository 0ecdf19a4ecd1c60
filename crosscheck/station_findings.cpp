#include "crosscheck/station_findings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "crosscheck/confirmation.h"
#include "rules/qso_time.h"
#include "rules/text.h"
#include "state/qso_fields.h"

namespace corvane {

namespace {

constexpr int kDay = 1440;
// A partner's time further off than this is no clock (a wrong match or a wrong day).
constexpr int kClockRange = 180;
// A pair this far apart counts towards looking closer at a log's clock.
constexpr int kClockNoticed = 3;
// More pairs than a log of a real contest has with its partners.
constexpr size_t kMostClockPoints = 1000;

bool AtLeastTwoThirds(int agreeing, int partners) {
  return partners >= kFindingLeastPartners && agreeing * 3 >= partners * kFindingAgreeing;
}

// A serial number as a number: digits only, and not too many of them.
std::optional<int> Serial(std::string_view text) {
  text = TrimView(text);
  if (text.empty() || text.size() > 6 || !IsAllDigits(text)) return std::nullopt;
  int n = 0;
  for (const char c : text) n = n * 10 + (c - '0');
  return n;
}

template <typename T>
T Median(std::vector<T> v) {
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// A log of the band: its records, one after the other in the QSO list.
struct Station {
  int first = 0, end = 0;
  uint64_t firstOffset = 0;
  std::string_view call;
  const FileRecord* file = nullptr;
};

// A partner's QSO matched with a line of the log looked at.
struct Evidence {
  int station;  // the log looked at
  int partner;  // the partner's station
  int record;   // the partner's record
  uint64_t line;
  int offset;  // the log's time minus the partner's, minutes, or MatchedLine::kNoMinutes
};

// One point of a log's clock: the partner's minute (the time as the partners agree on it) and the
// log's offset from it.
struct ClockPoint {
  int minute, offset, partner, record;
  uint64_t line;
};

class Finder {
 public:
  Finder(const ProgramState& st, const JudgedBand& lists)
      : st_(st), qsos_(lists.qsos), outcomes_(lists.outcomes), matched_(lists.matched) {}

  std::vector<StationFinding> Run(std::vector<BustedCall>& busted, std::vector<int>& byFinding) {
    if (!ReadStations()) return {};
    Notice();
    Look();
    HeaderCalls(busted, byFinding);
    std::sort(found_.begin(), found_.end(), [](const StationFinding& a, const StationFinding& b) {
      return std::tie(a.kind, a.callsign, a.file) < std::tie(b.kind, b.callsign, b.file);
    });
    return std::move(found_);
  }

 private:
  // The logs read, in reading order: their records follow each other in the same order.
  bool ReadStations() {
    if (st_.record.intake.empty()) return false;
    int next = 0;
    for (const FileRecord& f : st_.record.intake.back().files) {
      if (f.fate != FileFate::Read || f.qsoLines <= 0) continue;
      Station s;
      s.first = next;
      s.end = next + f.qsoLines;
      next = s.end;
      if (s.end > qsos_.Count()) return false;
      s.firstOffset = qsos_.Offset(s.first);
      s.call = QsoRecord(qsos_.View(s.first), kOwnCall)[kOwnCall];
      s.file = &f;
      stations_.push_back(s);
    }
    if (next != qsos_.Count() || stations_.empty()) return false;
    // The station at the start of each block of the records' text: a log holds a few blocks, so
    // finding the log of a line takes a step or two from there.
    const uint64_t end = qsos_.Offset(qsos_.Count());
    blockStation_.resize(static_cast<size_t>(end >> kBlockBits) + 1);
    size_t at = 0;
    for (size_t b = 0; b < blockStation_.size(); ++b) {
      const uint64_t offset = static_cast<uint64_t>(b) << kBlockBits;
      while (at + 1 < stations_.size() && stations_[at + 1].firstOffset <= offset) ++at;
      blockStation_[b] = static_cast<int>(at);
    }
    return true;
  }

  int StationAtOffset(uint64_t offset) const {
    if (offset < stations_.front().firstOffset) return -1;
    const size_t block =
        std::min(static_cast<size_t>(offset >> kBlockBits), blockStation_.size() - 1);
    size_t at = static_cast<size_t>(blockStation_[block]);
    while (at + 1 < stations_.size() && stations_[at + 1].firstOffset <= offset) ++at;
    return static_cast<int>(at);
  }

  // The partners' QSOs with each log, as the pass matched them: a log is looked at closely only
  // when many of its partners' QSOs failed a check that a fault of its own would fail.
  template <typename Each>
  void ForEachEvidence(Each&& each) const {
    for (int p = 0; p < static_cast<int>(stations_.size()); ++p) {
      const Station& s = stations_[static_cast<size_t>(p)];
      for (int i = s.first; i < s.end; ++i) {
        if (!outcomes_[static_cast<size_t>(i)].Has(QsoOutcome::kJudged)) continue;
        const MatchedLine& m = matched_[static_cast<size_t>(i)];
        if (m.line == MatchedLine::kNoLine) continue;
        const int x = StationAtOffset(m.line);
        if (x < 0 || x == p) continue;
        each(Evidence{x, p, i, m.line,
                      m.minutes == MatchedLine::kNoMinutes ? MatchedLine::kNoMinutes : -m.minutes},
             m);
      }
    }
  }

  void Notice() {
    struct Counts {
      int qsos = 0, locator = 0, serial = 0, report = 0, date = 0, clock = 0;
    };
    std::vector<Counts> counts(stations_.size());
    ForEachEvidence([&](const Evidence& e, const MatchedLine& m) {
      Counts& c = counts[static_cast<size_t>(e.station)];
      ++c.qsos;
      c.locator += (m.mismatches >> kMismatchQth) & 1;
      c.serial += (m.mismatches >> kMismatchSerial) & 1;
      c.report += (m.mismatches >> kMismatchRst) & 1;
      if (e.offset == MatchedLine::kNoMinutes) return;
      if (std::abs(e.offset + kDay) <= kTimeTolerance)
        ++c.date;
      else if (std::abs(e.offset) >= kClockNoticed)
        ++c.clock;
    });
    looked_.assign(stations_.size(), false);
    for (size_t x = 0; x < counts.size(); ++x) {
      const Counts& c = counts[x];
      const int fifth = std::max(kFindingLeastPartners, c.qsos / 5);
      looked_[x] = c.locator >= fifth || c.serial >= fifth || c.report >= fifth ||
                   c.clock >= fifth || c.date >= kFindingLeastPartners;
    }
  }

  void Look() {
    if (std::find(looked_.begin(), looked_.end(), true) == looked_.end()) return;
    std::vector<Evidence> evidence;
    ForEachEvidence([&](const Evidence& e, const MatchedLine&) {
      if (looked_[static_cast<size_t>(e.station)]) evidence.push_back(e);
    });
    std::stable_sort(evidence.begin(), evidence.end(), [](const Evidence& a, const Evidence& b) {
      return std::tie(a.station, a.partner) < std::tie(b.station, b.partner);
    });
    for (size_t from = 0, to = 0; from < evidence.size(); from = to) {
      to = from;
      while (to < evidence.size() && evidence[to].station == evidence[from].station) ++to;
      const std::span<const Evidence> one(evidence.data() + from, to - from);
      const Station& x = stations_[static_cast<size_t>(one.front().station)];
      Locator(x, one);
      SerialOffset(x, one);
      Report(x, one);
      const std::vector<bool> dated = DateNotAdvanced(x, one);
      Clock(x, one, dated);
    }
  }

  // ---- What each kind reads ----

  QsoRecord Partner(const Evidence& e) const { return QsoRecord(qsos_.View(e.record)); }
  QsoRecord Line(const Evidence& e) const { return QsoRecord(qsos_.RecordAt(e.line)); }
  bool Counted(int record) const {
    return outcomes_[static_cast<size_t>(record)].Has(QsoOutcome::kCounted);
  }
  bool Failed(int record, int check) const {
    const QsoOutcome& o = outcomes_[static_cast<size_t>(record)];
    return !o.Has(QsoOutcome::kCounted) && o.Has(QsoOutcome::kPartial) &&
           ((matched_[static_cast<size_t>(record)].mismatches >> check) & 1);
  }
  // The log's own QSOs not counted for a check.
  int OwnFailures(const Station& x, int check) const {
    int n = 0;
    for (int i = x.first; i < x.end; ++i) n += Failed(i, check);
    return n;
  }

  StationFinding Finding(const Station& x, FindingKind kind) const {
    StationFinding f;
    f.callsign = std::string(x.call);
    f.file = x.file->name;
    f.kind = kind;
    return f;
  }

  // Each partner's value (the one most of its QSOs show), counted over the partners.
  struct Vote {
    std::map<std::string, int> partners;  // value -> partners showing it
    int all = 0;
    std::pair<std::string, int> Top() const {
      std::pair<std::string, int> top;
      for (const auto& [value, n] : partners)
        if (n > top.second) top = {value, n};
      return top;
    }
  };
  template <typename ValueOf>
  static Vote Count(std::span<const Evidence> one, ValueOf&& valueOf) {
    Vote vote;
    for (size_t from = 0, to = 0; from < one.size(); from = to) {
      std::map<std::string, int> mine;
      for (to = from; to < one.size() && one[to].partner == one[from].partner; ++to)
        if (const std::optional<std::string> v = valueOf(one[to])) ++mine[*v];
      if (mine.empty()) continue;
      const auto best =
          std::max_element(mine.begin(), mine.end(),
                           [](const auto& a, const auto& b) { return a.second < b.second; });
      ++vote.partners[best->first];
      ++vote.all;
    }
    return vote;
  }

  void Locator(const Station& x, std::span<const Evidence> one) {
    const std::string own(TrimView(QsoRecord(qsos_.View(x.first), kOwnLocator)[kOwnLocator]));
    const Vote vote = Count(one, [&](const Evidence& e) -> std::optional<std::string> {
      const std::string_view v = TrimView(Partner(e)[kRcvdLocator]);
      if (v.empty()) return std::nullopt;
      return UpperAscii(v);
    });
    const auto [value, agreeing] = vote.Top();
    const auto header = vote.partners.find(UpperAscii(own));
    const int showHeader = header == vote.partners.end() ? 0 : header->second;
    if (value == UpperAscii(own) || !AtLeastTwoThirds(agreeing, vote.all) ||
        showHeader >= kMovedLeastPartners)
      return;
    StationFinding f = Finding(x, FindingKind::HeaderLocator);
    f.suggested = value;
    f.agreeing = agreeing;
    f.partners = vote.all;
    for (const Evidence& e : one)
      f.partnerQsos +=
          Failed(e.record, kMismatchQth) && UpperAscii(TrimView(Partner(e)[kRcvdLocator])) == value;
    f.qsos = OwnFailures(x, kMismatchQthOther);
    found_.push_back(std::move(f));
  }

  void SerialOffset(const Station& x, std::span<const Evidence> one) {
    const auto difference = [&](const Evidence& e) -> std::optional<int> {
      const auto logged = Serial(Partner(e)[kRcvdNumber]), sent = Serial(Line(e)[kSentNumber]);
      if (!logged || !sent) return std::nullopt;
      return *logged - *sent;
    };
    const Vote vote = Count(one, [&](const Evidence& e) -> std::optional<std::string> {
      const auto d = difference(e);
      return d ? std::optional<std::string>(std::to_string(*d)) : std::nullopt;
    });
    const auto [value, agreeing] = vote.Top();
    if (value.empty() || value == "0" || !AtLeastTwoThirds(agreeing, vote.all)) return;
    const int offset = std::stoi(value);
    StationFinding f = Finding(x, FindingKind::SentSerialOffset);
    f.suggested = Signed(offset);
    f.agreeing = agreeing;
    f.partners = vote.all;
    for (const Evidence& e : one)
      f.partnerQsos += Failed(e.record, kMismatchSerial) && difference(e) == offset;
    f.qsos = OwnFailures(x, kMismatchSerialOther);
    found_.push_back(std::move(f));
  }

  // Its partners logged another report than the one it says it sent; the report most of them
  // logged is the suggestion.
  void Report(const Station& x, std::span<const Evidence> one) {
    const Vote vote = Count(one, [&](const Evidence& e) -> std::optional<std::string> {
      const std::string_view logged = TrimView(Partner(e)[kRcvdRst]),
                             sent = TrimView(Line(e)[kSentRst]);
      if (logged.empty() || sent.empty()) return std::nullopt;
      return std::string(logged == sent ? "" : logged);
    });
    std::map<std::string, int> differ = vote.partners;
    differ.erase("");
    int agreeing = 0;
    std::pair<std::string, int> top;
    for (const auto& [value, n] : differ) {
      agreeing += n;
      if (n > top.second) top = {value, n};
    }
    if (!AtLeastTwoThirds(agreeing, vote.all)) return;
    StationFinding f = Finding(x, FindingKind::SentReport);
    f.suggested = top.first;
    f.agreeing = agreeing;
    f.partners = vote.all;
    for (const Evidence& e : one) f.partnerQsos += Failed(e.record, kMismatchRst);
    f.qsos = OwnFailures(x, kMismatchRstOther);
    found_.push_back(std::move(f));
  }

  // Its QSOs after midnight a day before the partners' (time of day kept). Marks the evidence the
  // finding explains, which the clock then leaves out.
  std::vector<bool> DateNotAdvanced(const Station& x, std::span<const Evidence> one) {
    std::vector<bool> dated(one.size(), false);
    const std::string& second = st_.settings.secondDay;
    if (second.empty()) return dated;
    std::vector<int> after, behind;  // partners with QSOs after midnight, and those a day behind
    for (size_t k = 0; k < one.size(); ++k) {
      const Evidence& e = one[k];
      if (Partner(e)[kDate] != second) continue;
      after.push_back(e.partner);
      if (e.offset != MatchedLine::kNoMinutes && std::abs(e.offset + kDay) <= kTimeTolerance) {
        behind.push_back(e.partner);
        dated[k] = true;
      }
    }
    for (std::vector<int>* v : {&after, &behind})
      v->erase(std::unique(v->begin(), v->end()), v->end());
    const int agreeing = static_cast<int>(behind.size()), partners = static_cast<int>(after.size());
    if (!AtLeastTwoThirds(agreeing, partners)) return std::vector<bool>(one.size(), false);
    StationFinding f = Finding(x, FindingKind::DateNotAdvanced);
    f.suggested = second;
    f.agreeing = agreeing;
    f.partners = partners;
    for (size_t k = 0; k < one.size(); ++k) f.partnerQsos += dated[k] && !Counted(one[k].record);
    for (int i = x.first; i < x.end; ++i) {
      const MatchedLine& m = matched_[static_cast<size_t>(i)];
      f.qsos += outcomes_[static_cast<size_t>(i)].Has(QsoOutcome::kJudged) && !Counted(i) &&
                m.minutes != MatchedLine::kNoMinutes &&
                std::abs(m.minutes + kDay) <= kTimeTolerance;
    }
    found_.push_back(std::move(f));
    return dated;
  }

  // A clock that jumps (two segments, each at its own offset) or drifts (an offset growing with
  // time), whichever follows the offsets more closely; one constant offset is the clock table's.
  void Clock(const Station& x, std::span<const Evidence> one, const std::vector<bool>& dated) {
    std::vector<ClockPoint> points;
    for (size_t k = 0; k < one.size(); ++k) {
      const Evidence& e = one[k];
      if (dated[k] || e.offset == MatchedLine::kNoMinutes || std::abs(e.offset) > kClockRange)
        continue;
      const QsoRecord r = Partner(e);
      if (const auto minute = minutes_(r[kDate], r[kTime]))
        points.push_back({*minute, e.offset, e.partner, e.record, e.line});
    }
    if (points.size() < 2 * kJumpLeastPairs) return;
    std::stable_sort(points.begin(), points.end(),
                     [](const ClockPoint& a, const ClockPoint& b) { return a.minute < b.minute; });
    // The fits below grow with the square of the points: a log with more pairs than any real one
    // (a hostile one) is thinned evenly through time.
    if (points.size() > kMostClockPoints) {
      std::vector<ClockPoint> thinned;
      for (size_t k = 0; k < kMostClockPoints; ++k)
        thinned.push_back(points[k * points.size() / kMostClockPoints]);
      points.swap(thinned);
    }
    const int n = static_cast<int>(points.size());
    std::vector<int> offsets;
    for (const ClockPoint& p : points) offsets.push_back(p.offset);

    // Two segments: the split with the least deviation from the segments' medians.
    const auto deviation = [&](int from, int to, int median) {
      long long d = 0;
      for (int k = from; k < to; ++k) d += std::abs(offsets[static_cast<size_t>(k)] - median);
      return d;
    };
    const auto medianOf = [&](int from, int to) {
      return Median(std::vector<int>(offsets.begin() + from, offsets.begin() + to));
    };
    long long stepCost = -1;
    int split = 0, before = 0, after = 0;
    for (int s = kJumpLeastPairs; s <= n - kJumpLeastPairs; ++s) {
      const int a = medianOf(0, s), b = medianOf(s, n);
      const long long cost = deviation(0, s, a) + deviation(s, n, b);
      if (stepCost < 0 || cost < stepCost) {
        stepCost = cost;
        split = s;
        before = a;
        after = b;
      }
    }

    // A straight line: the median of the slopes between pairs of points (one wrong pair moves it
    // little), through the median of what is left.
    std::vector<double> slopes;
    for (int a = 0; a < n; ++a)
      for (int b = a + 1; b < n; ++b) {
        const int dt =
            points[static_cast<size_t>(b)].minute - points[static_cast<size_t>(a)].minute;
        if (dt > 0)
          slopes.push_back(static_cast<double>(offsets[static_cast<size_t>(b)] -
                                               offsets[static_cast<size_t>(a)]) /
                           dt);
      }
    if (slopes.empty()) return;
    const double slope = Median(slopes);
    std::vector<double> rest;
    for (const ClockPoint& p : points) rest.push_back(p.offset - slope * p.minute);
    const double intercept = Median(rest);
    const auto fit = [&](const ClockPoint& p) { return intercept + slope * p.minute; };
    double lineCost = 0;
    for (const ClockPoint& p : points) lineCost += std::abs(p.offset - fit(p));
    const int span = points.back().minute - points.front().minute;
    const double change = slope * span;

    // Each segment holds its own offset: most of its pairs within the tolerance of its median
    // (the last few QSOs of a log against partners whose own clocks are off are no segment).
    const auto holds = [&](int from, int to, int median) {
      int fits = 0;
      for (int k = from; k < to; ++k)
        fits += std::abs(offsets[static_cast<size_t>(k)] - median) <= kTimeTolerance;
      return fits >= kJumpLeastPairs && AtLeastTwoThirds(fits, to - from);
    };
    const bool jump = std::abs(after - before) >= kJumpMinutes && holds(0, split, before) &&
                      holds(split, n, after);
    const bool drift = n >= kDriftLeastPairs && std::abs(change) >= kDriftMinutes;
    std::vector<int> partners, agreeing;
    if (jump && (!drift || static_cast<double>(stepCost) <= lineCost)) {
      StationFinding f = Finding(x, FindingKind::ClockJump);
      for (int k = 0; k < n; ++k) {
        const ClockPoint& p = points[static_cast<size_t>(k)];
        partners.push_back(p.partner);
        const bool fits = std::abs(p.offset - (k < split ? before : after)) <= kTimeTolerance;
        if (fits) agreeing.push_back(p.partner);
        if (fits && k >= split && !Counted(p.record)) ++f.partnerQsos;
      }
      const QsoRecord first(qsos_.RecordAt(points[static_cast<size_t>(split)].line));
      f.suggested =
          std::string(first[kDate]) + " " + std::string(first[kTime]) + " " + Signed(after);
      Add(std::move(f), x, partners, agreeing);
    } else if (drift && lineCost < static_cast<double>(stepCost)) {
      StationFinding f = Finding(x, FindingKind::ClockDrift);
      for (const ClockPoint& p : points) {
        partners.push_back(p.partner);
        const bool fits = std::abs(p.offset - fit(p)) <= kTimeTolerance;
        if (fits) agreeing.push_back(p.partner);
        if (fits && std::abs(p.offset) > kTimeTolerance && !Counted(p.record)) ++f.partnerQsos;
      }
      char text[32];
      std::snprintf(text, sizeof text, "%+.1f min/h", slope * 60);
      f.suggested = text;
      Add(std::move(f), x, partners, agreeing);
    }
  }

  // A clock finding stands when enough partners show it.
  void Add(StationFinding f, const Station& x, std::vector<int>& partners,
           std::vector<int>& agreeing) {
    for (std::vector<int>* v : {&partners, &agreeing}) {
      std::sort(v->begin(), v->end());
      v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    f.partners = static_cast<int>(partners.size());
    f.agreeing = static_cast<int>(agreeing.size());
    if (!AtLeastTwoThirds(f.agreeing, f.partners)) return;
    f.qsos = OwnFailures(x, kMismatchDateTime);
    found_.push_back(std::move(f));
  }

  // A log whose partners logged one other call at the times it logged them, a call that sent no
  // log: the probable busted calls naming that log as the station they stood for.
  void HeaderCalls(std::vector<BustedCall>& busted, std::vector<int>& byFinding) {
    std::unordered_map<std::string_view, int> stationOf;
    for (size_t s = 0; s < stations_.size(); ++s)
      stationOf.try_emplace(stations_[s].call, static_cast<int>(s));
    // (station, logged call) -> the busted calls.
    std::map<std::pair<int, std::string>, std::vector<size_t>> claims;
    for (size_t b = 0; b < busted.size(); ++b) {
      const BustedCall& c = busted[b];
      if (!c.noLog || c.candidates.empty()) continue;
      const auto s = stationOf.find(c.candidates.front().call);
      if (s != stationOf.end()) claims[{s->second, c.loggedCall}].push_back(b);
    }
    // A log's partners (the logs it logged a QSO with), counted once per log however many calls
    // are claimed for it.
    std::unordered_map<int, int> partnersOf;
    const auto partnerCount = [&](int station) {
      const auto known = partnersOf.find(station);
      if (known != partnersOf.end()) return known->second;
      const Station& x = stations_[static_cast<size_t>(station)];
      std::vector<int> partners;
      for (int i = x.first; i < x.end; ++i) {
        const auto p = stationOf.find(QsoRecord(qsos_.View(i), kWorkedCall)[kWorkedCall]);
        if (p != stationOf.end() && p->second != station) partners.push_back(p->second);
      }
      std::sort(partners.begin(), partners.end());
      const int count =
          static_cast<int>(std::unique(partners.begin(), partners.end()) - partners.begin());
      partnersOf.emplace(station, count);
      return count;
    };
    std::vector<bool> gone(busted.size(), false);
    for (const auto& [key, list] : claims) {
      std::vector<std::string_view> loggers;
      for (const size_t b : list) loggers.push_back(busted[b].logger);
      std::sort(loggers.begin(), loggers.end());
      loggers.erase(std::unique(loggers.begin(), loggers.end()), loggers.end());
      const int agreeing = static_cast<int>(loggers.size());
      if (agreeing < kFindingLeastPartners) continue;
      const Station& x = stations_[static_cast<size_t>(key.first)];
      const int all = std::max(partnerCount(key.first), agreeing);
      if (!AtLeastTwoThirds(agreeing, all)) continue;
      StationFinding f = Finding(x, FindingKind::HeaderCall);
      f.suggested = key.second;
      f.agreeing = agreeing;
      f.partners = all;
      f.partnerQsos = static_cast<int>(list.size());
      for (int i = x.first; i < x.end; ++i)
        f.qsos += outcomes_[static_cast<size_t>(i)].Has(QsoOutcome::kNotFound) && !Counted(i);
      for (const size_t b : list) {
        gone[b] = true;
        byFinding.push_back(busted[b].record);
        byFinding.push_back(busted[b].candidates.front().record);
        f.bustedCalls.push_back(busted[b]);
      }
      found_.push_back(std::move(f));
    }
    size_t kept = 0;
    for (size_t b = 0; b < busted.size(); ++b) {
      if (gone[b]) continue;
      if (kept != b) busted[kept] = std::move(busted[b]);
      ++kept;
    }
    busted.resize(kept);
  }

  const ProgramState& st_;
  const RecordList& qsos_;
  const std::vector<QsoOutcome>& outcomes_;
  const std::vector<MatchedLine>& matched_;
  mutable QsoMinuteReader minutes_;
  static constexpr int kBlockBits = 10;
  std::vector<Station> stations_;
  std::vector<int> blockStation_;
  std::vector<bool> looked_;
  std::vector<StationFinding> found_;
};

}  // namespace

std::vector<StationFinding> FindStationFaults(const ProgramState& st, const JudgedBand& lists,
                                              std::vector<BustedCall>& busted,
                                              std::vector<int>& byFinding) {
  return Finder(st, lists).Run(busted, byFinding);
}

}  // namespace corvane
