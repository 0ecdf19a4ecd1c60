/*
 * Compares the results.json of two runs and gives the causes of each standing that changed. A SAX
 * reader fills a ResultsDigest from each text with the standings, the logs read, the decisions and
 * the QSOs' names and outcomes. CompareResults collects the changed decisions, logs and QSO
 * outcomes once, then goes through the stations of both runs band by band and attaches what bears
 * on each. QSOs are matched by std::hash, whose values agree only within one execution of the
 * program, so both digests have to be built in the same one.
 */
#include "publish/changes.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

namespace corvane {

namespace {

// Joins the five parts of a QSO's name in AddQso and cuts them apart in KeyOf, so no part may
// contain it. It sorts below the printable characters, so names sorted as text go by band, then
// station, and so on.
constexpr char kSep = '\x1f';

// Undoes AddQso's joining, with the parts in the same order. When the text ends early, `from`
// stays at text.size() and the remaining parts come out empty.
QsoKey KeyOf(const std::string& text) {
  QsoKey k;
  std::string* parts[] = {&k.band, &k.station, &k.date, &k.time, &k.worked};
  size_t from = 0;
  for (std::string* part : parts) {
    const size_t to = text.find(kSep, from);
    *part = text.substr(from, to == std::string::npos ? std::string::npos : to - from);
    from = to == std::string::npos ? text.size() : to + 1;
  }
  return k;
}

// Reads results.json as a stream of events, keeping only what the digest needs: the QSO table
// alone is millions of values on a big contest, too many to hold as a document.
class DigestReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  DigestReader(ResultsDigest& d, bool headOnly) : d_(d), headOnly_(headOnly) {}

  // A null still counts as a value: dropping it would shift the later cells of a QSO row out of
  // their columns.
  bool null() override { return Scalar(""); }
  bool boolean(bool v) override { return Scalar(v ? "true" : "false"); }
  bool number_integer(number_integer_t v) override { return Scalar(std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Scalar(std::to_string(v)); }
  bool number_float(number_float_t v, const string_t& s) override {
    (void)v;
    // The number as written in the file, so that no rounding or reformatting enters a decision's
    // content.
    return Scalar(s);
  }
  bool string(string_t& v) override { return Scalar(v); }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    Step();
    frames_.push_back({false, {}, -1});
    return true;
  }
  bool key(string_t& k) override {
    frames_.back().key = k;
    // Returning false makes sax_parse stop here, before the long table; only a key of the
    // outermost object counts.
    if (headOnly_ && frames_.size() == 1 && k == "qsos") return false;
    return true;
  }
  bool end_object() override {
    // These tests come before the pop because the depth includes the object being closed: a
    // standing lies in the root, "bands", its band, its section's array and its own object, which
    // makes five.
    if (Is("bands", 5)) EndStanding();
    if (Is("files", 3)) EndFile();
    if (Is("decisions", 3)) EndDecision();
    frames_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    Step();
    frames_.push_back({true, {}, -1});
    return true;
  }
  bool end_array() override {
    if (frames_.size() == 5 && InQsoRows()) EndRow();
    frames_.pop_back();
    return true;
  }
  bool parse_error(std::size_t at, const std::string&,
                   const nlohmann::detail::exception& e) override {
    error_ = "at byte " + std::to_string(at) + ": " + e.what();
    return false;
  }
  const std::string& Error() const { return error_; }

 private:
  // One open object or array. In an object, `key` is the last key read and so names the value
  // being read; in an array it stays empty.
  struct Frame {
    bool array;
    std::string key;
    int index;
  };

  void Step() {
    if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
  }
  // The value's place: the top-level key and the depth (frames open).
  bool Is(const char* top, size_t depth) const {
    return frames_.size() == depth && frames_[0].key == top;
  }
  // The frames down to a row are the root, "qsos", "bands", the band's array and the row, so
  // frames_[2].key is the band's name.
  bool InQsoRows() const {
    return frames_.size() >= 5 && frames_[0].key == "qsos" && frames_[1].key == "bands";
  }

  // Files a value by the keys and depth it stands at. A value at a place not tested here is passed
  // over without an error.
  bool Scalar(const std::string& v) {
    Step();
    const size_t n = frames_.size();
    if (n == 1) {
      const std::string& k = frames_[0].key;
      if (k == "run_id") d_.runId = v;
      if (k == "contest_date") d_.contestDate = v;
      if (k == "title") d_.title = v;
    } else if (n == 3 && frames_[0].key == "qsos" && frames_[1].key == "columns") {
      columns_.push_back(v);
    } else if (n == 5 && InQsoRows()) {
      // The row's cells reuse their room from row to row.
      if (cells_ < row_.size())
        row_[cells_].assign(v);
      else
        row_.push_back(v);
      // The row's length has to be counted apart: row_ never shrinks, so its size is that of the
      // longest row so far.
      ++cells_;
    } else if (Is("bands", 5)) {
      fields_[frames_[4].key] = v;
    } else if (Is("files", 3)) {
      fields_[frames_[2].key] = v;
    } else if (n >= 3 && frames_[0].key == "decisions" && frames_[2].key == "effect") {
      // Effects stay out of `content`, so a decision whose effect alone differs between the runs
      // is not reported as changed. DecisionTouches still searches them for callsigns.
      decision_.effects += v + "\n";
    } else if (n >= 3 && frames_[0].key == "decisions" && frames_[2].key != "used") {
      const std::string& k = frames_[2].key;
      if (k == "id") decision_.id = v;
      // A list of stations arrives here one element at a time under the same key, hence the
      // push_back.
      if (k == "station") decision_.stations.push_back(v);
      if (k == "band") decision_.band = v;
      decision_.content += k + "=" + v + ";";
    }
    return true;
  }

  // An absent name gives columns_.size(), one past the last column, so EndRow skips rows that are
  // no wider than the header.
  size_t Column(const char* name) const {
    return static_cast<size_t>(std::find(columns_.begin(), columns_.end(), name) -
                               columns_.begin());
  }
  void EndRow() {
    // The positions are looked up at the first row and kept for all bands, so "columns" has to
    // come before "bands" in the file.
    if (station_ == std::string::npos) {
      station_ = Column("station");
      date_ = Column("date");
      time_ = Column("time");
      worked_ = Column("worked_call");
      outcome_ = Column("outcome");
    }
    const size_t need = std::max({station_, date_, time_, worked_, outcome_});
    // With the wanted columns at 0, 1, 2, 4 and 6, a row of seven cells is taken and one of six is
    // skipped. Testing cells_ also keeps out values that a longer row left behind in row_.
    if (need < cells_)
      d_.AddQso(frames_[2].key, row_[station_], row_[date_], row_[time_], row_[worked_],
                row_[outcome_]);
    cells_ = 0;
  }
  // A missing or null figure becomes 0 through atoi and atoll, and the first standing of a
  // callsign in a band wins. The fields are cleared for other sections too, or their values would
  // carry over into the next object.
  void EndStanding() {
    const std::string& section = frames_[2].key;
    if (section == "sosb" || section == "mosb" || section == "check_logs") {
      StandingFigures f{section, std::atoi(fields_["place"].c_str()),
                        std::atoll(fields_["points"].c_str()),
                        std::atoll(fields_["qsos_confirmed"].c_str())};
      d_.standings[frames_[1].key].emplace(fields_["callsign"], f);
    }
    fields_.clear();
  }
  void EndFile() {
    // A log with another fate is no part of the comparison. Folder and name are joined as they
    // stand, with no separator added.
    if (fields_["fate"] == "read")
      d_.files.push_back({fields_["band"], fields_["folder"] + fields_["name"], fields_["callsign"],
                          fields_["sha256"]});
    fields_.clear();
  }
  void EndDecision() {
    d_.decisions.push_back(std::move(decision_));
    decision_ = {};
  }

  ResultsDigest& d_;
  bool headOnly_;
  std::vector<Frame> frames_;
  std::vector<std::string> columns_, row_;
  size_t cells_ = 0;  // of row_, in the row being read
  size_t station_ = std::string::npos, date_ = 0, time_ = 0, worked_ = 0, outcome_ = 0;
  std::map<std::string, std::string> fields_;
  ResultsDigest::Decision decision_;
  std::string error_;
};

// The standing's figures that a change is about.
bool SameFigures(const std::optional<StandingFigures>& a, const std::optional<StandingFigures>& b) {
  // Absent on both sides counts as equal; absent on one side only is a change.
  if (!a || !b) return !a && !b;
  return a->section == b->section && a->place == b->place && a->points == b->points &&
         a->confirmed == b->confirmed;
}

bool IsCallChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/';
}

// The callsign as a whole word of the text.
bool Mentions(const std::string& text, const std::string& call) {
  for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
    const size_t end = at + call.size();
    // The slash is a callsign character, so "K1ABC" is not found in "K1ABC/P", but it is in
    // "K1ABC: removed".
    if ((at == 0 || !IsCallChar(text[at - 1])) && (end == text.size() || !IsCallChar(text[end])))
      return true;
  }
  return false;
}

// A decision bears on a station when it names it, or (results.json names no stations) when its
// effect in either run does.
bool DecisionTouches(const ResultsDigest::Decision& d, const ResultsDigest::Decision* other,
                     const std::string& band, const std::string& call) {
  if (!d.band.empty() && d.band != band) return false;
  // Both versions of a changed decision are searched, so a station that the new version no longer
  // names still gets it as a cause. A station "*" matches every callsign.
  for (const ResultsDigest::Decision* side : {&d, other}) {
    if (!side) continue;
    if (std::find(side->stations.begin(), side->stations.end(), call) != side->stations.end() ||
        std::find(side->stations.begin(), side->stations.end(), "*") != side->stations.end())
      return true;
    if (Mentions(side->effects, call)) return true;
  }
  return false;
}

using BandCall = std::pair<std::string, std::string>;

// Decisions added, changed or removed, for the stations they name.
struct DecisionChange {
  // Points into the digests given to DecisionChanges, which have to outlive it. For a removed
  // decision it is the earlier run's, otherwise the later run's.
  const ResultsDigest::Decision* d;
  const ResultsDigest::Decision* other;  // the same decision in the other run, if there
  const char* kind;
};

std::vector<DecisionChange> DecisionChanges(const ResultsDigest& before,
                                            const ResultsDigest& after) {
  std::map<std::string, const ResultsDigest::Decision*> old, now;
  for (const auto& d : before.decisions) old.emplace(d.id, &d);
  for (const auto& d : after.decisions) now.emplace(d.id, &d);
  std::vector<DecisionChange> out;
  for (const auto& [id, d] : now) {
    const auto was = old.find(id);
    if (was == old.end())
      out.push_back({d, nullptr, "decision_added"});
    else if (was->second->content != d->content)
      out.push_back({d, was->second, "decision_changed"});
  }
  for (const auto& [id, d] : old)
    if (!now.count(id)) out.push_back({d, nullptr, "decision_removed"});
  return out;
}

// The logs added, removed or changed, by band and callsign.
std::map<BandCall, std::vector<ChangeCause>> LogChanges(const ResultsDigest& before,
                                                        const ResultsDigest& after) {
  // A log is known by its band and path: a renamed file with the same contents gives one log_added
  // and one log_removed. Added and changed logs go under the callsign they have now, removed ones
  // under the one they had.
  std::map<std::pair<std::string, std::string>, const ResultsDigest::File*> old, now;
  for (const auto& f : before.files) old.emplace(std::pair{f.band, f.path}, &f);
  for (const auto& f : after.files) now.emplace(std::pair{f.band, f.path}, &f);
  std::map<BandCall, std::vector<ChangeCause>> out;
  for (const auto& [key, f] : now) {
    const auto was = old.find(key);
    if (was == old.end())
      out[{f->band, f->callsign}].push_back({"log_added", f->path, f->sha256, {}, {}, {}});
    else if (was->second->sha256 != f->sha256 || was->second->callsign != f->callsign)
      out[{f->band, f->callsign}].push_back({"log_changed", f->path, f->sha256, {}, {}, {}});
  }
  for (const auto& [key, f] : old)
    if (!now.count(key))
      out[{f->band, f->callsign}].push_back({"log_removed", f->path, "", {}, {}, {}});
  return out;
}

// An outcome is stored as its position here. The last entry takes every word not listed, so
// OutcomeCode's search stops one short of it.
constexpr std::string_view kOutcomes[] = {"counted", "double",     "partial", "not_found",
                                          "no_log",  "not_judged", "other"};

uint8_t OutcomeCode(std::string_view outcome) {
  for (size_t i = 0; i + 1 < std::size(kOutcomes); ++i)
    if (kOutcomes[i] == outcome) return static_cast<uint8_t>(i);
  return static_cast<uint8_t>(std::size(kOutcomes) - 1);
}

// The records of one name, as the runs' outcomes: "counted", "double,counted", "" when none.
std::string OutcomesText(const std::vector<ResultsDigest::QsoEntry>& entries, size_t from,
                         size_t to) {
  std::string text;
  for (size_t i = from; i < to; ++i) {
    if (i > from) text += ',';
    text += kOutcomes[entries[i].outcome];
  }
  return text;
}

// The records of each side by name (hash, then reading order within a name).
std::vector<ResultsDigest::QsoEntry> ByName(const std::vector<ResultsDigest::QsoEntry>& qsos) {
  std::vector<ResultsDigest::QsoEntry> sorted = qsos;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    // Offsets grow with each AddQso. Without them the order within a name would be left to
    // std::sort, and "double,counted" could turn into "counted,double" and pass for a change.
    return a.hash != b.hash ? a.hash < b.hash : a.at < b.at;
  });
  return sorted;
}

// The QSOs whose outcome changed, under both the logging station and the station worked.
std::map<BandCall, std::vector<ChangeCause>> QsoChanges(const ResultsDigest& before,
                                                        const ResultsDigest& after) {
  const auto was = ByName(before.qsos), now = ByName(after.qsos);
  std::vector<std::tuple<std::string, std::string, std::string>> changed;  // name, before, after
  const auto groupEnd = [](const auto& v, size_t i) {
    size_t j = i;
    while (j < v.size() && v[j].hash == v[i].hash) ++j;
    return j;
  };
  const auto name = [](const ResultsDigest& d, const ResultsDigest::QsoEntry& e) {
    return d.qsoNames.substr(e.at, e.length);
  };
  size_t i = 0, j = 0;
  // Merges the two sorted lists one group of equal hashes at a time. With hashes 3, 5 before and
  // 5, 9 after, the steps take 3 from the old side, 5 from both and 9 from the new side; a side
  // not taken gives "" as its outcomes.
  while (i < was.size() || j < now.size()) {
    const bool takeOld = j == now.size() || (i < was.size() && was[i].hash <= now[j].hash);
    const bool takeNew = i == was.size() || (j < now.size() && now[j].hash <= was[i].hash);
    const size_t iEnd = takeOld ? groupEnd(was, i) : i, jEnd = takeNew ? groupEnd(now, j) : j;
    std::string oldText = OutcomesText(was, i, iEnd), newText = OutcomesText(now, j, jEnd);
    if (oldText != newText)
      changed.emplace_back(takeNew ? name(after, now[j]) : name(before, was[i]), std::move(oldText),
                           std::move(newText));
    i = iEnd;
    j = jEnd;
  }
  // The merge ran in hash order; sorting by name puts each station's causes in order of date and
  // time.
  std::sort(changed.begin(), changed.end());
  std::map<BandCall, std::vector<ChangeCause>> out;
  for (const auto& [text, old, outcome] : changed) {
    const QsoKey k = KeyOf(text);
    const ChangeCause cause{"qso_outcome", {}, {}, k, old, outcome};
    out[{k.band, k.station}].push_back(cause);
    // The test keeps a QSO whose two callsigns are the same from being listed twice under one
    // station.
    if (k.worked != k.station) out[{k.band, k.worked}].push_back(cause);
  }
  return out;
}

}  // namespace

bool QsoKey::operator<(const QsoKey& o) const {
  return std::tie(band, station, date, time, worked) <
         std::tie(o.band, o.station, o.date, o.time, o.worked);
}

void ResultsDigest::AddQso(std::string_view band, std::string_view station, std::string_view date,
                           std::string_view time, std::string_view worked,
                           std::string_view outcome) {
  const size_t at = qsoNames.size();
  qsoNames.append(band).append(1, kSep).append(station).append(1, kSep).append(date);
  qsoNames.append(1, kSep).append(time).append(1, kSep).append(worked);
  // The view is taken only after the last append, since growing qsoNames can move its buffer. For
  // the same reason an entry keeps an offset, in 32 bits, so the names have to total less than 4
  // GiB.
  const std::string_view name = std::string_view(qsoNames).substr(at);
  qsos.push_back({std::hash<std::string_view>{}(name), static_cast<uint32_t>(at),
                  static_cast<uint32_t>(name.size()), OutcomeCode(outcome)});
}

std::optional<ResultsDigest> ParseResultsDigest(const std::string& text, std::string* why) {
  ResultsDigest d;
  DigestReader reader(d, false);
  if (!nlohmann::json::sax_parse(text, &reader)) {
    if (why) *why = reader.Error().empty() ? "not a results.json" : reader.Error();
    return std::nullopt;
  }
  // Well-formed JSON of another kind gets this far, as the reader passes over what it does not
  // know; the run's id is what tells it apart.
  if (d.runId.empty()) {
    if (why) *why = "it names no run (no \"run_id\")";
    return std::nullopt;
  }
  return d;
}

std::optional<ResultsDigest> ParseResultsHead(const std::string& text) {
  ResultsDigest d;
  DigestReader reader(d, true);
  // The result is ignored on purpose, so the beginning of a file is enough as long as it reaches
  // "run_id". Whatever follows the QSO table is missing from the digest.
  nlohmann::json::sax_parse(text, &reader);  // stops at the QSO table, or where the text ends
  if (d.runId.empty()) return std::nullopt;
  return d;
}

int StationChange::Moved() const {
  // Positive means up: from place 5 to place 2 gives 3. Places in different sections do not
  // compare, so such a change gives 0, as does a station present in one run only.
  if (!before || !after || before->section != after->section) return 0;
  return before->place - after->place;
}

Comparison CompareResults(const ResultsDigest& before, const ResultsDigest& after) {
  Comparison c;
  c.baseRunId = before.runId;
  const auto decisions = DecisionChanges(before, after);
  auto logs = LogChanges(before, after);
  auto qsos = QsoChanges(before, after);

  std::vector<std::string> bands;
  for (const auto& [band, s] : after.standings) bands.push_back(band);
  for (const auto& [band, s] : before.standings)
    if (!after.standings.count(band)) bands.push_back(band);
  // Stands in for a band that one run lacks, so that all its stations come out as new or gone.
  static const std::map<std::string, StandingFigures> kNone;
  for (const std::string& band : bands) {
    const auto& was = before.standings.count(band) ? before.standings.at(band) : kNone;
    const auto& now = after.standings.count(band) ? after.standings.at(band) : kNone;
    std::set<std::string> calls;
    for (const auto& [call, f] : was) calls.insert(call);
    for (const auto& [call, f] : now) calls.insert(call);
    std::vector<StationChange> bandChanges;
    for (const std::string& call : calls) {
      StationChange ch{band, call, {}, {}, {}};
      if (const auto it = was.find(call); it != was.end()) ch.before = it->second;
      if (const auto it = now.find(call); it != now.end()) ch.after = it->second;
      // Only changed figures make an entry: a QSO outcome or decision that left the standing as it
      // was is not reported.
      if (SameFigures(ch.before, ch.after)) continue;
      for (const DecisionChange& dc : decisions)
        if (DecisionTouches(*dc.d, dc.other, band, call))
          ch.causes.push_back({dc.kind, dc.d->id, {}, {}, {}, {}});
      for (auto* found : {&logs, &qsos})
        if (const auto it = found->find({band, call}); it != found->end())
          ch.causes.insert(ch.causes.end(), it->second.begin(), it->second.end());
      // Nothing of its own changed: stations around it did.
      if (ch.causes.empty()) ch.causes.push_back({"others_moved", {}, {}, {}, {}, {}});
      bandChanges.push_back(std::move(ch));
    }
    // The largest moves come first, up or down alike: +1, 0, -4 becomes -4, +1, 0. Being stable,
    // the sort leaves equal moves in callsign order, as the set gave them.
    std::stable_sort(bandChanges.begin(), bandChanges.end(),
                     [](const StationChange& a, const StationChange& b) {
                       return std::abs(a.Moved()) > std::abs(b.Moved());
                     });
    for (StationChange& ch : bandChanges) c.changes.push_back(std::move(ch));
  }
  return c;
}

std::string ChangesSummaryLine(const Comparison& c) {
  long long moved = 0;
  // Moved() would not do here, as it gives 0 for stations that came, went or changed section, and
  // these count too. One station up from 4 to 2, one new and one with other points only make "2
  // stations changed place" and "3 standings changed".
  for (const StationChange& ch : c.changes)
    if (!ch.before || !ch.after || ch.before->section != ch.after->section ||
        ch.before->place != ch.after->place)
      ++moved;
  return std::to_string(moved) + (moved == 1 ? " station" : " stations") +
         " changed place since run " + c.baseRunId + " (" + std::to_string(c.changes.size()) +
         (c.changes.size() == 1 ? " standing" : " standings") + " changed)";
}

}  // namespace corvane
