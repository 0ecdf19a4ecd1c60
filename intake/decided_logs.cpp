/*
 * Loads the decisions file, answers the load's questions about single logs from it, and keeps
 * account of which decisions were used. TakeDecisions comes first: it fills the settings and sets
 * up one mark per decision. A BandDecisions then picks the load decisions of the current band;
 * EdiReader asks it for the callsign and locator before the first line, for the category when a
 * QSO line needs it, and for the received fields of each QSO record. The marks and effects gather
 * in the run record, where WarnUnusedDecisions finds at the end the decisions that matched
 * nothing.
 */
#include "intake/decided_logs.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "intake/edi_reader.h"
#include "platform/cp1253.h"
#include "platform/digest.h"
#include "platform/fs.h"
#include "rules/text.h"

namespace corvane {

namespace {

// Far above any committee's file: a larger one is no decisions file.
constexpr uint64_t kDecisionsSizeCap = uint64_t{4} << 20;
// How far into a log its "PCALL=" line is looked for when the logs of a station are counted.
constexpr size_t kHeaderBytes = 64 << 10;

// Kinds outside this list, such as Qso, never reach a BandDecisions and must be marked as used
// elsewhere.
bool IsLoadKind(DecisionKind k) {
  return k == DecisionKind::Category || k == DecisionKind::SectionWords ||
         k == DecisionKind::UseLog || k == DecisionKind::Header ||
         k == DecisionKind::ReceivedSerial;
}

// Wording for the effect notes only. It keeps '3' and '4' apart, which the ranking label does not;
// '1' comes out of the default branch.
const char* CategoryOfCode(char code) {
  switch (code) {
    case '0':
      return "CHECK";
    case '2':
      return "SOMB";
    case '3':
      return "MOSB";
    case '4':
      return "MOMB";
    default:
      return "SOSB";
  }
}

int BandMhz(const BandInfo& b) {
  return static_cast<int>(ToNumber(b.label));
}

// The names of the band folder's files, as on disk.
std::vector<std::string> FilesOf(const std::string& folder) {
  std::vector<std::string> names;
  for (const FolderEntry& e : ListFolder(folder).entries)
    if (e.kind == EntryKind::File) names.push_back(e.name);
  return names;
}

// A decision's file must be a file of its band folder (of one of them, for every band).
std::string CheckFiles(const ProgramState& st) {
  const Decisions& all = st.settings.decisions;
  std::vector<std::vector<std::string>> files(kBandCount);
  std::vector<bool> listed(kBandCount, false);
  for (const Decision& d : all.list) {
    // Only these two kinds are checked for a file name here.
    if (d.kind != DecisionKind::UseLog && d.kind != DecisionKind::Header) continue;
    bool found = false;
    for (size_t b = 0; b < kBandCount && !found; ++b) {
      const BandInfo& band = BandTable()[b];
      if (!d.AppliesToBand(BandMhz(band))) continue;
      // Each folder is listed at most once, and only when a decision asks for its band, however
      // many decisions name files in it.
      if (!listed[b]) {
        files[b] = FilesOf(st.settings.programFolder + band.folder);
        listed[b] = true;
      }
      // File names match without regard to case, as they do later in Callsign, Locator and
      // SetAside.
      for (const std::string& name : files[b]) found = found || SameTextCI(name, d.file);
    }
    if (!found)
      return all.Where(d) + ": no file \"" + EscapeControls(d.file) + "\" in " +
             (d.band != 0 ? std::string("the band folder Logs") + std::to_string(d.band) + "/"
                          : std::string("any band folder"));
  }
  return {};
}

// The first "PCALL=" value of a log, as the load takes it; "" when none in its first bytes.
std::string FirstCallsign(const std::string& path) {
  std::string start;
  try {
    (void)ReadFileUntil(
        path,
        [&](std::string_view piece) {
          // `start` never grows past kHeaderBytes, so the subtraction cannot wrap; returning false
          // ends the reading once it is full.
          start.append(piece.substr(0, kHeaderBytes - start.size()));
          return start.size() < kHeaderBytes;
        },
        kLogSizeCap);
  } catch (const std::exception&) {
    return {};  // the load itself says what is wrong with the file
  }
  // The line goes through a real EdiReader, so the value is cut, trimmed and upper-cased just as
  // at the load; the record list is only there to satisfy its constructor.
  RecordList none;
  EdiReader reader(none);
  reader.KeepOnlyTheLastCallsign();
  for (size_t at = 0; at < start.size();) {
    size_t end = start.find_first_of("\r\n", at);
    if (end == std::string::npos) end = start.size();
    const std::string_view line(start.data() + at, end - at);
    if (line.size() >= 6 && SameTextCI(line.substr(0, 6), "PCALL=")) {
      // The line is fed without its line end, so it stays pending until Finish completes it.
      reader.Feed(line);
      return reader.Finish().call;
    }
    // A CR LF pair gives an empty line here, which is too short to hold the key.
    at = end + 1;
  }
  return {};
}

}  // namespace

std::string TakeDecisions(ProgramState& st, const std::string& given) {
  // Everything from an earlier call is dropped before reading, so an error return leaves no
  // decisions in force. The band counts go too, because header decisions can change the callsigns
  // they were made from.
  st.settings.decisions = {};
  st.settings.contest = {};
  st.record.decisionsUsed.clear();
  st.record.decisionEffects.clear();
  st.record.logBands.clear();
  st.record.logBandsCounted = false;
  const std::string path = given.empty() ? st.settings.programFolder + kDecisionsFile : given;
  std::string text;
  try {
    const FileReading read = ReadFileChunks(
        path, [&](std::string_view piece) { text.append(piece); }, kDecisionsSizeCap);
    // A missing file is an error only when its path was given explicitly.
    if (read.outcome == ReadOutcome::Gone) {
      if (given.empty()) return {};  // no file: no decisions
      return EscapeControls(path) + ": no such file";
    }
    if (read.outcome != ReadOutcome::Read)
      return EscapeControls(path) + ": not a decisions file (" +
             (read.outcome == ReadOutcome::TooLarge ? "larger than 4 MiB" : "not a regular file") +
             ")";
  } catch (const std::exception& e) {
    return EscapeControls(e.what());
  }
  DecisionsRead parsed = ParseDecisions(text, EscapeControls(path));
  if (!parsed.error.empty()) return parsed.error;
  parsed.decisions.sha256 = Sha256Hex(text);
  st.settings.decisions = std::move(parsed.decisions);
  // CheckFiles reads the decisions from the settings, so they are installed before the check and
  // taken out again if it fails.
  if (std::string wrong = CheckFiles(st); !wrong.empty()) {
    st.settings.decisions = {};
    return wrong;
  }
  // Marks go by position: entry i belongs to decision i of the list, which must not be reordered
  // afterwards.
  st.record.decisionsUsed.assign(st.settings.decisions.list.size(), 0);
  st.settings.contest = st.settings.decisions.contest;
  // The rankings print in Windows-1253: say which letters of the titles they cannot.
  for (const std::string* text : {&st.settings.contest.title, &st.settings.contest.subtitle}) {
    int changed = 0;
    // Converting to the code page and back shows the title as it will print, for the warning's
    // text.
    const std::string printed = Cp1253ToUtf8(TitleToCp1253(*text, &changed));
    if (changed > 0)
      st.record.warnings.push_back({"contest_title",
                                    "",
                                    {},
                                    "the ranking documents print \"" + EscapeControls(*text) +
                                        "\" as \"" + EscapeControls(printed) +
                                        "\": their code page lacks " + std::to_string(changed) +
                                        (changed == 1 ? " letter" : " letters")});
  }
  return {};
}

// The band comes from settings.bandLabel, which must be set before construction. The vectors hold
// pointers into the decisions list, so changing that list would leave them dangling.
BandDecisions::BandDecisions(ProgramState& st) : st_(st) {
  band_ = static_cast<int>(ToNumber(st.settings.bandLabel));
  bandText_ = st.settings.bandLabel + " MHz: ";
  for (const Decision& d : st.settings.decisions.list)
    if (IsLoadKind(d.kind) && d.AppliesToBand(band_)) {
      mine_.push_back(&d);
      if (d.kind == DecisionKind::ReceivedSerial) serialRules_.push_back(&d);
    }
  none_ = mine_.empty();
  // Marks that already fit the list are kept, since they may come from bands loaded earlier;
  // otherwise they start again at zero.
  if (st.record.decisionsUsed.size() != st.settings.decisions.list.size())
    st.record.decisionsUsed.assign(st.settings.decisions.list.size(), 0);
}

void BandDecisions::Mark(const Decision& d) {
  MarkDecisionUsed(st_, d);
}

// The first matching decision in list order wins. One that gives only a locator is passed over, so
// callsign and locator may come from different decisions for the same file.
std::string BandDecisions::Callsign(std::string_view fileName) {
  for (const Decision* d : mine_)
    if (d->kind == DecisionKind::Header && !d->callsign.empty() && SameTextCI(d->file, fileName)) {
      NoteDecisionEffect(
          st_, *d, bandText_ + std::string(fileName) + " read with the callsign " + d->callsign);
      return d->callsign;
    }
  return {};
}

std::string BandDecisions::Locator(std::string_view fileName) {
  for (const Decision* d : mine_)
    if (d->kind == DecisionKind::Header && !d->locator.empty() && SameTextCI(d->file, fileName)) {
      NoteDecisionEffect(
          st_, *d, bandText_ + std::string(fileName) + " read with the locator " + d->locator);
      return d->locator;
    }
  return {};
}

// Tells whether a callsign has logs in more than one band folder. The first call reads the start
// of every log and stores the counts in the run record, so later bands reuse them. The final
// lookup is exact, so `call` must be spelled as the reader gives it, in upper case.
bool BandDecisions::SeveralBands(std::string_view call) {
  std::vector<std::pair<std::string, int>>& counts = st_.record.logBands;
  if (!st_.record.logBandsCounted) {
    st_.record.logBandsCounted = true;
    // As a set, it counts two logs of a station on one band once, and its order puts the entries
    // of a callsign side by side.
    std::set<std::pair<std::string, int>> seen;  // callsign, band
    for (const BandInfo& band : BandTable()) {
      const std::string folder = st_.settings.programFolder + band.folder;
      for (const std::string& name : FilesOf(folder)) {
        // This `call` hides the parameter; a header decision's callsign replaces the one in the
        // log, as at the load.
        std::string call = FirstCallsign(folder + name);
        for (const Decision& d : st_.settings.decisions.list)
          if (d.kind == DecisionKind::Header && !d.callsign.empty() &&
              d.AppliesToBand(BandMhz(band)) && SameTextCI(d.file, name))
            call = d.callsign;
        if (!call.empty()) seen.insert({call, band.number});
      }
    }
    // Counts runs of equal callsigns: entries (A, 1), (A, 3), (B, 1) become A with 2 and B with 1.
    // The result stays sorted, which lower_bound below relies on.
    for (const auto& [c, band] : seen)
      if (counts.empty() || counts.back().first != c)
        counts.emplace_back(c, 1);
      else
        ++counts.back().second;
  }
  const auto at = std::lower_bound(counts.begin(), counts.end(), call,
                                   [](const auto& e, std::string_view c) { return e.first < c; });
  return at != counts.end() && at->first == call && at->second > 1;
}

// Tries in turn a decision naming the station, a category word in the section itself, the decided
// section words, and last the default '1'. EdiReader asks again only after a callsign or section
// line, so the notes are not made for every QSO.
char BandDecisions::Category(std::string_view call, std::string_view section) {
  for (const Decision* d : mine_)
    if (d->kind == DecisionKind::Category && d->Names(call)) {
      NoteDecisionEffect(st_, *d,
                         bandText_ + std::string(call) + " read as " + CategoryOfCode(d->category) +
                             " (section \"" + std::string(section) + "\")");
      return d->category;
    }
  if (NamesACategory(section)) return CategoryCode(section);
  // The word that stands first in the section text gives the category; at one place, the longer.
  const Decision* by = nullptr;
  const std::pair<std::string, std::string>* best = nullptr;
  size_t bestAt = std::string_view::npos;
  for (const Decision* d : mine_) {
    if (d->kind != DecisionKind::SectionWords) continue;
    for (const auto& w : d->words) {
      const size_t at = FindWholeWord(section, w.first);
      if (at == std::string_view::npos) continue;
      // With "SINGLE" and "SINGLE OP" both found at place 0, the longer wins; on a full tie the
      // earlier one stays.
      if (!best || at < bestAt || (at == bestAt && w.first.size() > best->first.size()))
        by = d, best = &w, bestAt = at;
    }
  }
  if (!best) return '1';
  const std::string& cat = best->second;
  // Only "SO" and "MO" depend on the number of bands; the short circuit spares other categories
  // the reading of all folders.
  const char code = CodeOfWordCategory(cat, (cat == "SO" || cat == "MO") && SeveralBands(call));
  NoteDecisionEffect(st_, *by,
                     bandText_ + std::string(call) + " read as " + CategoryOfCode(code) +
                         " (section \"" + std::string(section) + "\")");
  return code;
}

void BandDecisions::ReadReceived(std::string_view call, std::string& record) {
  const Decision* rule = nullptr;
  // A rule whose first station is "*" gives way to a later match; one that names stations stays
  // once found.
  for (const Decision* d : serialRules_)
    if (d->Names(call) && (!rule || rule->stations.front() == "*")) rule = d;
  if (!rule) return;
  // Record fields: own callsign, category, own locator, then the QSO line's fields 0 to 11; the
  // mode is field 6, the received report field 9 and the received serial field 10.
  std::vector<std::string> f;
  for (size_t at = 0;;) {
    const size_t end = record.find(';', at);
    f.emplace_back(record.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // Too short to hold a received serial number: the record stays as it is and the rule is not
  // marked.
  if (f.size() < 11) return;
  std::string& report = f[9];
  std::string& serial = f[10];
  // The length of the leading run of digits; equal to the size when the serial is all digits or
  // empty.
  const size_t digits = static_cast<size_t>(
      std::find_if(serial.begin(), serial.end(), [](char c) { return c < '0' || c > '9'; }) -
      serial.begin());
  bool changed = false;
  if (rule->rule == SerialRule::StripSuffix) {
    // "012A" becomes "012"; a serial without leading digits, or with nothing after them, is left
    // alone.
    if (digits > 0 && digits < serial.size()) serial.resize(digits), changed = true;
  } else if (digits == serial.size()) {
    // Splits a report run together with the serial, leaving at least three digits for the serial.
    // In mode "2", "599012" gives "599" and "012"; "59012" gives "59" and "012" in any mode. Four
    // digits or fewer stay whole.
    const size_t reportDigits = f[6] == "2" && serial.size() >= 6 ? 3 : 2;
    if (serial.size() >= reportDigits + 3) {
      // The report must be copied out before the serial is cut, as both come from the same text.
      report = serial.substr(0, reportDigits);
      serial = serial.substr(reportDigits);
      changed = true;
    }
  }
  // Marked even when nothing changes: the rule did meet a QSO of its station, so it is not
  // reported as unused.
  Mark(*rule);
  if (!changed) return;
  // Only counted here; Finish writes one note per rule and callsign instead of one per QSO.
  ++rewritten_[{rule, std::string(call)}];
  record.clear();
  for (size_t i = 0; i < f.size(); ++i) record.append(i == 0 ? "" : ";").append(f[i]);
}

bool BandDecisions::SetAside(std::string_view call, std::string_view fileName) {
  for (const Decision* d : mine_)
    if (d->kind == DecisionKind::UseLog && d->Names(call)) {
      // Marked before the names are compared, so the decision also counts as used when only the
      // chosen file turns up.
      Mark(*d);
      if (SameTextCI(d->file, fileName)) return false;
      NoteDecisionEffect(st_, *d,
                         bandText_ + std::string(fileName) + " set aside: " + d->file +
                             " is the log of " + std::string(call) + " that counts");
      return true;
    }
  return false;
}

void BandDecisions::Finish() {
  for (const auto& [key, count] : rewritten_)
    NoteDecisionEffect(st_, *key.first,
                       bandText_ + key.second + ": " + std::to_string(count) +
                           " received serial number" + (count == 1 ? "" : "s") + " read anew");
  // Cleared so that a second call does not note the same counts again.
  rewritten_.clear();
}

// Does not look at the file name, so the answer has meaning only for a log that SetAside has
// turned away.
std::string BandDecisions::SetAsideBy(std::string_view call) const {
  for (const Decision* d : mine_)
    if (d->kind == DecisionKind::UseLog && d->Names(call)) return d->id;
  return {};
}

void WarnUnusedDecisions(ProgramState& st) {
  const Decisions& all = st.settings.decisions;
  for (size_t i = 0; i < all.list.size(); ++i) {
    // A decision beyond the end of the marks counts as unused.
    if (i < st.record.decisionsUsed.size() && st.record.decisionsUsed[i]) continue;
    const Decision& d = all.list[i];
    const bool run =
        std::any_of(st.record.intake.begin(), st.record.intake.end(), [&](const BandIntake& b) {
          return d.AppliesToBand(static_cast<int>(ToNumber(b.bandLabel)));
        });
    // A decision for bands that were not loaded had no chance to match, so it gets no warning.
    if (!run) continue;
    std::string stations;
    for (const std::string& s : d.stations) stations += (stations.empty() ? "" : ", ") + s;
    const std::string band =
        d.band == 0 ? std::string("the bands run") : std::to_string(d.band) + " MHz";
    std::string what;
    switch (d.kind) {
      case DecisionKind::SectionWords:
        what = "no section text on " + band + " holds one of its words";
        break;
      case DecisionKind::Header:
        what = "no log read from " + d.file + " on " + band;
        break;
      case DecisionKind::Qso:
        what = "no QSO of " + stations + " with " + d.worked + " at " + d.date + " " + d.time +
               " on " + band;
        break;
      default:
        what = "no log of " + stations + " on " + band;
        break;
    }
    st.record.warnings.push_back(
        {"decision_unused",
         d.band == 0 ? std::string() : std::to_string(d.band),
         {},
         EscapeControls("decision \"" + d.id + "\" (" + all.Where(d) + ", " +
                        DecisionKindName(d.kind) + ") matches nothing: " + what)});
  }
}

// Gives the category a log would get at the load, or its present one when no load decision
// concerns its band. It moves the run settings to the log's band, because BandDecisions reads the
// band from there, and does not move them back. The lookups also mark decisions and note effects.
char DecidedCategory(ProgramState& st, const LogCheck& c, std::string_view fileName) {
  if (!st.settings.decisions.Any() || c.bandItem == kNoItem) return c.category;
  ApplyBandItem(st.settings, c.bandItem);
  BandDecisions decided(st);
  if (decided.None()) return c.category;
  std::string call = decided.Callsign(fileName);
  if (call.empty()) call = c.callsign;
  // Upper case is needed because the callsign is looked up exactly and Category expects an
  // upper-cased section.
  return decided.Category(UpperAscii(call), UpperAscii(c.section));
}

}  // namespace corvane
