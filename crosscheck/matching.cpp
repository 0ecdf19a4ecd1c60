// The main loop of a pass: every QSO record against the worked station's log.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "crosscheck/pass.h"
#include "crosscheck/qso_fields.h"
#include "rules/distance.h"
#include "rules/text.h"
#include "rules/validators.h"

namespace corvane {

namespace {

// A hash of two texts, well mixed in every bit: the pair index takes its buckets from the top bits.
uint32_t PairHash(std::string_view a, std::string_view b) {
  uint64_t h = std::hash<std::string_view>{}(a) * 0x9e3779b97f4a7c15ULL ^ std::hash<std::string_view>{}(b);
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return static_cast<uint32_t>(h >> 32);
}

// Only lines with both callsigns right can score 13 or more, so each record needs just the lines
// whose (own call, worked call) is its (worked call, own call). The index holds every position
// with a hash of its pair, in buckets by the hash's top bits and, inside a bucket, by hash and
// position: a lookup reads one bucket, finds the start of the worked log's range in it by binary
// search and compares the exact callsigns while walking it (a hash may be shared). So the work
// per QSO grows neither with the size of the band nor with the length of the worked log. About
// eight records share a bucket: the bucket starts (half a byte per record) stay in the cache.
class PairIndex {
 public:
  explicit PairIndex(const RecordList& qsos) : qsos_(qsos) {
    const size_t n = static_cast<size_t>(qsos.Count());
    while ((size_t{8} << bits_) < n) ++bits_;
    std::vector<uint32_t> hashes(n);
    starts_.assign((size_t{1} << bits_) + 1, 0);
    for (size_t i = 0; i < n; ++i) {
      const QsoRecord r(qsos.View(static_cast<int>(i)), kWorkedCall);
      hashes[i] = PairHash(r[kOwnCall], r[kWorkedCall]);
      ++starts_[Bucket(hashes[i]) + 1];
    }
    for (size_t b = 1; b < starts_.size(); ++b) starts_[b] += starts_[b - 1];
    entries_.resize(n);
    std::vector<uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (size_t i = 0; i < n; ++i) entries_[next[Bucket(hashes[i])]++] = {hashes[i], static_cast<uint32_t>(i)};
    for (size_t b = 0; b + 1 < starts_.size(); ++b)
      if (starts_[b + 1] - starts_[b] > 1) std::sort(entries_.begin() + starts_[b], entries_.begin() + starts_[b + 1]);
  }

  // Calls fn(line) for each line logged by `own` with `worked` in [first, end), in list order.
  template <typename Fn>
  void ForEachLine(std::string_view own, std::string_view worked, int first, int end, Fn&& fn) const {
    if (first < 0) first = 0;
    if (first >= end) return;
    const uint32_t h = PairHash(own, worked);
    const size_t b = Bucket(h);
    const auto from = entries_.begin() + starts_[b], to = entries_.begin() + starts_[b + 1];
    for (auto it = std::lower_bound(from, to, Entry{h, static_cast<uint32_t>(first)});
         it != to && it->hash == h && it->pos < static_cast<uint32_t>(end); ++it) {
      const QsoRecord line(qsos_.View(static_cast<int>(it->pos)));
      if (line[kOwnCall] == own && line[kWorkedCall] == worked) fn(line);
    }
  }

 private:
  struct Entry {
    uint32_t hash;
    uint32_t pos;
    bool operator<(const Entry& o) const { return hash != o.hash ? hash < o.hash : pos < o.pos; }
  };
  size_t Bucket(uint32_t h) const { return bits_ == 0 ? 0 : h >> (32 - bits_); }

  const RecordList& qsos_;
  int bits_ = 0;
  std::vector<uint32_t> starts_;  // bucket b holds entries_[starts_[b], starts_[b + 1])
  std::vector<Entry> entries_;
};

// The pair keys counted so far (own callsign, "-", worked callsign), compared ignoring case. A
// key is kept as the position of the record that was counted, found by a hash of the upper-cased
// key; a hash match is confirmed by comparing the keys in full. Each station (the key's text up to
// its first "-") has a small table of its own: the keys of the station being judged stay in the
// cache, where one table for the whole band would cost a memory access per counted QSO.
class PairKeys {
 public:
  explicit PairKeys(const RecordList& qsos) : qsos_(qsos) {}

  // True when the key of the record at pos is new (and now recorded).
  bool Insert(int pos, const QsoRecord& r) {
    KeyOf(r, key_);
    const std::string_view station = std::string_view(key_).substr(0, key_.find('-'));
    if (!current_ || station != currentName_) {
      currentName_ = station;
      current_ = &stations_[currentName_];
    }
    Table& t = *current_;
    const uint32_t hash = Hash(key_);
    size_t at = hash & (t.slots.size() - 1);
    for (; t.slots[at].pos >= 0; at = (at + 1) & (t.slots.size() - 1)) {
      if (t.slots[at].hash != hash) continue;
      KeyOf(QsoRecord(qsos_.View(t.slots[at].pos)), other_);
      if (other_ == key_) return false;
    }
    t.slots[at] = {hash, pos};
    if (++t.used * 2 > t.slots.size()) Grow(t);
    return true;
  }

 private:
  struct Slot {
    uint32_t hash = 0;
    int32_t pos = -1;  // -1: free
  };
  struct Table {
    std::vector<Slot> slots = std::vector<Slot>(8);
    size_t used = 0;
  };
  static char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
  static void KeyOf(const QsoRecord& r, std::string& out) {
    out.clear();
    for (char c : r[kOwnCall]) out += Upper(c);
    out += '-';
    for (char c : r[kWorkedCall]) out += Upper(c);
  }
  static uint32_t Hash(std::string_view text) {
    const uint64_t h = std::hash<std::string_view>{}(text);
    return static_cast<uint32_t>(h ^ (h >> 32));
  }
  static void Grow(Table& t) {
    std::vector<Slot> old(t.slots.size() * 2);
    old.swap(t.slots);
    const size_t mask = t.slots.size() - 1;
    for (const Slot& s : old) {
      if (s.pos < 0) continue;
      size_t at = s.hash & mask;
      while (t.slots[at].pos >= 0) at = (at + 1) & mask;
      t.slots[at] = s;
    }
  }

  const RecordList& qsos_;
  std::unordered_map<std::string, Table> stations_;
  std::string currentName_;
  Table* current_ = nullptr;  // the table of currentName_ (a node-based map: its address stays)
  std::string key_, other_;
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

// The logs of the band by callsign, as LogCalls and LogRanges give them. LogCalls compares
// callsigns ignoring case, so the table holds them upper-cased; it has one entry per log, small
// enough to stay in the cache while half a million QSOs are looked up in it.
class WorkedLogs {
 public:
  struct Log {
    int first = 0, end = 0;
  };

  WorkedLogs(const ProgramState& st, int count) {
    size_t size = 16;
    while (size < 2 * static_cast<size_t>(st.lists.LogCalls.Count())) size *= 2;
    slots_.assign(size, -1);
    logs_.reserve(static_cast<size_t>(st.lists.LogCalls.Count()));
    for (const std::string& call : st.lists.LogCalls.Lines()) {
      Entry e{UpperAscii(call), 0, {}};
      e.hash = Hash(e.call);
      // A callsign in LogCalls without a LogRanges record (its log changed callsign inside the
      // file) is a log with no lines to search.
      const int at = st.lists.LogRanges.IndexOfName(call);
      if (at >= 0) std::tie(e.log.first, e.log.end) = ReadRange(WorkList::ValueOf(st.lists.LogRanges[at]), count);
      slots_[FreeSlot(e.hash)] = static_cast<int>(logs_.size());
      logs_.push_back(std::move(e));
    }
  }

  // The worked station's log; null when it sent none.
  const Log* Find(std::string_view worked) {
    upper_.assign(worked);
    for (char& c : upper_)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    const uint32_t hash = Hash(upper_);
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask; slots_[at] >= 0; at = (at + 1) & mask) {
      const Entry& e = logs_[static_cast<size_t>(slots_[at])];
      if (e.hash == hash && e.call == upper_) return &e.log;
    }
    return nullptr;
  }

 private:
  struct Entry {
    std::string call;  // upper-cased
    uint32_t hash;
    Log log;
  };
  static uint32_t Hash(std::string_view text) {
    const uint64_t h = std::hash<std::string_view>{}(text);
    return static_cast<uint32_t>(h ^ (h >> 32));
  }
  size_t FreeSlot(uint32_t hash) const {
    size_t at = hash & (slots_.size() - 1);
    while (slots_[at] >= 0) at = (at + 1) & (slots_.size() - 1);
    return at;
  }

  std::vector<int> slots_;  // positions in logs_, -1 for a free slot
  std::vector<Entry> logs_;
  std::string upper_;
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

class Pass {
 public:
  explicit Pass(ProgramState& st)
      : st_(st), qsos_(st.lists.QsoLookup), index_(qsos_), logs_(st, qsos_.Count()), pairKeys_(qsos_) {
    // Room for the report lists as they will most likely end, so that they are not copied to
    // grow: a record gets at most one confirmed entry, hardly longer than the record, and seldom
    // more than one error entry. Room left unused is never touched, so it costs no memory.
    const size_t records = static_cast<size_t>(qsos_.Count()), bytes = qsos_.Text().size();
    lists_.confirmed.Reserve(records, bytes + 16 * records);
    lists_.errors.Reserve(records, bytes + 64 * records);
  }

  CheckLists Run() {
    const int count = st_.lists.QsoList.Count();
    st_.ports.window->SetProgressMax(count >= 2 ? count - 1 : 1);
    for (int i = 0; i < count; ++i) {
      st_.ports.window->SetProgressPosition(i);
      st_.ports.window->ProcessPendingEvents();
      Judge(i, QsoRecord(qsos_.View(i)));
    }
    WriteTotals();
    return std::move(lists_);
  }

 private:
  void Judge(int pos, const QsoRecord& r) {
    const std::string_view own = r[kOwnCall], worked = r[kWorkedCall];
    if (!FindStation(own)) return;
    if (own != prevError_) WriteTotals();  // the previous station's run of records has ended

    // Every record writes its category; within one station's run only a change needs writing.
    const std::string_view category = r[kCategory];
    if (!categoryWritten_ || category != writtenCategory_) {
      PutStationFields(st_.lists.StationTable, station_, own, {{0, category}});
      if (multiband_ >= 0) PutStationFields(st_.lists.MultibandTable, multiband_, own, {{8, category}});
      writtenCategory_ = category;
      categoryWritten_ = true;
    }

    if (own != prevConfirmed_) {
      lists_.confirmed.Add("   ");
      lists_.confirmed.Add(own);
      prevConfirmed_ = own;
    }
    if (own != prevError_) {
      lists_.errors.Add("  ");
      entry_.assign("======  Errors on ").append(own).append(" log  ======");
      lists_.errors.Add(entry_);
      points_ = confirmedCount_ = romanianCount_ = 0;
      prevError_ = own;
    }

    echo_.clear();
    const WorkedLogs::Log* log = logs_.Find(worked);
    if (!log) {
      AddError(r, " No log from ", worked);
      return;
    }

    int matches = 0;
    std::string best;  // the candidate that sorts last, ignoring case
    index_.ForEachLine(worked, own, log->first, log->end, [&](const QsoRecord& line) {
      st_.ports.window->ProcessPendingEvents();
      errorText_.clear();
      const int score = Score(r, line);
      if (score == 15) {
        // A pair is counted once per band; each further full match is a double.
        if (pairKeys_.Insert(pos, r))
          Count(r, line);
        else
          AddError(r, " Double, already counted");
        ++matches;
      } else if (score >= 13) {
        std::string candidate = ZeroPad(std::to_string(score), 2) + "   " + Echo(r) + errorText_;
        if (best.empty() || CompareTextCI(candidate, best) > 0) best = std::move(candidate);
      }
    });
    if (!best.empty()) {
      lists_.errors.Add(std::string_view(best).substr(5, 145));
      ++matches;
    }
    if (matches == 0) AddError(r, " No such qso found on ", worked, " log, ");
  }

  // Looks the station's records up once per run of its QSO records. False for a record nobody
  // owns (QSO lines before the log's callsign): with no station to frame, total or rank, it is
  // left out of the pass altogether.
  bool FindStation(std::string_view own) {
    if (haveStation_ && own == stationCall_) return station_ >= 0;
    haveStation_ = true;
    stationCall_ = own;
    station_ = st_.lists.StationTable.IndexOfName(own);
    multiband_ = st_.lists.MultibandTable.IndexOfName(own);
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
    check(CheckDateTime(r[kDate], line[kDate], st_.settings.contestDate, st_.settings.secondDay, r[kTime], line[kTime]), 1,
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
    if (IsRomanianCall(r[kWorkedCall])) ++romanianCount_;
    entry_.clear();
    AppendFields3To10(r, entry_);
    entry_ += ';';
    entry_ += r[kRcvdLocator];
    entry_ += ';';
    entry_ += std::to_string(distance);
    entry_ += ';';
    lists_.confirmed.Add(entry_);
    points_ += static_cast<int64_t>(distance) * st_.settings.bandMultiplier;
    ++confirmedCount_;
    if (!totalsPending_) {
      totalsPending_ = true;
      totalsStation_ = station_;
      totalsMultiband_ = multiband_;
      totalsCall_ = own;
    }
  }

  // The station's totals go into its records once its run of records has ended (and at the end
  // of the pass) rather than after every counted QSO: the records end up the same, for a fraction
  // of the work, as nothing reads them before the pass is over.
  void WriteTotals() {
    if (!totalsPending_) return;
    totalsPending_ = false;
    const std::string points = std::to_string(points_);
    const std::string confirmed = std::to_string(confirmedCount_), romanian = std::to_string(romanianCount_);
    PutStationFields(st_.lists.StationTable, totalsStation_, totalsCall_, {{2, points}, {3, confirmed}, {4, romanian}});
    if (totalsMultiband_ >= 0)
      PutStationFields(st_.lists.MultibandTable, totalsMultiband_, totalsCall_, {{st_.settings.bandNumber, points}});
  }

  // Fields 3 to 10, each followed by ";".
  static void AppendFields3To10(const QsoRecord& r, std::string& out) {
    for (int f = kDate; f <= kRcvdNumber; ++f) {
      out += r[f];
      out += ';';
    }
  }

  // The start of every entry about a record: the received exchange is left out. Made once per
  // record, and only for records that get an entry.
  const std::string& Echo(const QsoRecord& r) {
    if (echo_.empty()) {
      AppendFields3To10(r, echo_);
      echo_ += ';';
      echo_ += r[kRcvdLocator];
      echo_ += ';';
      echo_ += r[kClaimedPoints];
      echo_ += ';';
    }
    return echo_;
  }

  // An error entry: the record's echo and the given texts.
  void AddError(const QsoRecord& r, std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    entry_ = Echo(r);
    entry_ += a;
    entry_ += b;
    entry_ += c;
    lists_.errors.Add(entry_);
  }

  ProgramState& st_;
  const RecordList& qsos_;
  PairIndex index_;
  WorkedLogs logs_;
  CheckLists lists_;
  PairKeys pairKeys_;
  std::string prevConfirmed_;
  std::string prevError_ = "$$$";
  std::string errorText_;
  std::string echo_;
  std::string entry_;  // the entry being built, a buffer kept for the whole pass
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
  // Where the totals go once the run ends; set at the run's first counted QSO.
  bool totalsPending_ = false;
  int totalsStation_ = -1, totalsMultiband_ = -1;
  std::string totalsCall_;
};

}  // namespace

CheckLists MatchQsos(ProgramState& st) { return Pass(st).Run(); }

}  // namespace corvane
