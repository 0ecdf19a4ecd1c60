// The main loop of a pass: every QSO record against the worked station's log.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "crosscheck/pass.h"
#include "crosscheck/qso_fields.h"
#include "rules/distance.h"
#include "rules/text.h"
#include "rules/validators.h"

namespace corvane {

namespace {

// Only lines with both callsigns right can score 13 or more, so each record needs just the lines
// whose (own call, worked call) is its (worked call, own call). Positions are sorted by a hash of
// that pair and then by position; a hash table finds the pair's run, a binary search the start of
// the worked log's range in it, and the exact callsigns are compared while walking it (a hash may
// be shared), so the work per QSO does not grow with the size of the worked log.
class PairIndex {
 public:
  explicit PairIndex(const QsoFields& f) : f_(f) {
    entries_.reserve(static_cast<size_t>(f.Count()));
    for (int i = 0; i < f.Count(); ++i) entries_.push_back({Hash(f.Field(i, kOwnCall), f.Field(i, kWorkedCall)), i});
    std::sort(entries_.begin(), entries_.end());
    // Where each hash's run starts and ends, in an open-addressing table: a lookup costs one
    // probe or two, not a search of the whole band.
    size_t slots = 16;
    while (slots < entries_.size() * 2) slots *= 2;
    groups_.assign(slots, Group{});
    for (size_t b = 0; b < entries_.size();) {
      size_t e = b + 1;
      while (e < entries_.size() && entries_[e].hash == entries_[b].hash) ++e;
      size_t at = entries_[b].hash & (slots - 1);
      while (groups_[at].end != 0) at = (at + 1) & (slots - 1);
      groups_[at] = {entries_[b].hash, static_cast<uint32_t>(b), static_cast<uint32_t>(e)};
      b = e;
    }
  }

  // Calls fn(position) for each line logged by `own` with `worked` in [first, end), in list order.
  template <typename Fn>
  void ForEachLine(std::string_view own, std::string_view worked, int first, int end, Fn&& fn) const {
    const uint64_t h = Hash(own, worked);
    const size_t mask = groups_.size() - 1;
    size_t at = h & mask;
    while (groups_[at].end != 0 && groups_[at].hash != h) at = (at + 1) & mask;
    const Group& g = groups_[at];
    if (g.end == 0) return;
    const auto from = entries_.begin() + g.begin, to = entries_.begin() + g.end;
    for (auto it = std::lower_bound(from, to, Entry{h, first}); it != to && it->pos < end; ++it)
      if (f_.Field(it->pos, kOwnCall) == own && f_.Field(it->pos, kWorkedCall) == worked) fn(it->pos);
  }

 private:
  struct Entry {
    uint64_t hash;
    int pos;
    bool operator<(const Entry& o) const { return hash != o.hash ? hash < o.hash : pos < o.pos; }
  };
  static uint64_t Hash(std::string_view a, std::string_view b) {
    const uint64_t ha = std::hash<std::string_view>{}(a), hb = std::hash<std::string_view>{}(b);
    return ha ^ (hb + 0x9e3779b97f4a7c15ULL + (ha << 6) + (ha >> 2));
  }

  const QsoFields& f_;
  std::vector<Entry> entries_;
  struct Group {
    uint64_t hash = 0;
    uint32_t begin = 0, end = 0;  // end 0: a free slot (a group is never empty)
  };
  std::vector<Group> groups_;
};

// SetStationField for several fields of the record at a known position: the same record text as
// one call per field (nine fields, each followed by ";"), with one pass over the old value.
void PutStationFields(WorkList& list, int pos, std::string_view call,
                      std::initializer_list<std::pair<int, std::string_view>> values) {
  std::array<std::string_view, 9> fields{};
  const std::string_view value = WorkList::ValueOf(list[pos]);
  // As Explode splits it: nothing at all from a value this short once trimmed.
  size_t first = 0, last = value.size();
  while (first < last && IsBlank(value[first])) ++first;
  while (last > first && IsBlank(value[last - 1])) --last;
  if (last - first > 2) {
    size_t start = 0;
    for (size_t k = 0; k < fields.size(); ++k) {
      const size_t sep = value.find(';', start);
      fields[k] = value.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
      if (sep == std::string_view::npos) break;
      start = sep + 1;
    }
  }
  for (const auto& [k, text] : values)
    if (k >= 0 && k < static_cast<int>(fields.size())) fields[static_cast<size_t>(k)] = text;
  std::string out;
  out.reserve(call.size() + 1 + value.size() + 16);
  out += call;
  out += '=';
  for (const std::string_view f : fields) {
    out += f;
    out += ';';
  }
  list.Put(pos, std::move(out));
}

// Pair keys seen so far, compared ignoring case; looked up from a reused buffer.
class PairKeys {
 public:
  explicit PairKeys(size_t expected) { keys_.reserve(expected); }
  // True when the key is new (and now recorded).
  bool Insert(std::string_view own, std::string_view worked) {
    buf_.clear();
    for (char c : own) buf_ += Upper(c);
    buf_ += '-';
    for (char c : worked) buf_ += Upper(c);
    if (keys_.find(buf_) != keys_.end()) return false;
    keys_.insert(buf_);
    return true;
  }

 private:
  static char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
  std::unordered_set<std::string> keys_;
  std::string buf_;
};

// The worked log's [first, end) from its LogRanges value: the two blank-separated numbers. Reading
// them as tokens gives the same numbers as the fixed columns for every value the load writes, and
// stays right once a position outgrows its column. Anything unreadable is an empty range.
std::pair<int, int> ReadRange(std::string_view value, int count) {
  long long n[2] = {0, 0};
  size_t pos = 0;
  for (long long& v : n) {
    while (pos < value.size() && IsBlank(value[pos])) ++pos;
    const size_t start = pos;
    while (pos < value.size() && !IsBlank(value[pos])) ++pos;
    const std::string_view token = value.substr(start, pos - start);
    if (!IsAllDigits(token)) return {0, 0};
    v = ToNumber(token);
  }
  const auto clamp = [count](long long v) { return static_cast<int>(std::min<long long>(v, count)); };
  return {clamp(n[0]), clamp(n[1])};
}

// First two characters found in the prefix list; a text holding the list's own separator would
// match across two prefixes ("O~"), so it never counts.
bool IsRomanian(std::string_view worked) {
  const std::string_view head = worked.substr(0, 2);
  return !head.empty() && head.find('~') == std::string_view::npos &&
         std::string_view("~YO~YP~YQ~YR~").find(head) != std::string_view::npos;
}

class Pass {
 public:
  explicit Pass(ProgramState& st)
      : st_(st), f_(st.QsoLookup), index_(f_), pairKeys_(static_cast<size_t>(st.QsoList.Count())) {}

  CheckLists Run() {
    const int count = st_.QsoList.Count();
    st_.window->SetProgressMax(count >= 2 ? count - 1 : 1);
    for (int i = 0; i < count; ++i) {
      st_.window->SetProgressPosition(i);
      st_.window->ProcessPendingEvents();
      Judge(QsoRecord(f_, i));
    }
    return std::move(lists_);
  }

 private:
  void Judge(const QsoRecord& r) {
    const std::string_view own = r[kOwnCall], worked = r[kWorkedCall];
    if (!FindStation(own)) return;

    // Every record writes its category; within one station's run only a change needs writing.
    const std::string_view category = r[kCategory];
    if (!categoryWritten_ || category != writtenCategory_) {
      PutStationFields(st_.StationTable, station_, own, {{0, category}});
      if (multiband_ >= 0) PutStationFields(st_.MultibandTable, multiband_, own, {{8, category}});
      writtenCategory_ = category;
      categoryWritten_ = true;
    }

    if (own != prevConfirmed_) {
      lists_.confirmed.Add("   ");
      lists_.confirmed.Add(std::string(own));
      prevConfirmed_ = own;
    }
    if (own != prevError_) {
      lists_.errors.Add("  ");
      lists_.errors.Add("======  Errors on " + std::string(own) + " log  ======");
      points_ = confirmedCount_ = romanianCount_ = 0;
      prevError_ = own;
    }

    echo_.clear();
    if (st_.LogCalls.Find(worked) < 0) {
      lists_.errors.Add(Echo(r) + " No log from " + std::string(worked));
      return;
    }

    // A callsign in LogCalls without a LogRanges record (its log changed callsign inside the
    // file) is a log with no lines to search.
    std::pair<int, int> range{0, 0};
    const int at = st_.LogRanges.IndexOfName(worked);
    if (at >= 0) range = ReadRange(WorkList::ValueOf(st_.LogRanges[at]), f_.Count());

    int matches = 0;
    std::string best;  // the candidate that sorts last, ignoring case
    index_.ForEachLine(worked, own, range.first, range.second, [&](int pos) {
      st_.window->ProcessPendingEvents();
      const QsoRecord line(f_, pos);
      errorText_.clear();
      const int score = Score(r, line);
      if (score == 15) {
        // A pair is counted once per band; each further full match is a double.
        if (pairKeys_.Insert(own, worked))
          Count(r, line);
        else
          lists_.errors.Add(Echo(r) + " Double, already counted");
        ++matches;
      } else if (score >= 13) {
        std::string candidate = ZeroPad(std::to_string(score), 2) + "   " + Echo(r) + errorText_;
        if (best.empty() || CompareTextCI(candidate, best) > 0) best = std::move(candidate);
      }
    });
    if (!best.empty()) {
      lists_.errors.Add(best.substr(5, 145));
      ++matches;
    }
    if (matches == 0) lists_.errors.Add(Echo(r) + " No such qso found on " + std::string(worked) + " log, ");
  }

  // Looks the station's records up once per run of its QSO records. False for a record nobody
  // owns (QSO lines before the log's callsign): with no station to frame, total or rank, it is
  // left out of the pass altogether.
  bool FindStation(std::string_view own) {
    if (haveStation_ && own == stationCall_) return station_ >= 0;
    haveStation_ = true;
    stationCall_ = own;
    station_ = st_.StationTable.IndexOfName(own);
    multiband_ = st_.MultibandTable.IndexOfName(own);
    categoryWritten_ = false;
    return station_ >= 0;
  }

  int Score(const QsoRecord& r, const QsoRecord& line) {
    int score = 0;
    auto check = [&](bool pass, int weight, const char* message) {
      if (pass)
        score += weight;
      else if (message)
        errorText_ += message;
    };
    check(r[kWorkedCall] == line[kOwnCall], 3, nullptr);
    check(r[kOwnCall] == line[kWorkedCall], 4, nullptr);
    check(r[kOwnLocator] == line[kRcvdLocator], 1, " Qth mismatch (other ham),");
    check(r[kRcvdLocator] == line[kOwnLocator], 1, " Qth mismatch,");
    check(CheckDateTime(r[kDate], line[kDate], st_.contestDate, st_.secondDay, r[kTime], line[kTime]), 1,
          " Date/time error,");
    check(r[kSentRst] == line[kRcvdRst], 1, " Rst mismatch (other ham),");
    check(r[kRcvdRst] == line[kSentRst], 1, " Rst mismatch,");
    check(SameNumber(r[kSentNumber], line[kRcvdNumber]), 1, " Serial mismatch (other ham),");
    check(SameNumber(r[kRcvdNumber], line[kSentNumber]), 1, " Serial mismatch,");
    check(CheckModeReports(r[kMode], line[kMode], r[kSentRst], line[kSentRst]), 1, " Mode mismatch,");
    return score;
  }

  // QSO numbers are equal once leading zeros are stripped from both.
  static bool SameNumber(std::string_view a, std::string_view b) {
    while (!a.empty() && a.front() == '0') a.remove_prefix(1);
    while (!b.empty() && b.front() == '0') b.remove_prefix(1);
    return a == b;
  }

  void Count(const QsoRecord& r, const QsoRecord& line) {
    const std::string_view own = r[kOwnCall];
    const int32_t distance = LocatorDistance(r[kRcvdLocator], line[kRcvdLocator]);
    if (IsRomanian(r[kWorkedCall])) ++romanianCount_;
    lists_.confirmed.Add(Fields3To10(r) + ";" + std::string(r[kRcvdLocator]) + ";" + std::to_string(distance) + ";");
    points_ += static_cast<int64_t>(distance) * st_.bandMultiplier;
    ++confirmedCount_;
    const std::string points = std::to_string(points_);
    const std::string confirmed = std::to_string(confirmedCount_), romanian = std::to_string(romanianCount_);
    PutStationFields(st_.StationTable, station_, own, {{2, points}, {3, confirmed}, {4, romanian}});
    if (multiband_ >= 0) PutStationFields(st_.MultibandTable, multiband_, own, {{st_.bandNumber, points}});
  }

  // Fields 3 to 10, each followed by ";".
  static std::string Fields3To10(const QsoRecord& r) {
    std::string out;
    for (int f = kDate; f <= kRcvdNumber; ++f) {
      out += r[f];
      out += ';';
    }
    return out;
  }

  // The start of every entry about a record: the received exchange is left out. Made once per
  // record, and only for records that get an entry.
  const std::string& Echo(const QsoRecord& r) {
    if (echo_.empty())
      echo_ = Fields3To10(r) + ";" + std::string(r[kRcvdLocator]) + ";" + std::string(r[kClaimedPoints]) + ";";
    return echo_;
  }

  ProgramState& st_;
  QsoFields f_;
  PairIndex index_;
  CheckLists lists_;
  PairKeys pairKeys_;
  std::string prevConfirmed_;
  std::string prevError_ = "$$$";
  std::string errorText_;
  std::string echo_;
  // The station whose records are being judged: its callsign and record positions.
  bool haveStation_ = false;
  std::string stationCall_;
  int station_ = -1, multiband_ = -1;
  bool categoryWritten_ = false;
  std::string writtenCategory_;
  // Totals of the station being judged. 64 bits: a forged log of thousands of antipodal QSOs on
  // the highest band would overflow 32.
  int64_t points_ = 0;
  int confirmedCount_ = 0;
  int romanianCount_ = 0;
};

}  // namespace

CheckLists MatchQsos(ProgramState& st) { return Pass(st).Run(); }

}  // namespace corvane
