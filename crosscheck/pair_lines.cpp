#include "crosscheck/pair_lines.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "crosscheck/hash_slots.h"
#include "rules/qso_time.h"
#include "rules/text.h"

namespace corvane {

namespace {

bool AsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

// One of the two groups of exchange checks as a single key: the number as the serial check
// compares it (leading zeros dropped), the report and the locator as they are. Lines that share
// a hash but not the items only cost a score.
int32_t ItemsKey(std::string_view number, std::string_view report, std::string_view locator) {
  while (!number.empty() && number.front() == '0') number.remove_prefix(1);
  uint32_t h = HashText(number);
  h = h * 0x9e3779b9u ^ HashText(report);
  h = h * 0x9e3779b9u ^ HashText(locator);
  return static_cast<int32_t>(h);
}

}  // namespace

PairLines::PairLines(const RecordList& qsos, std::vector<size_t> offsets, std::string_view firstDay,
                     std::string_view secondDay)
    : offsets_(std::move(offsets)), firstDay_(firstDay), secondDay_(secondDay) {
  QsoMinuteReader minutes;
  for (size_t i = 0; i < offsets_.size(); ++i) {
    const QsoRecord line(qsos.RecordAt(offsets_[i]));
    const auto at = static_cast<uint32_t>(i);
    int stamp = 0;
    const TimeKind kind = TimeOf(line, &stamp);
    if (kind == TimeKind::kStamp) byStamp_.push_back({stamp, at});
    if (kind == TimeKind::kAny) anyTime_.push_back(at);
    byReceived_.push_back({ItemsKey(line[kRcvdNumber], line[kRcvdRst], line[kRcvdLocator]), at});
    bySent_.push_back({ItemsKey(line[kSentNumber], line[kSentRst], line[kOwnLocator]), at});
    if (const auto m = minutes(line[kDate], line[kTime])) byMinute_.push_back({*m, at});
  }
  for (auto* v : {&byStamp_, &byReceived_, &bySent_, &byMinute_}) std::sort(v->begin(), v->end());
}

// kStamp: the check reads the moment as a number, the minutes from 00:00 of the first day;
// kAny: on a contest day with a time of four digits, but the check reads no number for the day,
// so the moment passes against any other; kNever: the check fails against every line.
PairLines::TimeKind PairLines::TimeOf(const QsoRecord& r, int* stamp) const {
  const std::string_view date = r[kDate], time = r[kTime];
  const bool first = SameBytes(date, firstDay_);
  if (!first && !SameBytes(date, secondDay_)) return TimeKind::kNever;
  if (time.size() != 4 || !std::all_of(time.begin(), time.end(), AsciiDigit))
    return TimeKind::kNever;
  if (date.size() < 6 || !AsciiDigit(date[4]) || !AsciiDigit(date[5])) return TimeKind::kAny;
  *stamp = (first ? 0 : 1440) + ((time[0] - '0') * 10 + (time[1] - '0')) * 60 +
           (time[2] - '0') * 10 + (time[3] - '0');
  return TimeKind::kStamp;
}

void PairLines::AddRange(const std::vector<Keyed>& sorted, int32_t from, int32_t to, uint32_t mark,
                         std::vector<uint32_t>& out) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), Keyed{from, 0});
  for (; it != sorted.end() && it->key <= to; ++it) out.push_back(it->line * 2 + mark);
}

const std::vector<PairLines::Candidate>& PairLines::Candidates(const QsoRecord& r) {
  picked_.clear();
  int stamp = 0;
  switch (TimeOf(r, &stamp)) {
    case TimeKind::kNever:
      break;
    case TimeKind::kStamp:
      AddRange(byStamp_, stamp - kTimeTolerance, stamp + kTimeTolerance, 0, picked_);
      for (const uint32_t line : anyTime_) picked_.push_back(line * 2);
      break;
    case TimeKind::kAny:
      for (const Keyed& k : byStamp_) picked_.push_back(k.line * 2);
      for (const uint32_t line : anyTime_) picked_.push_back(line * 2);
      break;
  }
  const int32_t sent = ItemsKey(r[kSentNumber], r[kSentRst], r[kOwnLocator]);
  const int32_t received = ItemsKey(r[kRcvdNumber], r[kRcvdRst], r[kRcvdLocator]);
  AddRange(byReceived_, sent, sent, 1, picked_);
  AddRange(bySent_, received, received, 1, picked_);
  std::sort(picked_.begin(), picked_.end());
  candidates_.clear();
  for (size_t k = 0; k < picked_.size(); ++k) {
    const uint32_t line = picked_[k] / 2;
    if (!candidates_.empty() && candidates_.back().offset == offsets_[line]) continue;
    // The marks of a line sort together, the one by its moment (0) first.
    const bool byItems =
        (picked_[k] & 1) != 0 || (k + 1 < picked_.size() && picked_[k + 1] == line * 2 + 1);
    candidates_.push_back({offsets_[line], !byItems});
  }
  return candidates_;
}

std::optional<std::pair<size_t, int32_t>> PairLines::Nearest(int minute, int within) const {
  std::optional<std::pair<size_t, int32_t>> best;
  uint32_t bestLine = 0;
  auto it = std::lower_bound(byMinute_.begin(), byMinute_.end(), Keyed{minute - within, 0});
  for (; it != byMinute_.end() && it->key <= minute + within; ++it) {
    const int32_t apart = minute - it->key;
    if (!best || std::abs(apart) < std::abs(best->second) ||
        (std::abs(apart) == std::abs(best->second) && it->line < bestLine)) {
      best = {offsets_[it->line], apart};
      bestLine = it->line;
    }
  }
  return best;
}

}  // namespace corvane
