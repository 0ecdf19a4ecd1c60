#include "crosscheck/account.h"

#include <set>
#include <stdexcept>
#include <string_view>

#include "rules/text.h"
#include "state/qso_fields.h"

namespace corvane {

namespace {

constexpr uint8_t kCopyingErrors =
    (1u << kMismatchQth) | (1u << kMismatchRst) | (1u << kMismatchSerial);

}  // namespace

int RecordAtOffset(const RecordList& qsos, uint64_t offset) {
  int lo = 0, hi = qsos.Count();
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    (qsos.Offset(mid) <= offset ? lo : hi) = mid;
  }
  return lo;
}

int TwinCheck(int check) {
  switch (check) {
    case kMismatchQth:
      return kMismatchQthOther;
    case kMismatchQthOther:
      return kMismatchQth;
    case kMismatchRst:
      return kMismatchRstOther;
    case kMismatchRstOther:
      return kMismatchRst;
    case kMismatchSerial:
      return kMismatchSerialOther;
    case kMismatchSerialOther:
      return kMismatchSerial;
    default:
      return -1;
  }
}

BandAccount AccountOf(const ProgramState& st, const CheckLists& lists) {
  const RecordList& qsos = st.lists.QsoList;
  const size_t n = static_cast<size_t>(qsos.Count());
  if (lists.outcomes.size() != n || lists.matched.size() != n)
    throw std::logic_error("the account needs each QSO record's outcome and matched line");
  BandAccount a;
  a.minimumYo = st.settings.minimYo ? st.settings.minimYoCount : 0;
  a.costTo.assign(n, -1);
  BandSummary& sum = a.summary;
  StationAccount* s = nullptr;
  // Distinct loggers of each call that sent no log: a logger's records come together.
  std::unordered_map<std::string, std::string> lastLogger;

  for (size_t i = 0; i < n; ++i) {
    const QsoOutcome& o = lists.outcomes[i];
    if (!o.Has(QsoOutcome::kJudged)) continue;
    const QsoRecord r(qsos.View(static_cast<int>(i)));
    if (!s || !SameBytes(r[kOwnCall], s->call)) {
      const auto [it, added] = a.byCall.try_emplace(std::string(r[kOwnCall]), a.stations.size());
      if (added) {
        StationAccount fresh;
        fresh.call = std::string(r[kOwnCall]);
        a.stations.push_back(std::move(fresh));
      }
      s = &a.stations[it->second];
    }
    ++s->qsos;
    ++sum.qsos;
    const std::string_view claim = r[kClaimedPoints];
    if (IsAllDigits(claim) && !claim.empty()) {
      s->claimedPoints += ToNumber(claim.substr(0, 12));
    } else if (!claim.empty()) {
      if (s->firstBadClaim < 0) s->firstBadClaim = static_cast<int>(i);
      ++s->badClaims;
    }
    const bool noLog = o.Has(QsoOutcome::kNoLog);
    if (!noLog) {
      ++s->checkable;
      ++sum.checkable;
    }
    if (o.Has(QsoOutcome::kCounted)) {
      ++s->confirmed;
      ++sum.confirmed;
      s->rawPoints += static_cast<int64_t>(o.distance) * st.settings.bandMultiplier;
      if (IsRomanianCall(r[kWorkedCall])) ++s->romanian;
      continue;
    }
    if (!noLog) ++s->lostCheckable;
    if (noLog) {
      ++s->noLog;
      ++sum.noLog;
      std::string& last = lastLogger[std::string(r[kWorkedCall])];
      if (last != r[kOwnCall]) {
        last = r[kOwnCall];
        ++a.noLogWorkedBy[std::string(r[kWorkedCall])];
      }
    } else if (o.Has(QsoOutcome::kDouble)) {
      ++s->doubles;
      ++sum.doubles;
    } else if (o.Has(QsoOutcome::kPartial)) {
      ++s->partial;
      ++sum.busted;
      for (int c = 0; c < kMismatchCount; ++c)
        if (lists.matched[i].mismatches & (1u << c)) ++s->byCheck[static_cast<size_t>(c)];
    } else {
      ++s->notFound;
      ++sum.notInLog;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (!lists.outcomes[i].Has(QsoOutcome::kNoLog)) continue;
    const QsoRecord r(qsos.View(static_cast<int>(i)), kWorkedCall);
    if (a.noLogWorkedBy[std::string(r[kWorkedCall])] == 1) ++sum.unique;
  }

  // An item this station copied wrong, which the other station's report gives as the same item
  // "(other ham)": when that QSO of the other station was not counted either, the error cost it
  // too. Counted once per QSO of the other station.
  std::vector<std::set<int32_t>> cost(a.stations.size());
  for (size_t i = 0; i < n; ++i) {
    const QsoOutcome& o = lists.outcomes[i];
    const MatchedLine& m = lists.matched[i];
    if (!o.Has(QsoOutcome::kPartial) || !(m.mismatches & kCopyingErrors) ||
        m.line == MatchedLine::kNoLine)
      continue;
    const int other = RecordAtOffset(qsos, m.line);
    const QsoOutcome& theirs = lists.outcomes[static_cast<size_t>(other)];
    const MatchedLine& back = lists.matched[static_cast<size_t>(other)];
    if (theirs.Has(QsoOutcome::kCounted) || back.line != qsos.Offset(static_cast<int>(i))) continue;
    bool twin = false;
    for (int c = 0; c < kMismatchCount; ++c)
      if ((m.mismatches & kCopyingErrors & (1u << c)) && (back.mismatches & (1u << TwinCheck(c))))
        twin = true;
    if (!twin) continue;
    a.costTo[i] = other;
    const QsoRecord r(qsos.View(static_cast<int>(i)), kOwnCall);
    cost[a.byCall[std::string(r[kOwnCall])]].insert(other);
  }
  for (size_t k = 0; k < a.stations.size(); ++k)
    a.stations[k].costOthers = static_cast<int>(cost[k].size());

  // The band ranking's word on each station: its first line.
  for (const RankedStation& r : lists.ranked) {
    const auto it = a.byCall.find(r.call);
    if (it == a.byCall.end()) continue;
    StationAccount& sa = a.stations[it->second];
    if (!sa.rankedPoints.empty()) continue;
    sa.rankedPoints = r.points;
    if (r.points == "0" && sa.confirmed > 0)
      sa.zero = r.label == "CL"                                ? ZeroReason::CheckLog
                : a.minimumYo > 0 && sa.romanian < a.minimumYo ? ZeroReason::MinimumYo
                                                               : ZeroReason::None;
  }
  if (!st.record.intake.empty())
    for (const FileRecord& f : st.record.intake.back().files) {
      const auto it = a.byCall.find(f.callsign);
      if (it != a.byCall.end() && a.stations[it->second].claimedScore.empty())
        a.stations[it->second].claimedScore = f.claimedScore;
    }
  return a;
}

}  // namespace corvane
