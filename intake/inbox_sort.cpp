#include "intake/inbox_sort.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "intake/edi_reader.h"
#include "intake/loader.h"
#include "intake/pband.h"
#include "platform/cp1253.h"
#include "platform/fs.h"
#include "platform/temp_files.h"
#include "rules/text.h"
#include "state/state.h"

namespace corvane {

namespace {

// A band folder as the sorting finds and fills it.
struct BandFolder {
  std::string name;     // "Logs144"
  std::string path;     // under the base
  std::string blocked;  // why nothing can go there ("" when something can)
  bool exists = false;
  // Its entries by upper-cased name: the load reads only one of two names that differ only in
  // case, so a name is taken in any case.
  std::unordered_map<std::string, std::string> names;
  // Its logs by the callsign in force at their end, read when a log of the band first arrives.
  struct Log {
    std::string name;
    int64_t modified = 0, modifiedNsec = 0;
    bool sortedNow = false;  // placed by this sorting, from its inbox
  };
  std::unordered_map<std::string, Log> byCall;
  bool callsRead = false;
};

// The subfolder of a band folder that logs replaced by --replace go to; the load skips folders.
constexpr const char* kSupersededFolder = "superseded";

// The callsign of a log (the one in force at its end, as the load takes it), or "".
std::string CallOf(const std::string& path) {
  RecordList records;
  EdiReader reader(records);
  reader.KeepOnlyTheLastCallsign();
  try {
    const FileReading r = ReadFileChunks(
        path,
        [&](std::string_view bytes) {
          reader.Feed(bytes);
          records.Clear();
        },
        kLogSizeCap);
    if (r.outcome != ReadOutcome::Read) return {};
  } catch (const std::exception&) {
    return {};
  }
  return reader.Finish().call;
}

void ReadCalls(BandFolder& band) {
  if (band.callsRead || !band.exists) return;
  band.callsRead = true;
  for (const FolderEntry& e : ListFolder(band.path).entries) {
    if (e.kind != EntryKind::File) continue;
    const std::string call = CallOf(JoinPath(band.path, e.name));
    if (!call.empty())
      band.byCall.try_emplace(call, BandFolder::Log{e.name, e.modified, e.modifiedNsec});
  }
}

// The band folder's superseded/ folder, made when missing: before a log takes the place of another,
// so that a disk too full for it fails before anything has changed.
std::string SupersededFolder(const BandFolder& band) {
  const std::string folder = JoinPath(band.path, kSupersededFolder);
  if (const Status made = MakeFolders(folder); !made)
    throw std::runtime_error("cannot make the folder " + folder + ": " + made.Why());
  if (!IsPlainFolder(folder))
    throw std::runtime_error(folder + " is a symbolic link, not a plain folder");
  return folder;
}

// Gives the band log `name` a name in superseded/: its own, or with "_2", "_3", ... before its
// extension when that is taken; never over anything. Moves it there, or with `secondName` only adds
// that name (the band's stays). Gives the path it has there.
std::string KeepInSuperseded(const BandFolder& band, const std::string& folder,
                             const std::string& name, bool secondName) {
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string ext = stem.size() == name.size() ? "" : name.substr(stem.size());
  const std::string from = JoinPath(band.path, name);
  for (int n = 1;; ++n) {
    const std::string to = JoinPath(folder, n == 1 ? name : stem + "_" + std::to_string(n) + ext);
    const Status done = secondName ? LinkFile(from, to) : MoveFileExclusively(from, to);
    if (done) return to;
    if (done.What() != Status::Kind::Taken)
      throw std::runtime_error(std::string(secondName ? "cannot link " : "cannot move ") + from +
                               " to " + to + ": " + done.Why());
  }
}

// What became of a replacement.
struct Replacement {
  bool placed = false;     // false: the log's name in the band was taken meanwhile; nothing changed
  std::string superseded;  // where the old log went; "" when it could not leave the band
  std::string oldStayed;   // the new log is in place beside the old one: why the old is still there
  std::string sourceKept;  // a move that placed the log but could not remove its inbox name: why
};

// Puts the inbox log `from` into the band as `name` in the place of `old`, the band's log of its
// station, so that the band holds one of the two at every moment. The new log claims its name
// first, then the old one moves into superseded/. Under the same name, the new one waits in
// superseded/ under a temporary name while the old gets a second name there, and then takes the
// band's name in one rename. Throws std::runtime_error when nothing has changed: the old log in
// the band, the new one in the inbox.
Replacement Replace(const BandFolder& band, const std::string& from, const std::string& name,
                    const std::string& old, bool move) {
  Replacement r;
  const std::string folder = SupersededFolder(band);
  const std::string to = JoinPath(band.path, name);
  if (name != old) {
    const Placement p = PlaceFile(from, to, move);
    if (!p.placed) return r;
    r.placed = true;
    r.sourceKept = p.sourceKept;
    try {
      PausePoint("log placed beside the one it replaces");
      r.superseded = KeepInSuperseded(band, folder, old, false);
    } catch (const std::exception& e) {
      r.oldStayed = e.what();
    }
    return r;
  }
  // A sorting killed half way through a replacement left its waiting copy; ours to remove, as
  // the program folder's lock is held.
  RemoveLeftoverTempFiles(folder);
  const std::string staged = JoinPath(folder, std::string(kTempPrefix) + name);
  // A move waits as a second name of the log itself (no byte written, as a full disk allows);
  // a copy, or a link in the inbox, as a copy written in full.
  const bool linked = move && IsPlainFile(from) && LinkFile(from, staged).Ok();
  if (!linked && !PlaceFile(from, staged, false).placed)
    throw std::runtime_error(staged + " is taken by something that is no file");
  std::string kept;
  try {
    PausePoint("log waiting in superseded/");
    kept = KeepInSuperseded(band, folder, old, true);
  } catch (...) {
    // Best effort: a waiting copy left behind bears the temporary prefix, and the next sorting
    // into this band removes it before anything else.
    (void)RemoveFile(staged);
    throw;
  }
  if (const Status swapped = RenameFile(staged, to); !swapped) {
    // The old log's second name in superseded/ would tell of a replacement that never happened.
    std::string why = "cannot rename " + staged + " to " + to + ": " + swapped.Why();
    if (const Status unlinked = RemoveFile(kept); !unlinked)
      why += "; " + kept + ", a second name of the log in the band, stays too: " + unlinked.Why();
    (void)RemoveFile(staged);  // best effort, as above
    throw std::runtime_error(why);
  }
  r.placed = true;
  r.superseded = kept;
  if (move)
    if (const Status gone = RemoveFile(from); !gone) r.sourceKept = gone.Why();
  return r;
}

// A value from a log, for one line of the terminal: 8-bit text as the text twins show it.
std::string Shown(std::string_view text) {
  return EscapeControls(Cp1253ToUtf8(text));
}

// Catches the first "PBAND=" line while the reader takes the rest.
class BandLineWatcher : public LineWatcher {
 public:
  void Seen(const LineSeen& line) override {
    if (line.kind != LineKind::Other || pband) return;
    if (const auto value = PbandValue(line.text)) pband = std::string(*value);
  }
  std::optional<std::string> pband;
};

// Where an inbox entry belongs: the band selector item of its band, or why it stays.
struct Destination {
  int item = kNoItem;
  std::string call;   // the log's callsign, when it has a place
  std::string why;    // when it stays
  bool log = false;   // when it stays: it may be a log
  bool gone = false;  // it left the inbox before it could be read
};

Destination DestinationOf(const FolderEntry& entry, const std::string& path) {
  if (entry.kind == EntryKind::Gone) return {kNoItem, {}, {}, false, true};
  FileRecord record = RecordOfEntry(entry);
  if (record.fate != FileFate::Read) return {kNoItem, {}, FateText(record), false};
  RecordList records;
  BandLineWatcher watcher;
  EdiReader reader(records, &watcher);
  reader.KeepOnlyTheLastCallsign();
  FileReading reading;
  try {
    reading = ReadFileChunks(
        path,
        [&](std::string_view bytes) {
          reader.Feed(bytes);
          records.Clear();  // only the header is wanted
        },
        kLogSizeCap);
  } catch (const std::exception& e) {
    return {kNoItem, {}, EscapeControls(e.what()), true};
  }
  const LogReading read = reader.Finish();
  if (reading.outcome == ReadOutcome::Gone) return {kNoItem, {}, {}, false, true};
  if (reading.outcome == ReadOutcome::TooLarge) {
    record.fate = FileFate::TooLarge;
    record.size = reading.size;
    return {kNoItem, {}, FateText(record) + " by the adjudication", true};
  }
  if (reading.outcome != ReadOutcome::Read) {
    record.fate = FileFate::NotAFile;
    return {kNoItem, {}, FateText(record), false};
  }
  // Half a log sorted is a log lost: one still being written is left for the next sorting.
  if (reading.change != SizeChange::None)
    return {kNoItem,
            {},
            std::string("it ") + (reading.change == SizeChange::Grew ? "grew" : "shrank") +
                " while being read (is a program still writing it?): sort it once it is whole",
            true};
  if (read.call.empty()) {
    record.fate = FileFate::NoCallsign;
    record.look = read.look;
    // A log saved as UTF-16 is still a log, only one the load cannot read.
    return {kNoItem, {}, "not a log: " + FateText(record), read.look == FileLook::Utf16};
  }
  if (!watcher.pband) return {kNoItem, {}, "it has no \"PBAND=\" line", true};
  const int item = BandItemOfPband(*watcher.pband);
  if (item == kNoItem)
    return {kNoItem,
            {},
            "its \"PBAND=\" line names no band of the contest: \"" + Shown(*watcher.pband) + "\"",
            true};
  return {item, read.call, {}, false};
}

// Why the inbox cannot be sorted into the base: it is a band folder, or lies inside one, so that
// its logs are the band's already and a "present" log would be its own only copy. Empty when it
// can.
std::string InboxInABandFolder(const SortRequest& o) {
  for (const BandInfo& info : BandTable()) {
    const std::string band = JoinPath(o.base, info.folder);
    if (!IsSameOrInsideFolder(o.inbox, band)) continue;
    const bool same = IsSameOrInsideFolder(band, o.inbox);
    return "the inbox " + EscapeControls(o.inbox) +
           (same ? " is the band folder " : " lies inside the band folder ") +
           EscapeControls(band) +
           ", whose every file is read as a log: give an inbox outside the band folders";
  }
  return {};
}

std::vector<BandFolder> FindBandFolders(const std::string& base) {
  std::vector<BandFolder> bands;
  const FolderListing top = ListFolder(base);
  for (const BandInfo& info : BandTable()) {
    BandFolder b;
    b.name = info.folder;
    while (!b.name.empty() && b.name.back() == kPathSeparator) b.name.pop_back();
    b.path = JoinPath(base, b.name);
    for (const FolderEntry& e : top.entries) {
      if (e.name == b.name)
        b.exists = true;
      else if (SameTextCI(e.name, b.name) && b.blocked.empty())
        b.blocked = b.name + "/ is missing, but " + EscapeControls(e.name) +
                    "/ differs from it only in case (rename it)";
    }
    if (b.exists) {
      b.blocked.clear();
      try {
        for (const FolderEntry& e : ListFolder(b.path).entries)
          b.names.try_emplace(UpperAscii(e.name), e.name);
      } catch (const std::exception& e) {
        b.blocked = EscapeControls(e.what());
      }
    }
    bands.push_back(std::move(b));
  }
  return bands;
}

}  // namespace

Status LockProgramFolder(FolderLock& lock, const std::string& base, FolderLock::Wait wait) {
  PausePoint("locking the program folder");
  return lock.Take(base, wait);
}

namespace {

SortResult Stopped(SortResult::Stop why, std::string message) {
  SortResult result;
  result.stop = why;
  result.message = std::move(message);
  return result;
}

// Takes the inbox's lock (two sortings of one inbox would fight over its files) and the program
// folder's. Taken in an order set by the folders themselves, not by their roles, so that two
// sortings with the roles crossed never each hold one and wait for the other; one folder in both
// roles is locked once (a second lock of it would wait for the first). Gives why the sorting stops
// when a lock is not had.
std::optional<SortResult> LockInboxAndBase(const SortRequest& o, FolderLock& inboxLock,
                                           FolderLock& baseLock) {
  const auto identity = [](const std::string& folder) {
    const auto v = VersionOfFile(folder.empty() ? "." : folder);
    return v ? std::pair{v->device, v->inode} : std::pair<uint64_t, uint64_t>{0, 0};
  };
  const auto inboxId = identity(o.inbox), baseId = identity(o.base);
  const FolderLock::Wait wait = o.wait ? FolderLock::Wait::Yes : FolderLock::Wait::No;
  const auto stopped = [](const Status& locked, const std::string& busy, const std::string& what) {
    return locked.What() == Status::Kind::Busy
               ? Stopped(SortResult::Stop::Busy, busy + " (--no-wait given)")
               : Stopped(SortResult::Stop::Failed,
                         "cannot lock " + what + ": " + EscapeControls(locked.Why()));
  };
  const auto lockInbox = [&]() -> std::optional<SortResult> {
    if (const Status locked = inboxLock.Take(o.inbox, wait); !locked)
      return stopped(locked, "another sort-logs is sorting the inbox " + EscapeControls(o.inbox),
                     "the inbox " + EscapeControls(o.inbox));
    return std::nullopt;
  };
  const auto lockBase = [&]() -> std::optional<SortResult> {
    // Nothing to hold in a dry run on a program folder not made yet.
    if (baseId == std::pair<uint64_t, uint64_t>{0, 0} || baseId == inboxId) return std::nullopt;
    if (const Status locked = LockProgramFolder(baseLock, o.base, wait); !locked)
      return stopped(
          locked,
          "another program is placing logs into the program folder " + EscapeControls(o.base),
          "the program folder " + EscapeControls(o.base));
    return std::nullopt;
  };
  std::optional<SortResult> stop = baseId < inboxId ? lockBase() : lockInbox();
  if (!stop) stop = baseId < inboxId ? lockInbox() : lockBase();
  return stop;
}

// The inbox's entries sorted one by one into the band folders, each step told as it is done.
class EntrySorter {
 public:
  EntrySorter(const SortRequest& o, const std::function<void(const SortStep&)>& onStep,
              std::vector<BandFolder>& bands, SortCounts& counts)
      : o_(o), onStep_(onStep), bands_(bands), n_(counts), here_(o.base == "." || o.base == "./") {}

  void Sort(const FolderEntry& entry);

 private:
  // What meeting a log in the band left to do.
  struct Met {
    bool told = false;       // the entry's step is told: nothing more to do
    bool placedNow = false;  // placed already, in the place of another
    std::string replaced;    // the log this one replaces, and where it went
    static Met Told() {
      Met met;
      met.told = true;
      return met;
    }
  };
  using LogOfCall = std::unordered_map<std::string, BandFolder::Log>::iterator;

  void Stays(SortStep& step, std::string why, bool log);
  void Gone(SortStep& step);
  std::string InBand(const BandFolder& band, const std::string& name) const;
  Met Meet(const FolderEntry& entry, const std::string& from, const std::string& call,
           BandFolder& band, const std::string& inPlace, SortStep& step);
  void Present(const std::string& from, const std::string& shownThere, SortStep& step);
  Met TakePlaceOf(const FolderEntry& entry, const std::string& from, BandFolder& band,
                  LogOfCall own, const std::string& shownThere, const std::string& call,
                  SortStep& step);
  bool PlaceNew(const FolderEntry& entry, const std::string& from, BandFolder& band,
                SortStep& step);

  const SortRequest& o_;
  const std::function<void(const SortStep&)>& onStep_;
  std::vector<BandFolder>& bands_;
  SortCounts& n_;
  const bool here_;  // the program folder is the current folder: band folders named without "./"
};

void EntrySorter::Stays(SortStep& step, std::string why, bool log) {
  step.action = SortStep::Action::Stays;
  step.note = std::move(why);
  step.log = log;
  ++n_.stayed;
  if (log) ++n_.logsStayed;
  onStep_(step);
}

void EntrySorter::Gone(SortStep& step) {
  step.action = SortStep::Action::Gone;
  step.note = "it left the inbox while being sorted (moved or removed by another program)";
  ++n_.gone;
  onStep_(step);
}

std::string EntrySorter::InBand(const BandFolder& band, const std::string& name) const {
  return EscapeControls(here_ ? band.name + kPathSeparator + name : JoinPath(band.path, name));
}

void EntrySorter::Sort(const FolderEntry& entry) {
  const std::string from = JoinPath(o_.inbox, entry.name);
  SortStep step;
  step.from = EscapeControls(from);
  if (entry.kind == EntryKind::Folder) {
    // Logs saved mail by mail into folders: said, so that none is forgotten there.
    return Stays(step, "a folder: not searched; put the logs in it into the inbox itself", true);
  }
  const Destination d = DestinationOf(entry, from);
  PausePoint("inbox entry judged");
  if (d.gone) return Gone(step);
  if (d.item == kNoItem) return Stays(step, d.why, d.log);
  BandFolder& band = bands_[static_cast<size_t>(d.item)];
  if (!band.blocked.empty()) return Stays(step, band.blocked, true);
  const std::string upper = UpperAscii(entry.name);
  // The band's log this one meets: the one under its name (in any case), else the one of its
  // callsign, which the load would rank beside it as a second log.
  std::string inPlace;
  try {
    if (const auto taken = band.names.find(upper); taken != band.names.end())
      inPlace = taken->second;
    ReadCalls(band);
  } catch (const std::exception& e) {
    return Stays(step, EscapeControls(e.what()), true);
  }
  if (const auto own = band.byCall.find(d.call); inPlace.empty() && own != band.byCall.end())
    inPlace = own->second.name;
  Met met;
  if (!inPlace.empty()) {
    met = Meet(entry, from, d.call, band, inPlace, step);
    if (met.told) return;
  }
  step.action = SortStep::Action::Placed;
  step.to = InBand(band, entry.name);
  step.replaced = met.replaced;
  if (!o_.dryRun && !met.placedNow && !PlaceNew(entry, from, band, step)) return;
  band.names.try_emplace(upper, entry.name);
  band.byCall[d.call] = {entry.name, entry.modified, entry.modifiedNsec, true};
  ++n_.placed;
  onStep_(step);
}

// The entry meets the band's log `inPlace`, under its name or of its station: the same bytes are
// there already; another file keeps its place; a log of the station keeps it too, unless --replace
// gives it to the later of the two.
EntrySorter::Met EntrySorter::Meet(const FolderEntry& entry, const std::string& from,
                                   const std::string& call, BandFolder& band,
                                   const std::string& inPlace, SortStep& step) {
  const Met told = Met::Told();
  const std::string shownThere = InBand(band, inPlace);
  FileComparison same;
  try {
    same = CompareFiles(from, JoinPath(band.path, inPlace));
  } catch (const std::exception& e) {
    Stays(step, EscapeControls(e.what()), true);
    return told;
  }
  if (same.sourceGone) {
    Gone(step);
    return told;
  }
  // Only a file that is itself a band entry, and another entry than the source, holds the log in
  // place: a link there may lead back to the very file in the inbox.
  if (same.targetIsFile && same.sameBytes) {
    Present(from, shownThere, step);
    return told;
  }
  const auto own = band.byCall.find(call);
  const bool sameStation = own != band.byCall.end() && own->second.name == inPlace;
  if (!same.targetIsFile) {
    Stays(step, shownThere + " is taken by a link, or by something else that is no file", true);
    return told;
  }
  if (!sameStation) {
    Stays(step,
          shownThere + (inPlace == entry.name ? " is taken by another file"
                                              : " differs from its name only in case"),
          true);
    return told;
  }
  const std::string shownCall = Shown(call);
  if (!o_.replace) {
    Stays(step,
          shownThere + " holds a log of " + shownCall +
              " already: keep one of them (with --replace, this one takes its place and the "
              "other goes to " +
              band.name + "/" + kSupersededFolder + "/)",
          true);
    return told;
  }
  // A log in the band before this sorting arrived earlier, whatever its file times say (a copy
  // resets them); of two from this inbox the later modification time tells the later log.
  if (own->second.sortedNow) {
    const auto mine = std::pair{entry.modified, entry.modifiedNsec};
    const auto theirs = std::pair{own->second.modified, own->second.modifiedNsec};
    if (mine <= theirs) {
      Stays(step,
            shownThere + ", the log of " + shownCall + " placed from this inbox, " +
                (mine < theirs ? "is newer: it stays in place"
                               : "has the same modification time, so neither is the later: "
                                 "keep one of them"),
            true);
      return told;
    }
  }
  return TakePlaceOf(entry, from, band, own, shownThere, shownCall, step);
}

// Sorted before (or a move stopped between its two steps): a move empties the inbox of it all the
// same, as nothing is lost.
void EntrySorter::Present(const std::string& from, const std::string& shownThere, SortStep& step) {
  std::string removed;
  if (o_.move && o_.dryRun) {
    removed = " (it would be removed from the inbox)";
  } else if (o_.move) {
    const Status gone = RemoveFile(from);
    removed = gone ? " (removed from the inbox)"
                   : " (it could not be removed from the inbox: " + gone.Why() + ")";
  }
  step.action = SortStep::Action::Present;
  step.to = shownThere;
  step.note = removed;
  ++n_.present;
  onStep_(step);
}

// The entry takes the place of its station's log `own`, which goes to superseded/; a dry run only
// says so.
EntrySorter::Met EntrySorter::TakePlaceOf(const FolderEntry& entry, const std::string& from,
                                          BandFolder& band, LogOfCall own,
                                          const std::string& shownThere, const std::string& call,
                                          SortStep& step) {
  const std::string inPlace = own->second.name;
  Met met;
  if (o_.dryRun) {
    met.replaced = shownThere + ", which would go to " + band.name + "/" + kSupersededFolder + "/";
  } else {
    Replacement r;
    try {
      r = Replace(band, from, entry.name, inPlace, o_.move);
    } catch (const std::exception& e) {
      if (IsGone(from))
        Gone(step);
      else
        Stays(step,
              EscapeControls(e.what()) + ": " + shownThere + ", the log of " + call +
                  " it was to replace, is still in the band, and " + step.from + " in the inbox",
              true);
      return Met::Told();
    }
    if (!r.placed) {
      Stays(step, InBand(band, entry.name) + " is taken by another file", true);
      return Met::Told();
    }
    step.note = r.sourceKept;
    if (r.superseded.empty()) {
      step.unfinished =
          shownThere + ", the log of " + call +
          " it was to replace, is still in the band beside it: " + EscapeControls(r.oldStayed);
      ++n_.unfinished;
    } else {
      met.replaced =
          shownThere + ", now " +
          EscapeControls(here_ ? r.superseded.substr(JoinPath(o_.base, "").size()) : r.superseded);
    }
  }
  if (o_.dryRun || !met.replaced.empty()) {
    band.names.erase(UpperAscii(inPlace));
    band.byCall.erase(own);
    ++n_.replaced;
  }
  met.placedNow = !o_.dryRun;
  return met;
}

// Puts the entry into the band under its own name, the band folder made when missing. False when
// it stays in the inbox or is gone, its step told.
bool EntrySorter::PlaceNew(const FolderEntry& entry, const std::string& from, BandFolder& band,
                           SortStep& step) {
  try {
    if (!band.exists) {
      if (const Status made = MakeFolders(band.path); !made)
        throw std::runtime_error("cannot make the folder " + band.path + ": " + made.Why());
      band.exists = true;
    }
    const Placement p = PlaceFile(from, JoinPath(band.path, entry.name), o_.move);
    if (!p.placed) {
      band.names.try_emplace(UpperAscii(entry.name), entry.name);
      Stays(step, InBand(band, entry.name) + " is taken by another file", true);
      return false;
    }
    step.note = p.sourceKept;
  } catch (const std::exception& e) {
    if (IsGone(from))
      Gone(step);
    else
      Stays(step, EscapeControls(e.what()), true);
    return false;
  }
  return true;
}

}  // namespace

SortResult SortInbox(const SortRequest& o, const std::function<void(const SortStep&)>& onStep) {
  if (std::string why = InboxInABandFolder(o); !why.empty())
    return Stopped(SortResult::Stop::Refused, std::move(why));
  if (!o.dryRun)
    if (const Status made = MakeFolders(o.base); !made)
      return Stopped(SortResult::Stop::Failed, "cannot make the folder " + EscapeControls(o.base) +
                                                   ": " + EscapeControls(made.Why()));
  FolderLock inboxLock, baseLock;
  if (std::optional<SortResult> stop = LockInboxAndBase(o, inboxLock, baseLock)) return *stop;
  PausePoint("inbox and program folder locked");
  std::vector<BandFolder> bands;
  FolderListing inbox;
  try {
    bands = FindBandFolders(o.base);
    inbox = ListFolder(o.inbox);
  } catch (const std::exception& e) {
    return Stopped(SortResult::Stop::Failed, EscapeControls(e.what()));
  }
  // In the order the load would read them, so that of two names alike but for case the same one
  // goes first.
  std::sort(inbox.entries.begin(), inbox.entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) {
              const int c = CompareTextCI(a.name, b.name);
              return c != 0 ? c < 0 : a.name < b.name;
            });
  PausePoint("inbox listed");
  SortResult result;
  EntrySorter sorter(o, onStep, bands, result.counts);
  for (const FolderEntry& entry : inbox.entries) sorter.Sort(entry);
  return result;
}

}  // namespace corvane
