#include "crosscheck/analysis.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

#include "crosscheck/account.h"
#include "crosscheck/confirmation.h"
#include "crosscheck/hash_slots.h"
#include "crosscheck/station_findings.h"
#include "platform/cp1253.h"
#include "platform/fs.h"
#include "rules/qso_time.h"
#include "rules/text.h"
#include "rules/validators.h"
#include "state/qso_fields.h"

namespace corvane {

bool OneEditApart(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  if (a.size() < b.size()) return a.substr(i) == b.substr(i + 1);
  if (i == a.size()) return false;  // the same text
  if (a.substr(i + 1) == b.substr(i + 1)) return true;
  return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] &&
         a.substr(i + 2) == b.substr(i + 2);
}

bool PortableTwins(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  return b.size() == a.size() + 2 && b.substr(0, a.size()) == a && b.substr(a.size()) == "/P";
}

namespace {

// Longer texts are no callsigns; leaving them out bounds the work of a hostile log.
constexpr size_t kLongestCall = 20;

// The error report's reasons, in the order its texts are checked.
constexpr int kNoLogReason = 0, kNotFoundReason = 1, kDoubleReason = 2, kFirstMismatchReason = 3;

// What explains a QSO not counted: bits per record.
constexpr uint8_t kByCall = 1, kByClock = 2;

std::string ReasonName(int reason) {
  switch (reason) {
    case kNoLogReason:
      return "No log from";
    case kNotFoundReason:
      return "No such qso found";
    case kDoubleReason:
      return "Double, already counted";
    default: {
      // " Qth mismatch," reads "Qth mismatch".
      std::string_view text = kMismatchTexts[static_cast<size_t>(reason - kFirstMismatchReason)];
      text.remove_prefix(1);
      text.remove_suffix(1);
      return std::string(text);
    }
  }
}

// Callsigns and a number for each, found by hash.
class CallTable {
 public:
  // The callsign's number; -1 when it has none.
  int Find(std::string_view call) const {
    return table_.Find(HashText(call),
                       [&](int32_t i) { return calls_[static_cast<size_t>(i)] == call; });
  }
  // The callsign's number, given it if new.
  int Add(std::string_view call) {
    const int at = Find(call);
    if (at >= 0) return at;
    calls_.emplace_back(call);
    table_.Insert(HashText(call), static_cast<int32_t>(calls_.size() - 1));
    return static_cast<int>(calls_.size() - 1);
  }

 private:
  std::vector<std::string> calls_;
  HashSlots table_;
};

class Analyzer {
 public:
  Analyzer(const ProgramState& st, const JudgedBand& lists)
      : st_(st),
        lists_(lists),
        qsos_(lists.qsos),
        outcomes_(lists.outcomes),
        matched_(lists.matched),
        errorParts_(lists.errorParts),
        explained_(lists.outcomes.size(), 0) {
    result_.bandLabel = st.settings.bandLabel;
    result_.contestDate = st.settings.contestDate;
  }

  BandAnalysis Run() {
    Scan();
    MeasureClocks();
    FindBustedCalls();
    // Before the uniques, which point into the busted calls a station finding may take over.
    std::vector<int> byFinding;
    result_.stationFindings = FindStationFaults(st_, lists_, result_.busted, byFinding);
    for (const int record : byFinding)
      if (record >= 0 && static_cast<size_t>(record) < explained_.size())
        explained_[static_cast<size_t>(record)] |= kByCall;
    FindUniques();
    CountReasons();
    return std::move(result_);
  }

 private:
  // A QSO not counted, filed under the callsign it was logged with, in time order.
  struct OpenLine {
    uint32_t worked;  // hash of the worked callsign
    int32_t minute;
    int32_t record;
    bool operator<(const OpenLine& o) const {
      return std::tie(worked, minute, record) < std::tie(o.worked, o.minute, o.record);
    }
  };
  // A QSO with a station that sent no log.
  struct NoLogQso {
    uint32_t worked;  // hash of the worked callsign
    int32_t record;
  };

  // Most lines of the time window looked at for one QSO: the window of a real log holds a few; a
  // hostile one of thousands of QSOs in one minute must not make the work grow with its square.
  static constexpr int kMostLinesPerQso = 1000;

  std::string_view View(int i) const { return qsos_.View(i); }
  static bool WithinTolerance(int minutes) { return std::abs(minutes) <= kTimeTolerance; }

  // The correction of a flagged clock, in minutes to take off the log's times; 0 for the rest.
  int ClockCorrection(std::string_view call) const {
    const int at = flagged_.Find(call);
    return at < 0 ? 0 : flaggedMinutes_[static_cast<size_t>(at)];
  }

  // One pass over the records for what every part needs: each log's time differences with its
  // partners, the QSOs not counted by the callsign they were logged with, the QSOs to explain.
  void Scan() {
    constexpr size_t kNone = std::numeric_limits<size_t>::max();
    size_t part = 0, clock = kNone;
    for (int i = 0; i < static_cast<int>(outcomes_.size()); ++i) {
      const QsoOutcome& o = outcomes_[static_cast<size_t>(i)];
      if (!o.Has(QsoOutcome::kJudged)) continue;  // left out of the pass
      // A record's station is that of the part of the error list its entries open in, so a
      // counted record's text is never read.
      for (; part + 1 < errorParts_.size() &&
             o.firstError > static_cast<uint32_t>(errorParts_[part + 1].first);
           ++part)
        clock = kNone;
      if (clock == kNone) {
        const std::string& own = errorParts_.at(part).call;
        clock = static_cast<size_t>(clocks_.Add(own));
        if (clock == result_.clocks.size()) {
          result_.clocks.push_back(ClockOffset{own});
          differences_.emplace_back();
        }
      }
      const MatchedLine& m = matched_[static_cast<size_t>(i)];
      if (m.line != MatchedLine::kNoLine && m.minutes != MatchedLine::kNoMinutes)
        differences_[clock].push_back(m.minutes);
      if (o.Has(QsoOutcome::kCounted)) continue;
      const QsoRecord r(View(i), kWorkedCall);
      const uint32_t worked = HashText(r[kWorkedCall]);
      if (const auto minute = minutes_(r[kDate], r[kTime])) open_.push_back({worked, *minute, i});
      if (o.Has(QsoOutcome::kNoLog)) noLog_.push_back({worked, i});
      if (o.Has(QsoOutcome::kNoLog) || o.Has(QsoOutcome::kNotFound)) missing_.push_back(i);
      if (o.Has(QsoOutcome::kPartial) && (m.mismatches & (1u << kMismatchDateTime)))
        dateTime_.push_back(i);
    }
    std::sort(open_.begin(), open_.end());
  }

  // Each log's median time difference over its QSOs matched on both callsigns whatever the time:
  // the confirmed ones, and the near matches the pass reported (a clock off by more than the
  // tolerance leaves no confirmed QSO to measure it by).
  void MeasureClocks() {
    for (size_t c = 0; c < result_.clocks.size(); ++c) {
      std::vector<int>& d = differences_[c];
      ClockOffset& clock = result_.clocks[c];
      clock.pairs = static_cast<int>(d.size());
      if (d.empty()) continue;
      // Of an even count's two middle values the one nearer zero: a minute some pair really
      // showed, and no clock called off on the strength of half its pairs.
      const auto mid = d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2);
      std::nth_element(d.begin(), mid, d.end());
      clock.median = *mid;
      if (d.size() % 2 == 0) {
        const int lower = *std::max_element(d.begin(), mid);
        if (std::abs(lower) < std::abs(clock.median)) clock.median = lower;
      }
      clock.flagged = clock.pairs >= kClockLeastPairs && std::abs(clock.median) > kClockFlag;
      if (clock.flagged) {
        flagged_.Add(clock.call);
        flaggedMinutes_.push_back(clock.median);
      }
    }
    differences_.clear();

    for (const int i : dateTime_) {
      const QsoRecord r(View(i));
      ClockOffset& clock = result_.clocks[static_cast<size_t>(clocks_.Find(r[kOwnCall]))];
      ++clock.failures;
      const int own = ClockCorrection(r[kOwnCall]), partner = ClockCorrection(r[kWorkedCall]);
      if (own == 0 && partner == 0) continue;
      const QsoRecord line(qsos_.RecordAt(matched_[static_cast<size_t>(i)].line));
      const auto mine = minutes_(r[kDate], r[kTime]), theirs = minutes_(line[kDate], line[kTime]);
      if (!mine || !theirs) continue;
      const QsoMoment a = QsoMomentOf(*mine - own), b = QsoMomentOf(*theirs - partner);
      if (CheckDateTime(a.date, b.date, st_.settings.contestDate, st_.settings.secondDay, a.time,
                        b.time)) {
        ++clock.explained;
        explained_[static_cast<size_t>(i)] |= kByClock;
      }
    }
    std::sort(result_.clocks.begin(), result_.clocks.end(),
              [](const ClockOffset& a, const ClockOffset& b) { return a.call < b.call; });
  }

  // A line of the candidate's log already matched, within the tolerance, by a QSO the logger
  // logged with the candidate is that QSO's and explains nothing else.
  bool Taken(int record, std::string_view candidate, std::string_view logger) const {
    const MatchedLine& m = matched_[static_cast<size_t>(record)];
    if (m.line == MatchedLine::kNoLine || m.minutes == MatchedLine::kNoMinutes) return false;
    return WithinTolerance(m.minutes) ||
           WithinTolerance(m.minutes - ClockCorrection(candidate) + ClockCorrection(logger));
  }

  // For each QSO not counted because the worked call sent no log or its log lacks the QSO: the
  // QSOs not counted that other logs hold with the logger at about that time, filed under the
  // logger's callsign in time order (a counted one is the QSO it was counted for). A log among
  // them whose callsign is one edit or "/P" away from the logged call is a candidate. The work per
  // QSO is one look-up and the few lines of its time window, never a pass over the band's logs.
  void FindBustedCalls() {
    std::vector<int> shifts = {0};  // the flagged clocks' corrections a candidate's log may have
    for (const int m : flaggedMinutes_) shifts.push_back(m);
    std::sort(shifts.begin(), shifts.end());
    shifts.erase(std::unique(shifts.begin(), shifts.end()), shifts.end());

    std::vector<std::pair<int, int>> windows;
    std::vector<std::pair<int, std::vector<BustCandidate>>> found;  // QSO, its candidates
    uint32_t groupHash = 0;
    std::string_view groupCall;
    auto groupFrom = open_.end(), groupTo = open_.end();
    for (const int i : missing_) {
      const QsoRecord r(View(i));
      const std::string_view logger = r[kOwnCall], logged = r[kWorkedCall];
      const auto mine = minutes_(r[kDate], r[kTime]);
      if (!mine || logged.size() > kLongestCall) continue;
      // As logged, and with the flagged clocks of the logger and of the candidate corrected.
      windows.clear();
      windows.emplace_back(*mine - kTimeTolerance, *mine + kTimeTolerance);
      const int own = ClockCorrection(logger);
      for (const int shift : shifts)
        windows.emplace_back(*mine - own + shift - kTimeTolerance,
                             *mine - own + shift + kTimeTolerance);
      std::sort(windows.begin(), windows.end());

      // The lines filed under the logger's callsign, found once for its run of QSOs.
      const uint32_t h = HashText(logger);
      if (h != groupHash || logger != groupCall) {
        groupHash = h;
        groupCall = logger;
        groupFrom = std::lower_bound(open_.begin(), open_.end(),
                                     OpenLine{h, std::numeric_limits<int32_t>::min(), -1});
        groupTo = std::upper_bound(groupFrom, open_.end(),
                                   OpenLine{h, std::numeric_limits<int32_t>::max(), 0});
      }
      std::vector<BustCandidate> candidates;
      int looked = 0, until = std::numeric_limits<int>::min();
      for (const auto& [from, to] : windows) {
        for (auto it =
                 std::lower_bound(groupFrom, groupTo, OpenLine{h, std::max(from, until + 1), -1});
             it != groupTo && it->minute <= to && looked < kMostLinesPerQso; ++it, ++looked) {
          const QsoRecord line(View(it->record));
          const std::string_view call = line[kOwnCall];
          if (!SameBytes(line[kWorkedCall], logger) || SameBytes(call, logger) ||
              (!OneEditApart(logged, call) && !PortableTwins(logged, call)))
            continue;
          auto c = Candidate(r, *mine, line, it->record);
          if (!c) continue;
          const auto same = std::find_if(candidates.begin(), candidates.end(),
                                         [&](const BustCandidate& k) { return k.call == c->call; });
          if (same == candidates.end())
            candidates.push_back(std::move(*c));
          else if (Better(*c, *same))
            *same = std::move(*c);
        }
        until = std::max(until, to);  // overlapping windows read each line once
      }
      if (!candidates.empty()) found.emplace_back(i, std::move(candidates));
    }
    ShareLines(found);
    for (auto& [i, candidates] : found) {
      if (candidates.empty()) continue;
      std::sort(candidates.begin(), candidates.end(), Better);
      AddBustedCall(i, QsoRecord(View(i)),
                    outcomes_[static_cast<size_t>(i)].Has(QsoOutcome::kNoLog),
                    std::move(candidates));
    }
  }

  // A line of another log stands for one QSO: when several QSOs point at it, the one it agrees
  // with best keeps it (the earlier one of equals), and the others lose it as a candidate.
  static void ShareLines(std::vector<std::pair<int, std::vector<BustCandidate>>>& found) {
    struct Claim {
      int line;
      size_t qso, candidate;
    };
    std::vector<Claim> claims;
    for (size_t q = 0; q < found.size(); ++q)
      for (size_t c = 0; c < found[q].second.size(); ++c)
        claims.push_back({found[q].second[c].record, q, c});
    const auto of = [&](const Claim& k) -> const BustCandidate& {
      return found[k.qso].second[k.candidate];
    };
    std::sort(claims.begin(), claims.end(), [&](const Claim& a, const Claim& b) {
      if (a.line != b.line) return a.line < b.line;
      if (Better(of(a), of(b))) return true;
      if (Better(of(b), of(a))) return false;
      return a.qso < b.qso;
    });
    for (size_t k = 1; k < claims.size(); ++k)
      if (claims[k].line == claims[k - 1].line)
        found[claims[k].qso].second[claims[k].candidate].record = -1;
    for (auto& [i, candidates] : found)
      std::erase_if(candidates, [](const BustCandidate& c) { return c.record < 0; });
  }

  // The candidate's line as evidence, when it lies within the tolerance of the logger's QSO (as
  // logged, or with the flagged clocks corrected) and no QSO of the logger has it already.
  std::optional<BustCandidate> Candidate(const QsoRecord& r, int mine, const QsoRecord& line,
                                         int at) const {
    const auto theirs = minutes_(line[kDate], line[kTime]);
    if (!theirs) return std::nullopt;
    BustCandidate c;
    c.minutes = mine - *theirs;
    c.corrected = c.minutes - ClockCorrection(r[kOwnCall]) + ClockCorrection(line[kOwnCall]);
    if (!WithinTolerance(c.minutes) && !WithinTolerance(c.corrected)) return std::nullopt;
    if (Taken(at, line[kOwnCall], r[kOwnCall])) return std::nullopt;
    c.call = std::string(line[kOwnCall]);
    c.record = at;
    c.date = std::string(line[kDate]);
    c.time = std::string(line[kTime]);
    c.sentNr = std::string(line[kSentNumber]);
    c.rcvdNr = std::string(line[kRcvdNumber]);
    c.ownLocator = std::string(line[kOwnLocator]);
    c.rcvdLocator = std::string(line[kRcvdLocator]);
    c.rcvdNrAgrees = SameNumber(r[kRcvdNumber], line[kSentNumber]);
    c.sentNrAgrees = SameNumber(r[kSentNumber], line[kRcvdNumber]);
    c.locatorAgrees = SameBytes(r[kRcvdLocator], line[kOwnLocator]);
    c.ownLocatorAgrees = SameBytes(r[kOwnLocator], line[kRcvdLocator]);
    return c;
  }

  // The exchange agreeing as the logger copied it, then more items agreeing, then nearer in time.
  static bool Better(const BustCandidate& a, const BustCandidate& b) {
    const auto key = [](const BustCandidate& c) {
      return std::tuple(!c.ExchangeAgrees(), -c.Agreements(),
                        std::min(std::abs(c.minutes), std::abs(c.corrected)));
    };
    if (key(a) != key(b)) return key(a) < key(b);
    return a.call < b.call;
  }

  void AddBustedCall(int i, const QsoRecord& r, bool noLog, std::vector<BustCandidate> cands) {
    BustedCall b;
    b.record = i;
    b.logger = std::string(r[kOwnCall]);
    b.date = std::string(r[kDate]);
    b.time = std::string(r[kTime]);
    b.loggedCall = std::string(r[kWorkedCall]);
    b.sentNr = std::string(r[kSentNumber]);
    b.rcvdNr = std::string(r[kRcvdNumber]);
    b.ownLocator = std::string(r[kOwnLocator]);
    b.rcvdLocator = std::string(r[kRcvdLocator]);
    b.noLog = noLog;
    const BustCandidate& first = cands.front();
    if (cands.size() == 1)
      b.confidence = first.ExchangeAgrees() ? Confidence::High
                     : first.rcvdNrAgrees || first.sentNrAgrees || first.locatorAgrees
                         ? Confidence::Medium
                         : Confidence::Low;
    else
      b.confidence = first.ExchangeAgrees() && !cands[1].ExchangeAgrees() ? Confidence::Medium
                                                                          : Confidence::Low;
    if (b.confidence != Confidence::Low) {
      explained_[static_cast<size_t>(i)] |= kByCall;
      // The probable station's own QSO failed for the same reason: the logger has it under
      // another call.
      explained_[static_cast<size_t>(first.record)] |= kByCall;
    }
    b.candidates = std::move(cands);
    result_.busted.push_back(std::move(b));
  }

  // Worked calls with no log of their own that one log alone holds, station by station.
  void FindUniques() {
    const auto fields = [&](int i) { return QsoRecord(View(i), kWorkedCall); };
    // By call (the hash first, the text only where hashes meet), each call's QSOs in list order.
    std::sort(noLog_.begin(), noLog_.end(), [&](const NoLogQso& a, const NoLogQso& b) {
      if (a.worked != b.worked) return a.worked < b.worked;
      const int text = fields(a.record)[kWorkedCall].compare(fields(b.record)[kWorkedCall]);
      return text != 0 ? text < 0 : a.record < b.record;
    });
    struct Unique {
      int record, qsos;
    };
    std::vector<Unique> unique;
    for (size_t from = 0, to = 0; from < noLog_.size(); from = to) {
      to = from + 1;
      bool one = true;  // one logger
      if (to < noLog_.size() && noLog_[to].worked == noLog_[from].worked) {
        // Most calls are in one QSO; the text is read only for those in more.
        const QsoRecord first = fields(noLog_[from].record);
        for (; to < noLog_.size() && noLog_[to].worked == noLog_[from].worked; ++to) {
          const QsoRecord r = fields(noLog_[to].record);
          if (r[kWorkedCall] != first[kWorkedCall]) break;
          one = one && r[kOwnCall] == first[kOwnCall];
        }
      }
      if (one) unique.push_back({noLog_[from].record, static_cast<int>(to - from)});
    }
    // In list order, so that the records are read one after the other.
    std::sort(unique.begin(), unique.end(),
              [](const Unique& a, const Unique& b) { return a.record < b.record; });
    result_.uniques.reserve(unique.size());
    size_t busted = 0;
    for (const Unique& u : unique) {
      const QsoRecord r(View(u.record), kWorkedCall);
      while (busted < result_.busted.size() && result_.busted[busted].record < u.record) ++busted;
      const bool found =
          busted < result_.busted.size() && result_.busted[busted].record == u.record;
      result_.uniques.push_back({std::string(r[kWorkedCall]), std::string(r[kOwnCall]), u.record,
                                 u.qsos, std::string(r[kDate]), std::string(r[kTime]),
                                 found ? static_cast<int>(busted) : -1});
    }
  }

  // QSOs not counted by the error report's reasons; a near match failing two checks counts under
  // both. A busted call explains a missing log or QSO, a clock a date/time error.
  void CountReasons() {
    std::vector<ReasonCount> rows(kFirstMismatchReason + kMismatchCount);
    for (size_t k = 0; k < rows.size(); ++k) rows[k].reason = ReasonName(static_cast<int>(k));
    const auto add = [&](int reason, bool explained) {
      ++rows[static_cast<size_t>(reason)].qsos;
      rows[static_cast<size_t>(reason)].explained += explained;
    };
    for (size_t i = 0; i < outcomes_.size(); ++i) {
      const QsoOutcome& o = outcomes_[i];
      if (!o.Has(QsoOutcome::kJudged) || o.Has(QsoOutcome::kCounted)) continue;
      const uint8_t why = explained_[i];
      ++result_.notCounted;
      result_.explained += why != 0;
      if (o.Has(QsoOutcome::kNoLog)) add(kNoLogReason, why & kByCall);
      if (o.Has(QsoOutcome::kNotFound)) add(kNotFoundReason, why & kByCall);
      if (o.Has(QsoOutcome::kDouble)) add(kDoubleReason, false);
      if (o.Has(QsoOutcome::kPartial))
        for (int m = 0; m < kMismatchCount; ++m)
          if (matched_[i].mismatches & (1u << m))
            add(kFirstMismatchReason + m, m == kMismatchDateTime && (why & kByClock));
    }
    for (ReasonCount& row : rows)
      if (row.qsos > 0) result_.reasons.push_back(std::move(row));
  }

  const ProgramState& st_;
  const JudgedBand& lists_;
  const RecordList& qsos_;
  const std::vector<QsoOutcome>& outcomes_;
  const std::vector<MatchedLine>& matched_;
  mutable QsoMinuteReader minutes_;
  const std::vector<ListPart>& errorParts_;
  std::vector<uint8_t> explained_;  // per record: kByCall, kByClock
  CallTable clocks_;                // own callsign -> its entry of result_.clocks, as first read
  std::vector<std::vector<int>> differences_;  // per entry of result_.clocks
  CallTable flagged_;                          // the logs whose clock is flagged
  std::vector<int> flaggedMinutes_;            // and each one's median
  std::vector<OpenLine> open_;
  std::vector<NoLogQso> noLog_;
  std::vector<int> missing_;   // QSOs whose worked call sent no log, or whose log lacks them
  std::vector<int> dateTime_;  // QSOs not counted that failed the date/time check
  BandAnalysis result_;
};

// ---- The text ----

// "005=005" when the two copies agree, "005<>007" when they do not.
std::string Pair(std::string_view mine, std::string_view theirs, bool agree) {
  return std::string(mine) + (agree ? "=" : "<>") + std::string(theirs);
}

std::string BustEvidence(const BustedCall& b, const BustCandidate& c) {
  std::string time = c.call + " " + c.date + " " + c.time + " (" + Signed(c.minutes) + " min";
  if (c.corrected != c.minutes) time += ", " + Signed(c.corrected) + " with the clocks corrected";
  return time + "): nr rcvd " + Pair(b.rcvdNr, c.sentNr, c.rcvdNrAgrees) + " sent " +
         Pair(b.sentNr, c.rcvdNr, c.sentNrAgrees) + ", loc rcvd " +
         Pair(b.rcvdLocator, c.ownLocator, c.locatorAgrees) + " sent " +
         Pair(b.ownLocator, c.rcvdLocator, c.ownLocatorAgrees);
}

// The partners' QSOs a wrong header callsign explains, a few a line: once, under the finding.
void AppendExplainedBusts(std::vector<std::string>& out, const StationFinding& f) {
  if (f.bustedCalls.empty()) return;
  out.push_back("    the partners' QSOs it explains, logged as " + f.suggested + ":");
  std::string line;
  for (const BustedCall& b : f.bustedCalls) {
    const std::string item = b.logger + " " + b.date + " " + b.time;
    if (!line.empty() && line.size() + item.size() > 90) {
      out.push_back("      " + line + ",");
      line.clear();
    }
    line += (line.empty() ? "" : ", ") + item;
  }
  out.push_back("      " + line);
}

// What a station finding says, in a sentence to the station.
std::string FindingSentence(const StationFinding& f) {
  const std::string of = std::to_string(f.agreeing) + " of " + std::to_string(f.partners) +
                         (f.partners == 1 ? " partner" : " partners");
  std::string text;
  switch (f.kind) {
    case FindingKind::HeaderLocator:
      text = "locator in the header: " + of + " logged " + f.suggested + " for you";
      break;
    case FindingKind::HeaderCall:
      text = "callsign in the header: " + of + " logged you as " + f.suggested +
             ", a call that sent no log";
      break;
    case FindingKind::SentSerialOffset:
      text = "sent serial numbers: " + of + " logged yours " + f.suggested;
      break;
    case FindingKind::SentReport:
      text =
          "sent reports: " + of + " logged another report than you did, most often " + f.suggested;
      break;
    case FindingKind::DateNotAdvanced:
      text = "date not advanced at midnight: " + of + " logged your QSOs after midnight on " +
             f.suggested;
      break;
    case FindingKind::ClockJump:
      text = "clock jump: from your QSO of " + f.suggested + " min, against " + of;
      break;
    case FindingKind::ClockDrift:
      text = "clock drift: " + f.suggested + " against " + of;
      break;
  }
  return text + "; it would explain " + std::to_string(f.qsos) + " of your QSOs not counted and " +
         std::to_string(f.partnerQsos) + " of your partners'";
}

}  // namespace

BandAnalysis AnalyzeBand(const ProgramState& st, const JudgedBand& lists) {
  const size_t records = static_cast<size_t>(lists.qsos.Count());
  if (lists.outcomes.size() != records || lists.matched.size() != records)
    throw std::logic_error("the analysis needs each QSO record's outcome and matched line");
  BandAnalysis analysis = Analyzer(st, lists).Run();
  analysis.summary = SummaryOf(lists);
  return analysis;
}

std::vector<std::string> AnalysisLines(const BandAnalysis& a) {
  std::vector<std::string> out;
  const std::string& d = a.contestDate;
  out.push_back(
      "Analysis of the " + a.bandLabel + " MHz band, contest of " +
      (d.size() == 6 ? "20" + d.substr(0, 2) + "-" + d.substr(2, 2) + "-" + d.substr(4) : d));
  out.push_back(
      "For information: the scores stand as the check reports give them. Rules in the README.");
  out.push_back("");

  // The band at a glance: how its QSOs fared, over the QSOs that could be checked.
  const BandSummary& sum = a.summary;
  const auto share = [&](int n) {
    if (sum.checkable <= 0) return std::string();
    char text[16];
    std::snprintf(text, sizeof text, "%5.1f%%",
                  100.0 * static_cast<double>(n) / static_cast<double>(sum.checkable));
    return std::string(text);
  };
  out.push_back("QSOs of the band: " + std::to_string(sum.qsos) + ", of which " +
                std::to_string(sum.checkable) +
                " could be checked (the worked station sent a log)");
  for (const auto& [what, n] : {std::pair{"confirmed", sum.confirmed},
                                {"not in the other log", sum.notInLog},
                                {"near match, an item copied wrong", sum.busted},
                                {"double", sum.doubles}})
    out.push_back("  " + PadRight(what, 34) + PadLeft(std::to_string(n), 7) + "  " + share(n));
  out.push_back("  " + PadRight("worked station sent no log", 34) +
                PadLeft(std::to_string(sum.noLog), 7) + ", of them unique (in one log only) " +
                std::to_string(sum.unique));
  out.push_back("");

  out.push_back("QSOs not counted, by the error report's reason");
  out.push_back("  " + PadRight("reason", 30) + PadLeft("QSOs", 7) + PadLeft("explained", 11));
  for (const ReasonCount& r : a.reasons)
    out.push_back("  " + PadRight(r.reason, 30) + PadLeft(std::to_string(r.qsos), 7) +
                  PadLeft(std::to_string(r.explained), 11));
  out.push_back("  " + PadRight("all QSOs not counted", 30) +
                PadLeft(std::to_string(a.notCounted), 7) +
                PadLeft(std::to_string(a.explained), 11));
  out.push_back("  (a QSO not counted for two reasons is in both rows, once in the last one)");
  out.push_back("");

  out.push_back("Probable busted calls: " + std::to_string(a.busted.size()));
  out.push_back(
      "  (below each, the probable station's QSO with the station: its time, how far apart, then "
      "each");
  out.push_back(
      "  serial number and locator as the station copied it against that station's copy, = or "
      "<>)");
  out.push_back("  " + PadRight("station", 13) + PadRight("date", 7) + PadRight("time", 5) +
                PadRight("logged", 13) + PadRight("probably", 13) + PadRight("confidence", 11) +
                "the logged call");
  for (const BustedCall& b : a.busted) {
    out.push_back("  " + PadRight(b.logger, 13) + PadRight(b.date, 7) + PadRight(b.time, 5) +
                  PadRight(b.loggedCall, 13) + PadRight(b.candidates.front().call, 13) +
                  PadRight(ConfidenceText(b.confidence), 11) +
                  (b.noLog ? "sent no log" : "has no such QSO"));
    for (size_t k = 0; k < b.candidates.size(); ++k)
      out.push_back(std::string(k == 0 ? "    " : "    or ") + BustEvidence(b, b.candidates[k]));
  }
  out.push_back("");

  out.push_back("Station findings: faults of one log that its partners' logs agree on: " +
                std::to_string(a.stationFindings.size()));
  out.push_back("  " + PadRight("log", 13) + PadRight("file", 17) + PadRight("finding", 19) +
                PadRight("suggested", 20) + PadLeft("agreeing", 9) + "  " +
                "QSOs not counted it explains (its own, its partners')");
  for (const StationFinding& f : a.stationFindings) {
    out.push_back("  " + PadRight(f.callsign, 13) + PadRight(f.file, 17) +
                  PadRight(FindingKindText(f.kind), 19) + PadRight(f.suggested, 20) +
                  PadLeft(std::to_string(f.agreeing) + "/" + std::to_string(f.partners), 9) + "  " +
                  std::to_string(f.qsos) + ", " + std::to_string(f.partnerQsos));
    AppendExplainedBusts(out, f);
  }
  out.push_back("");

  out.push_back("Uniques: calls in one log only, with no log of their own: " +
                std::to_string(a.uniques.size()));
  out.push_back("  " + PadRight("call", 13) + PadRight("logged by", 13) + PadLeft("QSOs", 4) +
                "  " + PadRight("first QSO", 13) + "probably");
  for (const UniqueCall& u : a.uniques) {
    std::string line = PadRight(u.call, 13) + PadRight(u.logger, 13) +
                       PadLeft(std::to_string(u.qsos), 4) + "  " +
                       PadRight(u.date + " " + u.time, 13);
    if (u.busted >= 0) {
      const BustedCall& b = a.busted[static_cast<size_t>(u.busted)];
      line += b.candidates.front().call + " (" + ConfidenceText(b.confidence) + ")";
    }
    out.push_back("  " + Trim(line));
  }
  out.push_back("");

  int flagged = 0;
  for (const ClockOffset& c : a.clocks) flagged += c.flagged;
  out.push_back("Clock offsets: median of the log's time minus its partners', " +
                std::to_string(flagged) + " off by more than " + std::to_string(kClockFlag) +
                " min");
  out.push_back("  " + PadRight("log", 13) + PadLeft("pairs", 6) + PadLeft("median", 8) + "  " +
                PadRight("flag", 5) + PadLeft("date/time errors", 17) +
                PadLeft("pass corrected", 16));
  for (const ClockOffset& c : a.clocks) {
    std::string line = "  " + PadRight(c.call, 13) + PadLeft(std::to_string(c.pairs), 6) +
                       PadLeft(c.pairs > 0 ? Signed(c.median) + " min" : "-", 8) + "  " +
                       PadRight(c.flagged ? "OFF" : "", 5) +
                       PadLeft(std::to_string(c.failures), 17);
    if (c.flagged) line += PadLeft(std::to_string(c.explained), 16);
    out.push_back(line);
  }
  return out;
}

StationAnalysis::StationAnalysis(const BandAnalysis& analysis) : analysis_(analysis) {
  for (size_t i = 0; i < analysis.busted.size(); ++i) {
    const BustedCall& b = analysis.busted[i];
    byCall_[b.logger].busted.push_back(i);
    if (b.confidence != Confidence::Low)
      byCall_[b.candidates.front().call].bustedByOthers.push_back(i);
  }
  for (size_t i = 0; i < analysis.uniques.size(); ++i)
    byCall_[analysis.uniques[i].logger].uniques.push_back(i);
  for (const ClockOffset& c : analysis.clocks) byCall_[c.call].clock = &c;
  for (size_t i = 0; i < analysis.stationFindings.size(); ++i)
    byCall_[analysis.stationFindings[i].callsign].findings.push_back(i);
}

std::vector<std::string> StationAnalysis::Lines(const std::string& call, size_t maxItems) const {
  std::vector<std::string> out = {
      "  ", "======  Analysis of " + call + " log (for information: the score stands)  ======"};
  const auto it = byCall_.find(call);
  if (it == byCall_.end()) {
    out.push_back("Nothing found.");
    return out;
  }
  const Items& items = it->second;
  for (const size_t i : items.findings) {
    const StationFinding& f = analysis_.stationFindings[i];
    out.push_back("Your log, " + FindingSentence(f));
    AppendExplainedBusts(out, f);
  }
  size_t given = 0;  // of the items that come one a QSO
  for (const size_t i : items.busted) {
    if (given++ >= maxItems) break;
    const BustedCall& b = analysis_.busted[i];
    out.push_back("Probable busted call: " + b.date + " " + b.time + " " + b.loggedCall +
                  " is probably " + b.candidates.front().call + " (" +
                  ConfidenceText(b.confidence) + "); " + b.loggedCall +
                  (b.noLog ? " sent no log" : "'s log has no such QSO"));
    for (size_t k = 0; k < b.candidates.size(); ++k)
      out.push_back(std::string(k == 0 ? "  " : "  or ") + BustEvidence(b, b.candidates[k]));
  }
  for (const size_t i : items.bustedByOthers) {
    if (given++ >= maxItems) break;
    const BustedCall& b = analysis_.busted[i];
    const BustCandidate& c = b.candidates.front();
    out.push_back("Your call probably busted: " + b.logger + " logged your QSO of " + c.date + " " +
                  c.time + " as " + b.loggedCall + " (" + ConfidenceText(b.confidence) + ")");
  }
  for (const size_t i : items.uniques) {
    if (given++ >= maxItems) break;
    const UniqueCall& u = analysis_.uniques[i];
    std::string line = "Unique: " + u.call + ", " + std::to_string(u.qsos) +
                       (u.qsos == 1 ? " QSO" : " QSOs") + " from " + u.date + " " + u.time +
                       ", in no other log and with no log of its own";
    if (u.busted >= 0) {
      const BustedCall& b = analysis_.busted[static_cast<size_t>(u.busted)];
      line += "; probably " + b.candidates.front().call + " (" + ConfidenceText(b.confidence) + ")";
    }
    out.push_back(line);
  }
  if (const size_t all = items.busted.size() + items.bustedByOthers.size() + items.uniques.size();
      all > maxItems)
    out.push_back("... and " + std::to_string(all - maxItems) +
                  (all - maxItems == 1 ? " more item" : " more items") +
                  " left out here: analysis/" + analysis_.bandLabel + ".txt holds every one");
  if (const ClockOffset* c = items.clock; c && c->pairs > 0) {
    std::string line = "Clock: median " + Signed(c->median) + " min against " +
                       std::to_string(c->pairs) + (c->pairs == 1 ? " partner" : " partners");
    if (c->flagged)
      line += ", off by more than " + std::to_string(kClockFlag) +
              " min: " + std::to_string(c->explained) + " of its " + std::to_string(c->failures) +
              " date/time errors would pass with the clocks corrected";
    out.push_back(line);
  }
  if (out.size() == 2) out.push_back("Nothing found.");
  return out;
}

}  // namespace corvane
