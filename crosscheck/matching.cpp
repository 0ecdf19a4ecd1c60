// The main loop of a pass: every QSO record against the worked station's log.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "crosscheck/confirmation.h"
#include "crosscheck/hash_slots.h"
#include "crosscheck/pair_lines.h"
#include "crosscheck/pass.h"
#include "rules/distance.h"
#include "rules/qso_time.h"
#include "rules/text.h"
#include "state/qso_fields.h"

namespace corvane {

namespace {

// The failed checks of a candidate that misses both serial numbers and nothing else.
constexpr uint8_t kBothSerials = (1u << kMismatchSerialOther) | (1u << kMismatchSerial);
// The entry of a partial candidate keeps at most this many characters.
constexpr size_t kPartialEntryMax = 145;
// How far apart in time a line of the worked log naming the station may be and still be shown as
// the other side of a QSO not found.
constexpr int32_t kNearestMinutes = 30;

// Only lines with both callsigns right can score 13 or more, so each record needs just the lines
// whose (own call, worked call) is its (worked call, own call). The index holds every position
// with a hash of its pair, in buckets by the hash's top bits and, inside a bucket, by hash and
// position: a lookup reads one bucket, finds the start of the worked log's range in it by binary
// search and compares the exact callsigns while walking it (a hash may be shared). So the work
// per QSO grows neither with the size of the band nor with the length of the worked log, only
// with the lines of the pair, and a pair of many lines is searched through PairLines. About
// eight records share a bucket: the bucket starts (half a byte per record) stay in the cache.
// A sorted index rather than a HashSlots table: it is built once, read-only, and half the size of
// a table of groups, which also made the pass a fifth slower.
class PairIndex {
 public:
  explicit PairIndex(const RecordList& qsos) : qsos_(qsos) {
    const size_t n = static_cast<size_t>(qsos.Count());
    if (qsos.Text().size() >= kOffsetLimit)
      throw std::length_error("too many QSO records to index");
    while ((size_t{8} << bits_) < n) ++bits_;
    std::vector<uint32_t> hashes(n);
    starts_.assign((size_t{1} << bits_) + 1, 0);
    for (size_t i = 0; i < n; ++i) {
      const QsoRecord r(qsos.View(static_cast<int>(i)), kWorkedCall);
      hashes[i] = HashPair(r[kOwnCall], r[kWorkedCall]);
      ++starts_[Bucket(hashes[i]) + 1];
    }
    for (size_t b = 1; b < starts_.size(); ++b) starts_[b] += starts_[b - 1];
    entries_.resize(n);
    std::vector<uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (size_t i = 0; i < n; ++i)
      entries_[next[Bucket(hashes[i])]++] = Key(hashes[i], qsos.Offset(static_cast<int>(i)));
    for (size_t b = 0; b + 1 < starts_.size(); ++b)
      if (starts_[b + 1] - starts_[b] > 1)
        std::sort(entries_.begin() + starts_[b], entries_.begin() + starts_[b + 1]);
  }

  // Reads, ahead of ForEachLine(own, worked, first, end, ...), the memory that it will need, in
  // three steps. The pass takes each step for a batch of records before judging them: the reads
  // of a step then wait on memory side by side instead of one after the other. Real reads rather
  // than prefetch hints, which measurably gained nothing for the worked lines.
  struct Lookup {
    uint32_t hash = 0;
    uint32_t from = 0, to = 0;  // the bucket's entries
    size_t first = 0, end = 0;
    // More than `lines` entries of ReadLine share the pair's hash in [first, end): the pair is
    // worth an index of its own (PairLines). A shared hash may count another pair's lines;
    // either way the lines found are the same.
    bool longRun = false;
  };
  Lookup StartLookup(std::string_view own, std::string_view worked, size_t first,
                     size_t end) const {
    Lookup l{HashPair(own, worked), 0, 0, first, end};
    if (first < end) __builtin_prefetch(&starts_[Bucket(l.hash)]);
    return l;
  }
  uint64_t ReadBucket(Lookup& l) const {
    if (l.first >= l.end) return 0;
    const size_t b = Bucket(l.hash);
    l.from = starts_[b];
    l.to = starts_[b + 1];
    return l.from < l.to ? entries_[l.from] : 0;
  }
  uint64_t ReadLine(Lookup& l, size_t lines) const {
    if (l.from >= l.to) return 0;
    const auto it =
        std::lower_bound(entries_.begin() + l.from, entries_.begin() + l.to, Key(l.hash, l.first));
    if (it == entries_.begin() + l.to) return 0;
    if (static_cast<size_t>(entries_.begin() + l.to - it) > lines) {
      const uint64_t last = it[static_cast<std::ptrdiff_t>(lines)];
      l.longRun = (last >> kOffsetBits) == (l.hash & kHashMask) &&
                  static_cast<size_t>(last & (kOffsetLimit - 1)) < l.end;
    }
    // A record is longer than the cache's 64-byte line: its second line too.
    const std::string_view text = qsos_.Text();
    const size_t at = static_cast<size_t>(*it & (kOffsetLimit - 1));
    return static_cast<unsigned char>(text[at]) +
           static_cast<unsigned char>(text[std::min(at + 64, text.size() - 1)]);
  }

  // Calls fn(line, offset) for each line logged by `own` with `worked` whose record starts in the
  // text between the offsets [first, end), in list order; offset is where its record starts.
  template <typename Fn>
  void ForEachLine(std::string_view own, std::string_view worked, size_t first, size_t end,
                   Fn&& fn) const {
    if (first >= end) return;
    const uint32_t h = HashPair(own, worked);
    const size_t b = Bucket(h);
    const auto from = entries_.begin() + starts_[b], to = entries_.begin() + starts_[b + 1];
    for (auto it = std::lower_bound(from, to, Key(h, first));
         it != to && (*it >> kOffsetBits) == (h & kHashMask) && (*it & (kOffsetLimit - 1)) < end;
         ++it) {
      const size_t offset = static_cast<size_t>(*it & (kOffsetLimit - 1));
      const QsoRecord line(qsos_.RecordAt(offset));
      if (SameBytes(line[kOwnCall], own) && SameBytes(line[kWorkedCall], worked)) fn(line, offset);
    }
  }

 private:
  // An entry is one number: the low bits of the pair's hash above the offset of the record's
  // text, so that sorting the numbers sorts by hash and then by list order, and a lookup reaches
  // the record's text without the list's table of record ends (one memory access less per line).
  // The bucket already holds the hash's top bits; a shared hash is told apart by the callsigns.
  static constexpr int kOffsetBits = 40;
  static constexpr uint64_t kOffsetLimit = uint64_t{1} << kOffsetBits;
  static constexpr uint64_t kHashMask = (uint64_t{1} << (64 - kOffsetBits)) - 1;
  static uint64_t Key(uint32_t hash, size_t offset) {
    return ((hash & kHashMask) << kOffsetBits) | static_cast<uint64_t>(offset);
  }
  size_t Bucket(uint32_t h) const { return bits_ == 0 ? 0 : h >> (32 - bits_); }

  const RecordList& qsos_;
  int bits_ = 0;
  std::vector<uint32_t> starts_;  // bucket b holds entries_[starts_[b], starts_[b + 1])
  std::vector<uint64_t> entries_;
};

// The pair keys counted so far (own callsign, "-", worked callsign), compared ignoring case. A
// key is kept as the position of the record that was counted. Each station (the key's text up to
// its first "-") has a table of its own: the keys of the station being judged stay in the cache,
// where one table for the whole band would cost a memory access per counted QSO.
class PairKeys {
 public:
  explicit PairKeys(const RecordList& qsos) : qsos_(qsos) {}

  // True when the key of the record at pos is new (and now recorded); otherwise `counted` is the
  // record that holds it.
  bool Insert(int pos, const QsoRecord& r, int32_t* counted = nullptr) {
    KeyOf(r, key_);
    const std::string_view station = std::string_view(key_).substr(0, key_.find('-'));
    if (!current_ || !SameBytes(station, currentName_)) {
      currentName_ = station;
      current_ = &stations_.try_emplace(currentName_).first->second;
    }
    const uint32_t hash = HashText(key_);
    const int32_t known = current_->Find(hash, [&](int32_t at) {
      KeyOf(QsoRecord(qsos_.View(at), kWorkedCall), other_);
      return SameBytes(other_, key_);
    });
    if (known >= 0) {
      if (counted) *counted = known;
      return false;
    }
    current_->Insert(hash, pos);
    return true;
  }

 private:
  static void KeyOf(const QsoRecord& r, std::string& out) {
    UpperAsciiInto(out, r[kOwnCall]);
    out += '-';
    for (const char c : r[kWorkedCall]) out += UpperAsciiChar(c);
  }

  const RecordList& qsos_;
  std::unordered_map<std::string, HashSlots> stations_;
  std::string currentName_;
  HashSlots* current_ = nullptr;  // the table of currentName_ (a node-based map: its address stays)
  std::string key_, other_;
};

// The logs of the band by callsign, as LogCalls and LogRanges give them. LogCalls compares
// callsigns ignoring case, so the table holds them upper-cased; it has one entry per log, small
// enough to stay in the cache while half a million QSOs are looked up in it.
class WorkedLogs {
 public:
  struct Log {
    size_t first = 0, end = 0;  // offsets in the records' text of the log's first and end record
  };

  WorkedLogs(const WorkingLists& lists, int count)
      : table_(static_cast<size_t>(lists.LogCalls.Count())) {
    logs_.reserve(static_cast<size_t>(lists.LogCalls.Count()));
    // A callsign's first log, ignoring case as LogCalls does.
    std::unordered_map<std::string, const LogRange*> rangeOf;
    for (const LogRange& r : lists.LogRanges) rangeOf.try_emplace(UpperAscii(r.call), &r);
    const auto clamp = [count](int v) { return std::clamp(v, 0, count); };
    for (const std::string& call : lists.LogCalls.Lines()) {
      Entry e{UpperAscii(call), {}};
      // A callsign in LogCalls without a range (its log changed callsign inside the file) is a
      // log with no lines to search.
      if (const auto r = rangeOf.find(e.call); r != rangeOf.end()) {
        const int first = clamp(r->second->first), end = clamp(r->second->end);
        if (first < end) e.log = {lists.QsoList.Offset(first), lists.QsoList.Offset(end)};
      }
      table_.Insert(HashText(e.call), static_cast<int32_t>(logs_.size()));
      logs_.push_back(std::move(e));
    }
  }

  // The worked station's log; null when it sent none.
  const Log* Find(std::string_view worked) {
    UpperAsciiInto(upper_, worked);
    const int32_t at = table_.Find(
        HashText(upper_), [&](int32_t i) { return logs_[static_cast<size_t>(i)].call == upper_; });
    return at < 0 ? nullptr : &logs_[static_cast<size_t>(at)].log;
  }

 private:
  struct Entry {
    std::string call;  // upper-cased
    Log log;
  };

  HashSlots table_;  // callsign hash -> position in logs_
  std::vector<Entry> logs_;
  std::string upper_;
};

// The lines of the pairs that the station being judged worked many times, each indexed
// (PairLines) on the first of its records that looks the pair up, and dropped when the next
// station's records begin: a station's records come together, and so do its lookups of a pair.
// Pairs of a few lines are scanned, as an index would cost more than it saves.
class HeavyPairs {
 public:
  static constexpr size_t kScanLines = 24;

  HeavyPairs(const PairIndex& index, const RecordList& qsos, std::string_view firstDay,
             std::string_view secondDay)
      : index_(index), qsos_(qsos), firstDay_(firstDay), secondDay_(secondDay) {}

  // The lines logged by `own` with `worked` in the log, indexed; the pass's look ahead has found
  // them more than kScanLines.
  PairLines& Find(std::string_view own, std::string_view worked, const WorkedLogs::Log& log) {
    key_.assign(own).append(1, '\n').append(worked).append(1, '\n');
    key_ += std::to_string(log.first);
    auto it = pairs_.find(key_);
    if (it == pairs_.end()) {
      std::vector<size_t> offsets;
      index_.ForEachLine(own, worked, log.first, log.end,
                         [&](const QsoRecord&, size_t at) { offsets.push_back(at); });
      it = pairs_.try_emplace(key_, qsos_, std::move(offsets), firstDay_, secondDay_).first;
    }
    return it->second;
  }

  void Clear() { pairs_.clear(); }

 private:
  const PairIndex& index_;
  const RecordList& qsos_;
  std::string_view firstDay_, secondDay_;
  std::unordered_map<std::string, PairLines> pairs_;  // by own, worked and the log's first offset
  std::string key_;
};

class Pass {
 public:
  Pass(ProgramState& st, const JudgeNotes& notes)
      : st_(st),
        lists_(st.lists),
        qsos_(lists_.QsoLookup),
        index_(qsos_),
        logs_(lists_, qsos_.Count()),
        heavy_(index_, qsos_, st.settings.contestDate, st.settings.secondDay),
        pairKeys_(qsos_) {
    // Room for the report lists as they will most likely end, so that they are not copied to
    // grow: a record gets at most one confirmed entry, hardly longer than the record, and seldom
    // more than one error entry. Room left unused is never touched, so it costs no memory.
    const size_t records = static_cast<size_t>(qsos_.Count()), bytes = qsos_.Text().size();
    out_.confirmed.Reserve(records, bytes + 16 * records);
    out_.errors.Reserve(records, bytes + 64 * records);
    // The analysis reads every record's matched line; the account only those of records with
    // entries in the error report, which are kept apart, few and in order.
    sparseMatches_ = !st.settings.analysis && notes.matches;
    out_.matchesNoted = st.settings.analysis || sparseMatches_;
    if (notes.outcomes || out_.matchesNoted) out_.outcomes.resize(records);
    if (st.settings.analysis) out_.matched.resize(records);
  }

  JudgedBand Run() {
    const int count = lists_.QsoList.Count();
    st_.ports.window->SetProgressMax(count >= 2 ? count - 1 : 1);
    for (int from = 0; from < count; from += kBatch) {
      const int n = std::min(kBatch, count - from);
      LookAhead(from, n);
      for (int k = 0; k < n; ++k) {
        st_.ports.window->SetProgressPosition(from + k);
        st_.ports.window->ProcessPendingEvents();
        Judge(from + k, batch_[static_cast<size_t>(k)]);
      }
    }
    WriteTotals();
    return std::move(out_);
  }

 private:
  // A record to judge and the worked station's log, looked up ahead.
  struct Ahead {
    QsoRecord record{std::string_view()};
    const WorkedLogs::Log* log = nullptr;
    bool longRun = false;  // its lines in the worked log are many: searched through PairLines
  };
  // Records judged per look ahead: enough reads to keep the memory busy, few enough that what
  // they bring stays in the cache until it is used.
  static constexpr int kBatch = 32;

  void LookAhead(int from, int n) {
    std::array<PairIndex::Lookup, kBatch> lookups;
    for (size_t k = 0; k < static_cast<size_t>(n); ++k) {
      Ahead& a = batch_[k];
      a.record = QsoRecord(qsos_.View(from + static_cast<int>(k)));
      a.log = logs_.Find(a.record[kWorkedCall]);
      lookups[k] = a.log ? index_.StartLookup(a.record[kWorkedCall], a.record[kOwnCall],
                                              a.log->first, a.log->end)
                         : PairIndex::Lookup{};
    }
    uint64_t sink = 0;
    for (size_t k = 0; k < static_cast<size_t>(n); ++k) sink += index_.ReadBucket(lookups[k]);
    for (size_t k = 0; k < static_cast<size_t>(n); ++k) {
      sink += index_.ReadLine(lookups[k], HeavyPairs::kScanLines);
      batch_[k].longRun = lookups[k].longRun;
    }
    touched_ = touched_ + sink;  // kept, so that the reads are not left out as unused
  }

  // The records of the callsign whose QSO records are being judged. Looked up once per run of
  // its records; a record whose callsign has no station record (QSO lines before the log's
  // callsign) is left out of the pass altogether: with no station to frame, total or rank.
  struct Station {
    std::string call;
    bool looked = false;
    int record = -1, multiband = -1;  // positions in StationTable and MultibandTable
    bool categoryWritten = false;
    std::string category;
  };

  // A station's run of records, from one error-list header to the next, and its totals. 64-bit
  // points: a forged log of thousands of antipodal QSOs on the highest band would overflow 32.
  struct StationRun {
    std::string call = "$$$";  // no callsign yet: the first station always opens a run
    int64_t points = 0;
    int confirmed = 0, romanian = 0;
    bool unwritten = false;  // counted QSOs whose totals the records do not hold yet
  };

  void Judge(int pos, const Ahead& ahead) {
    const QsoRecord& r = ahead.record;
    const std::string_view own = r[kOwnCall];
    if (!station_.looked || !SameBytes(own, station_.call)) LookUpStation(own);
    if (station_.record < 0) return;

    // Every record writes its category; within one station's run only a change needs writing.
    const std::string_view category = r[kCategory];
    if (!station_.categoryWritten || !SameBytes(category, station_.category)) {
      SetStationFields(lists_.StationTable, station_.record, own, {{0, category}});
      if (station_.multiband >= 0)
        SetStationFields(lists_.MultibandTable, station_.multiband, own, {{8, category}});
      station_.category = category;
      station_.categoryWritten = true;
    }

    if (!SameBytes(own, prevConfirmed_)) {
      out_.confirmedParts.push_back({std::string(own), out_.confirmed.Count()});
      out_.confirmed.Add("   ");
      out_.confirmed.Add(own);
      prevConfirmed_ = own;
    }
    if (!SameBytes(own, run_.call)) {
      out_.errorParts.push_back({std::string(own), out_.errors.Count()});
      out_.errors.Add("  ");
      entry_.assign("======  Errors on ").append(own).append(" log  ======");
      out_.errors.Add(entry_);
      run_ = StationRun{std::string(own)};
    }

    outcome_ = out_.outcomes.empty() ? nullptr : &out_.outcomes[static_cast<size_t>(pos)];
    MatchedLine local;
    matched_ = sparseMatches_         ? &local
               : out_.matched.empty() ? nullptr
                                      : &out_.matched[static_cast<size_t>(pos)];
    const int firstError = out_.errors.Count();
    JudgeAgainstLog(pos, r, ahead);
    if (sparseMatches_ && out_.errors.Count() > firstError)
      out_.errorMatched.emplace_back(static_cast<uint32_t>(pos), local);
    matched_ = nullptr;
    if (outcome_) {
      outcome_->flags |= QsoOutcome::kJudged;
      outcome_->firstError = static_cast<uint32_t>(firstError);
      outcome_->errorCount = static_cast<uint32_t>(out_.errors.Count() - firstError);
    }
  }

  // The record against the worked station's log, looked up ahead (no log: it sent none).
  void JudgeAgainstLog(int pos, const QsoRecord& r, const Ahead& ahead) {
    const WorkedLogs::Log* const log = ahead.log;
    const std::string_view own = r[kOwnCall], worked = r[kWorkedCall];
    echo_.clear();
    if (!log) {
      Note(QsoOutcome::kNoLog);
      AddError(r, " No log from ", worked);
      return;
    }

    int matches = 0;
    // The candidate that sorts last, ignoring case: its score in two digits, three blanks, the
    // record's echo and the failed checks' texts. The echo is the same for every candidate, so
    // the score and then the texts decide, compared without making the whole text.
    int bestScore = 0;
    bestError_.clear();
    size_t bestLine = 0;
    uint8_t bestMismatches = 0;
    // For the account of a QSO not found: the lines naming the station that scored too low to
    // be a candidate, the nearest in time of which is told once the QSO is known not found.
    others_.clear();
    // A pair of many lines: only the lines that can score 13 or more, in the same order; the
    // nearest line of a QSO not found comes from the pair's index of moments instead.
    PairLines* const heavy = ahead.longRun ? &heavy_.Find(worked, own, *log) : nullptr;
    const auto judgeLine = [&](const QsoRecord& line, size_t at) {
      st_.ports.window->ProcessPendingEvents();
      errorText_.clear();
      mismatches_ = 0;
      const int score = Score(r, line);
      if (score == kFullMatch) {
        // A pair is counted once per band; each further full match is a double.
        int32_t counted = -1;
        if (pairKeys_.Insert(pos, r, &counted)) {
          Count(r, line);
        } else {
          Note(QsoOutcome::kDouble);
          AddError(r, " Double, already counted");
          if (matched_)
            out_.doubles.push_back({static_cast<uint32_t>(pos), static_cast<uint32_t>(counted)});
        }
        NoteLine(r, line, at);
        ++matches;
      } else if (score >= kLeastPartial) {
        // The same failed checks make the same texts.
        if (score > bestScore || (score == bestScore && mismatches_ != bestMismatches &&
                                  CompareTextCI(errorText_, bestError_) > 0)) {
          bestScore = score;
          bestError_ = errorText_;
          bestLine = at;
          bestMismatches = mismatches_;
        }
      } else if (matched_ && !heavy) {
        others_.push_back(at);
      }
    };
    if (heavy) {
      for (const PairLines::Candidate& c : heavy->Candidates(r)) {
        // Found by its moment alone, the line scores 13 at most, with texts that sort at most as
        // the two serial numbers' do: it cannot beat a candidate that sorts that high already.
        if (c.byTimeOnly && (bestScore == kFullMatch - 1 ||
                             (bestScore == kFullMatch - 2 && bestMismatches == kBothSerials)))
          continue;
        judgeLine(QsoRecord(qsos_.RecordAt(c.offset)), c.offset);
      }
    } else {
      index_.ForEachLine(worked, own, log->first, log->end, judgeLine);
    }
    if (bestScore > 0) {
      Note(QsoOutcome::kPartial);
      if (matched_) {
        matched_->mismatches = bestMismatches;
        NoteLine(r, QsoRecord(qsos_.RecordAt(bestLine)), bestLine);
      }
      entry_ = Echo(r);
      entry_ += bestError_;
      out_.errors.Add(std::string_view(entry_).substr(0, kPartialEntryMax));
      ++matches;
    }
    if (matches == 0) {
      Note(QsoOutcome::kNotFound);
      AddError(r, " No such qso found on ", worked, " log, ");
      if (matched_) NoteNearest(pos, r, heavy);
    }
  }

  // Of the lines of the worked log that name the station, the one nearest in time to a QSO not
  // found there, within kNearestMinutes.
  void NoteNearest(int pos, const QsoRecord& r, const PairLines* heavy) {
    const auto mine = minutes_(r[kDate], r[kTime]);
    if (!mine) return;
    if (heavy) {
      if (const auto near = heavy->Nearest(*mine, kNearestMinutes))
        out_.nearest.push_back({static_cast<uint32_t>(pos), RecordOf(near->first), near->second});
      return;
    }
    size_t nearest = 0;
    int32_t apart = MatchedLine::kNoMinutes;
    for (const size_t at : others_) {
      const QsoRecord line(qsos_.RecordAt(at), kTime);
      const auto theirs = minutes_(line[kDate], line[kTime]);
      if (!theirs || std::abs(*mine - *theirs) > kNearestMinutes) continue;
      if (apart == MatchedLine::kNoMinutes || std::abs(*mine - *theirs) < std::abs(apart)) {
        nearest = at;
        apart = *mine - *theirs;
      }
    }
    if (apart != MatchedLine::kNoMinutes)
      out_.nearest.push_back({static_cast<uint32_t>(pos), RecordOf(nearest), apart});
  }

  // The position in the QSO list of the record that starts at a text offset.
  uint32_t RecordOf(size_t offset) const {
    int lo = 0, hi = qsos_.Count();
    while (hi - lo > 1) {
      const int mid = lo + (hi - lo) / 2;
      (qsos_.Offset(mid) <= offset ? lo : hi) = mid;
    }
    return static_cast<uint32_t>(lo);
  }

  // What became of the record being judged, when the outputs asked for it.
  void Note(uint8_t flag, int32_t distance = 0) {
    if (!outcome_) return;
    outcome_->flags |= flag;
    if (flag == QsoOutcome::kCounted) outcome_->distance = distance;
  }

  // The line the record was matched with (its first full match, else the partial candidate
  // reported), and how far apart the two logs put the QSO.
  void NoteLine(const QsoRecord& r, const QsoRecord& line, size_t at) {
    if (!matched_ || matched_->line != MatchedLine::kNoLine) return;
    matched_->line = at;
    // Only the analysis reads how far apart every matched pair lies (the clocks).
    if (!st_.settings.analysis) return;
    const auto mine = minutes_(r[kDate], r[kTime]), theirs = minutes_(line[kDate], line[kTime]);
    if (mine && theirs) matched_->minutes = *mine - *theirs;
  }

  // The records hold the totals of the run before another callsign's records are looked up.
  void LookUpStation(std::string_view own) {
    WriteTotals();
    heavy_.Clear();
    station_ = Station{std::string(own),
                       true,
                       lists_.StationTable.IndexOfName(own),
                       lists_.MultibandTable.IndexOfName(own),
                       false,
                       {}};
  }

  int Score(const QsoRecord& r, const QsoRecord& line) {
    return ConfirmationScore(r, line, st_.settings.contestDate, st_.settings.secondDay, errorText_,
                             &mismatches_);
  }

  void Count(const QsoRecord& r, const QsoRecord& line) {
    const int32_t distance = LocatorDistance(r[kRcvdLocator], line[kRcvdLocator]);
    Note(QsoOutcome::kCounted, distance);
    if (IsRomanianCall(r[kWorkedCall])) ++run_.romanian;
    entry_.clear();
    AppendFields3To10(r, entry_);
    entry_ += ';';
    entry_ += r[kRcvdLocator];
    entry_ += ';';
    entry_ += std::to_string(distance);
    entry_ += ';';
    out_.confirmed.Add(entry_);
    run_.points += static_cast<int64_t>(distance) * st_.settings.bandMultiplier;
    ++run_.confirmed;
    run_.unwritten = true;
  }

  // The totals go into the station's records when its records stop coming rather than after
  // every counted QSO: the records end up the same, for a fraction of the work, as nothing reads
  // them before the pass is over. Only a run that counted a QSO writes them, so a later run of
  // the same callsign that counts nothing leaves the earlier totals standing.
  void WriteTotals() {
    if (!run_.unwritten) return;
    run_.unwritten = false;
    const std::string points = std::to_string(run_.points);
    const std::string confirmed = std::to_string(run_.confirmed),
                      romanian = std::to_string(run_.romanian);
    SetStationFields(lists_.StationTable, station_.record, station_.call,
                     {{2, points}, {3, confirmed}, {4, romanian}});
    if (station_.multiband >= 0)
      SetStationFields(lists_.MultibandTable, station_.multiband, station_.call,
                       {{st_.settings.bandNumber, points}});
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
  void AddError(const QsoRecord& r, std::string_view a, std::string_view b = {},
                std::string_view c = {}) {
    entry_ = Echo(r);
    entry_ += a;
    entry_ += b;
    entry_ += c;
    out_.errors.Add(entry_);
  }

  ProgramState& st_;
  WorkingLists& lists_;
  const RecordList& qsos_;
  PairIndex index_;
  WorkedLogs logs_;
  HeavyPairs heavy_;
  PairKeys pairKeys_;
  JudgedBand out_;
  std::array<Ahead, kBatch> batch_;
  volatile uint64_t touched_ = 0;
  Station station_;
  StationRun run_;
  std::string prevConfirmed_;
  std::string errorText_;
  std::string bestError_;   // the failed checks' texts of the best partial candidate so far
  uint8_t mismatches_ = 0;  // the failed checks of errorText_, as Mismatch bits
  std::string echo_;
  std::string entry_;               // the entry being built, a buffer kept for the whole pass
  QsoOutcome* outcome_ = nullptr;   // the record being judged, when outcomes are noted
  MatchedLine* matched_ = nullptr;  // its matched line, when the analysis or the outputs ask
  bool sparseMatches_ = false;      // only the records with entries in the error report keep one
  std::vector<size_t> others_;      // the lines naming the station that scored too low, by offset
  QsoMinuteReader minutes_;
};

}  // namespace

JudgedBand MatchQsos(ProgramState& st, const JudgeNotes& notes) {
  return Pass(st, notes).Run();
}

}  // namespace corvane
