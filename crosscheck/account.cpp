/*
 * Turns a band's judged QSO records into totals: a summary for the whole band and an account for
 * each station. Both walk the records in list order, skip those not judged and put each remaining
 * one in a single class: counted, no log, double, partial or not found. The per-station walk also
 * notes which record each failed one was matched with, and a second pass over those pairs finds
 * copying errors that cost the partner a QSO too. Ranking points and claimed scores are joined on
 * last by callsign, because they need the stations and their confirmed counts in place.
 */
#include "crosscheck/account.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string_view>

#include "rules/text.h"
#include "state/qso_fields.h"

namespace corvane {

namespace {

constexpr uint8_t kCopyingErrors =
    (1u << kMismatchQth) | (1u << kMismatchRst) | (1u << kMismatchSerial);

// The points field of a record, found from its end: every record has the same fields, the
// points the last but one, and no field holds a ";".
std::string_view ClaimedPoints(std::string_view record) {
  const size_t last = record.rfind(';');
  // With the only ";" at position 0, last - 1 would wrap around and the next search would cover
  // the whole text. For "a;12;x", last is 4 and before is 1, which gives "12".
  if (last == std::string_view::npos || last == 0) return {};
  const size_t before = record.rfind(';', last - 1);
  if (before == std::string_view::npos) return {};
  return record.substr(before + 1, last - before - 1);
}

}  // namespace

// Binary search that needs offsets in ascending order. With offsets 0, 50 and 100, looking for 100
// moves lo to 1, then 2, and stops. An offset inside a record gives that record; an empty list or
// an offset before the first record gives 0.
int RecordAtOffset(const RecordList& qsos, uint64_t offset) {
  int lo = 0, hi = qsos.Count();
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    (qsos.Offset(mid) <= offset ? lo : hi) = mid;
  }
  return lo;
}

// The pairs map both ways. Test for -1, or mask out the shared checks, before using the result as
// a shift count.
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

// Values in the list are record positions, so {record, -1} sorts just before the entry for that
// record. In {3,7},{5,2}, looking for 5 gives 2, while 4 lands on the entry of 5 and gives -1.
int32_t BandAccount::Find(const std::vector<std::pair<int32_t, int32_t>>& list, int32_t record) {
  const auto it =
      std::lower_bound(list.begin(), list.end(), std::pair<int32_t, int32_t>{record, -1});
  return it != list.end() && it->first == record ? it->second : -1;
}

BandSummary SummaryOf(const JudgedBand& lists,
                      std::unordered_map<std::string_view, int>* noLogWorkedBy) {
  const RecordList& qsos = lists.qsos;
  const size_t n = static_cast<size_t>(qsos.Count());
  if (lists.outcomes.size() != n)
    throw std::logic_error("the summary needs each QSO record's outcome");
  BandSummary sum;
  std::vector<std::pair<std::string_view, std::string_view>> noLogs;  // worked call, logger
  for (size_t i = 0; i < n; ++i) {
    const QsoOutcome& o = lists.outcomes[i];
    if (!o.Has(QsoOutcome::kJudged)) continue;
    ++sum.qsos;
    const bool noLog = o.Has(QsoOutcome::kNoLog);
    if (!noLog) ++sum.checkable;
    if (o.Has(QsoOutcome::kCounted)) {
      ++sum.confirmed;
    } else if (noLog) {
      ++sum.noLog;
      const std::string_view text = qsos.View(static_cast<int>(i));
      noLogs.emplace_back(QsoRecord(text, kWorkedCall)[kWorkedCall],
                          text.substr(0, text.find(';')));
    } else if (o.Has(QsoOutcome::kDouble)) {
      ++sum.doubles;
    } else if (o.Has(QsoOutcome::kPartial)) {
      ++sum.busted;
    } else {
      ++sum.notInLog;
    }
  }
  // The distinct loggers of each call that sent no log, and the QSOs with a call in one log only.
  std::sort(noLogs.begin(), noLogs.end());
  // Sorting put equal calls together and, within a call, equal loggers, so a change of logger
  // marks a new one. Rows (X,A),(X,A),(X,B) give X two loggers; (Y,A),(Y,A) give Y one, and add 2
  // to unique, which counts QSOs and not calls.
  for (size_t k = 0; k < noLogs.size();) {
    size_t end = k;
    int loggers = 0;
    for (; end < noLogs.size() && noLogs[end].first == noLogs[k].first; ++end)
      if (end == k || noLogs[end].second != noLogs[end - 1].second) ++loggers;
    if (noLogWorkedBy) noLogWorkedBy->emplace(noLogs[k].first, loggers);
    if (loggers == 1) sum.unique += static_cast<int>(end - k);
    k = end;
  }
  return sum;
}

BandAccount AccountOf(const ProgramState& st, const JudgedBand& lists) {
  const RecordList& qsos = lists.qsos;
  const size_t n = static_cast<size_t>(qsos.Count());
  if (lists.outcomes.size() != n || !lists.matchesNoted)
    throw std::logic_error("the account needs each QSO record's outcome and matched line");
  BandAccount a;
  a.minimumYo = st.settings.minimYo ? st.settings.minimYoCount : 0;
  a.summary = SummaryOf(lists, &a.noLogWorkedBy);
  StationAccount* s = nullptr;

  for (size_t i = 0; i < n; ++i) {
    const QsoOutcome& o = lists.outcomes[i];
    if (!o.Has(QsoOutcome::kJudged)) continue;
    const std::string_view text = qsos.View(static_cast<int>(i));
    const std::string_view own = text.substr(0, text.find(';'));
    // A run of records from one station needs the look-up only once. The stations vector grows
    // only inside this branch, and s is set again right after, so it never points into moved
    // storage; byCall keeps positions for the same reason.
    if (!s || !SameBytes(own, s->call)) {
      const auto [it, added] = a.byCall.try_emplace(own, a.stations.size());
      if (added) {
        StationAccount fresh;
        fresh.call = std::string(own);
        a.stations.push_back(std::move(fresh));
      }
      s = &a.stations[it->second];
    }
    ++s->qsos;
    const std::string_view claim = ClaimedPoints(text);
    if (IsAllDigits(claim) && !claim.empty()) {
      // Only the first 12 digits are read, which bounds what one line can add. An empty field adds
      // nothing and is not a bad claim.
      s->claimedPoints += ToNumber(claim.substr(0, 12));
    } else if (!claim.empty()) {
      if (s->firstBadClaim < 0) s->firstBadClaim = static_cast<int>(i);
      ++s->badClaims;
    }
    const bool noLog = o.Has(QsoOutcome::kNoLog);
    if (!noLog) ++s->checkable;
    // Records are visited in ascending order, so matchedRecord comes out sorted, as Find requires.
    const MatchedLine* m = o.errorCount > 0 ? MatchedOf(lists, static_cast<uint32_t>(i)) : nullptr;
    if (m && m->line != MatchedLine::kNoLine)
      a.matchedRecord.emplace_back(static_cast<int32_t>(i), RecordAtOffset(qsos, m->line));
    if (o.Has(QsoOutcome::kCounted)) {
      ++s->confirmed;
      // Widened before multiplying, so that the product is not cut to 32 bits.
      s->rawPoints += static_cast<int64_t>(o.distance) * st.settings.bandMultiplier;
      if (IsRomanianCall(QsoRecord(text, kWorkedCall)[kWorkedCall])) ++s->romanian;
    } else if (noLog) {
      ++s->noLog;
    } else {
      ++s->lostCheckable;
      if (o.Has(QsoOutcome::kDouble)) {
        ++s->doubles;
      } else if (o.Has(QsoOutcome::kPartial)) {
        ++s->partial;
        for (int c = 0; c < kMismatchCount; ++c)
          if (m && (m->mismatches & (1u << c))) ++s->byCheck[static_cast<size_t>(c)];
      } else {
        ++s->notFound;
      }
    }
  }
  // An item this station copied wrong, which the other station's report gives as the same item
  // "(other ham)": when that QSO of the other station was not counted either, the error cost it
  // too. Counted once per QSO of the other station.
  std::vector<std::set<int32_t>> cost(a.stations.size());
  for (const auto& [record, other] : a.matchedRecord) {
    const size_t i = static_cast<size_t>(record);
    const QsoOutcome& o = lists.outcomes[i];
    // Safe to dereference: a record enters matchedRecord only after MatchedOf gave a line for it.
    const MatchedLine& m = *MatchedOf(lists, static_cast<uint32_t>(record));
    if (!o.Has(QsoOutcome::kPartial) || !(m.mismatches & kCopyingErrors)) continue;
    const QsoOutcome& theirs = lists.outcomes[static_cast<size_t>(other)];
    const MatchedLine* back = MatchedOf(lists, static_cast<uint32_t>(other));
    // The match must be mutual: the other record has to point back at this one's offset.
    if (theirs.Has(QsoOutcome::kCounted) || !back || back->line != qsos.Offset(record)) continue;
    bool twin = false;
    // The mask is tested first, so TwinCheck is asked only about checks that have a twin and the
    // shift is never by -1.
    for (int c = 0; c < kMismatchCount; ++c)
      if ((m.mismatches & kCopyingErrors & (1u << c)) && (back->mismatches & (1u << TwinCheck(c))))
        twin = true;
    if (!twin) continue;
    a.costTo.emplace_back(record, other);
    const QsoRecord r(qsos.View(record), kOwnCall);
    cost[a.byCall[r[kOwnCall]]].insert(other);
  }
  for (size_t k = 0; k < a.stations.size(); ++k)
    a.stations[k].costOthers = static_cast<int>(cost[k].size());

  // The band ranking's word on each station: its first line.
  for (const RankedStation& r : lists.ranked) {
    const auto it = a.byCall.find(r.call);
    if (it == a.byCall.end()) continue;
    StationAccount& sa = a.stations[it->second];
    // Tests whether points were set, not their value, so a first line with 0 points also shuts out
    // later ones.
    if (sa.rankedPoints) continue;
    sa.rankedPoints = r.points;
    // The "CL" label wins over the minimum. With a minimum of 5 and 3 Romanian QSOs, any other
    // label gives MinimumYo.
    if (r.points == 0 && sa.confirmed > 0)
      sa.zero = r.label == "CL"                                ? ZeroReason::CheckLog
                : a.minimumYo > 0 && sa.romanian < a.minimumYo ? ZeroReason::MinimumYo
                                                               : ZeroReason::None;
  }
  if (!st.record.intake.empty())
    for (const FileRecord& f : st.record.intake.back().files) {
      const auto it = a.byCall.find(f.callsign);
      // Only the latest intake is read. A file with an empty claimed score leaves the place open
      // for the station's next file.
      if (it != a.byCall.end() && a.stations[it->second].claimedScore.empty())
        a.stations[it->second].claimedScore = f.claimedScore;
    }
  return a;
}

}  // namespace corvane
