#include "intake/loader.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "intake/decided_logs.h"
#include "intake/edi_reader.h"
#include "intake/guards.h"
#include "platform/digest.h"
#include "platform/fs.h"
#include "rules/text.h"
#include "state/texts.h"

namespace corvane {

namespace {

int ProgressMax(int names) {
  return names >= 2 ? names - 1 : 1;
}

// An entry of the band folder as the load sees it: the folder scan lists every entry but plain
// folders, by its upper-cased name, in ascending order, and one name stands once; of several
// entries that upper-case alike only the first in byte order is read.
struct Entry {
  std::string upper;
  FolderEntry disk;
};

}  // namespace

FileRecord RecordOfEntry(const FolderEntry& e) {
  FileRecord r;
  r.name = e.name;
  switch (e.kind) {
    case EntryKind::File:
      r.fate = FileFate::Read;
      break;
    case EntryKind::DanglingLink:
      r.fate = FileFate::LinkToNothing;
      break;
    case EntryKind::LinkLoop:
      r.fate = FileFate::LinkLoop;
      break;
    case EntryKind::Gone:
      r.fate = FileFate::Gone;
      break;
    case EntryKind::Fifo:
      r.fate = FileFate::NotAFile, r.detail = "a FIFO";
      break;
    case EntryKind::Socket:
      r.fate = FileFate::NotAFile, r.detail = "a socket";
      break;
    case EntryKind::Device:
      r.fate = FileFate::NotAFile, r.detail = "a device";
      break;
    case EntryKind::LinkToFolder:
      r.fate = FileFate::NotAFile, r.detail = "a link to a folder";
      break;
    case EntryKind::Folder:
    case EntryKind::Other:
      r.fate = FileFate::NotAFile;
      break;
  }
  return r;
}

namespace {

// Lists the band folder. A missing folder reads as empty (a band without logs); when another entry
// of the program folder differs from its name only in case, the adjudicator is told.
std::vector<Entry> ScanFolder(ProgramState& st, BandIntake& intake) {
  st.ports.window->SetCaption(Unscramble(texts::kScanning));
  const FolderListing listing = ListFolder(st.LogFolder());
  if (listing.missing) {
    intake.folderMissing = true;
    std::string wanted = st.settings.bandFolder;
    while (!wanted.empty() && wanted.back() == kPathSeparator) wanted.pop_back();
    const FolderListing program =
        ListFolder(st.settings.programFolder.empty() ? "." : st.settings.programFolder);
    for (const FolderEntry& e : program.entries)
      if (e.name != wanted && SameTextCI(e.name, wanted))
        intake.caseTwinFolder = e.name + kPathSeparator;
    return {};
  }
  std::vector<Entry> entries;
  entries.reserve(listing.entries.size());
  for (const FolderEntry& e : listing.entries)
    if (e.kind != EntryKind::Folder) entries.push_back({UpperAscii(e.name), e});
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const int c = CompareTextCI(a.upper, b.upper);
    return c != 0 ? c < 0 : a.disk.name < b.disk.name;
  });
  return entries;
}

// What the record of a log read keeps of its header and count.
void TakeHeader(FileRecord& file, LogReading& read) {
  file.tdate = std::move(read.tdate);
  file.claimedScore = std::move(read.claimedScore);
  file.callText = std::move(read.callText);
  file.locatorText = std::move(read.locatorText);
  file.sectionText = std::move(read.sectionText);
  file.club = std::move(read.club);
  file.operatorName = std::move(read.operatorName);
  file.qsoLines = read.qsoLines;
  file.linesBeforeCall = read.linesBeforeCall;
}

}  // namespace

void LoadLogs(ProgramState& st, const LoadOptions& options) {
  st.record.doing = "reading the band folder " + st.settings.bandFolder;
  st.ports.window->ProcessPendingEvents();
  WorkingLists& lists = st.lists;
  lists.LogRanges.clear();
  lists.LogCalls.Clear();
  // Normally the cross-check has emptied it already; after a run that stopped before its
  // cross-check, the stations read then would stand twice in this band's ranking.
  lists.StationTable.Clear();
  BandIntake& intake = st.record.intake.emplace_back();
  intake.bandLabel = st.settings.bandLabel;
  intake.bandFolder = st.settings.bandFolder;
  const std::vector<Entry> entries = ScanFolder(st, intake);
  lists.QsoList.Clear();  // QsoLookup is the same store
  lists.QsoLineNumbers.clear();
  std::vector<uint32_t>* lineNumbers = options.lineNumbers ? &lists.QsoLineNumbers : nullptr;

  // Each name read, with what its one read gave: the station data for the first half of the
  // load, the record range for the second.
  struct Log {
    size_t file;  // in intake.files, which has one record per entry
    int first = 0, end = 0;
    std::string call;
  };
  std::vector<Log> logs;
  std::vector<std::string> calls;  // for LogCalls, sorted once at the end
  const std::string folder = st.LogFolder();
  int names = 0;
  uint64_t bytes = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i == 0 || entries[i].upper != entries[i - 1].upper) ++names;
    bytes += std::min(entries[i].disk.size, kLogSizeCap);  // a larger one is not read
  }
  // The records in one block, with room for what the files' sizes promise: a record is its line and
  // a callsign and locator longer, and a QSO line some forty bytes. Growing the block by doubling
  // would copy it several times and hold the old and the new block at once; room the records do
  // not use is never touched, so it costs no memory. Past a gigabyte the block grows as needed.
  if (bytes <= (uint64_t{1} << 30))
    lists.QsoList.Reserve(static_cast<size_t>(bytes / 32), static_cast<size_t>(bytes + bytes / 2));

  // First half: every file is read once, and its QSO records go straight into QsoList; what the
  // rule's first pass takes from a file (its callsigns) is entered as soon as the file is read.
  st.ports.window->SetProgressMax(ProgressMax(names));
  int position = -1;
  BandDecisions decided(st);
  BandDecisions* decisions = decided.None() ? nullptr : &decided;
  // A log that cannot be read ends the load; the callsigns of the logs read before it stay.
  try {
    for (size_t i = 0; i < entries.size(); ++i) {
      const bool twin = i > 0 && entries[i].upper == entries[i - 1].upper;
      if (!twin) st.ports.window->SetProgressPosition(++position);
      // A band of thousands of logs takes longer than the window may stand still.
      st.ports.window->ProcessPendingEvents();
      FileRecord file = RecordOfEntry(entries[i].disk);
      if (twin && file.fate == FileFate::Read) file.fate = FileFate::CaseTwin;
      if (file.fate != FileFate::Read) {
        intake.files.push_back(std::move(file));
        continue;
      }
      const int first = lists.QsoList.Count();
      st.record.doing.assign("reading ")
          .append(st.settings.bandFolder)
          .append(entries[i].disk.name);
      EdiReader reader(lists.QsoList);
      reader.NoteLineNumbers(lineNumbers);
      reader.Decide(decisions, entries[i].disk.name);
      std::optional<Sha256> hash;
      if (st.settings.hashLogs) hash.emplace();
      const FileReading reading = ReadFileChunks(
          folder + entries[i].disk.name,
          [&](std::string_view bytes) {
            reader.Feed(bytes);
            if (hash) hash->Update(bytes);
          },
          kLogSizeCap);
      LogReading read = reader.Finish();
      file.size = reading.size;
      file.sizeChange = reading.change;
      if (reading.outcome != ReadOutcome::Read) {
        lists.QsoList.Truncate(first);
        if (lineNumbers) lineNumbers->resize(static_cast<size_t>(first));
        file.fate = reading.outcome == ReadOutcome::Gone       ? FileFate::Gone
                    : reading.outcome == ReadOutcome::TooLarge ? FileFate::TooLarge
                                                               : FileFate::NotAFile;
        intake.files.push_back(std::move(file));
        continue;
      }
      if (read.calls.empty()) {
        // Without a callsign the log's QSOs belong to nobody and its count has no record to go to.
        lists.QsoList.Truncate(first);
        if (lineNumbers) lineNumbers->resize(static_cast<size_t>(first));
        file.fate = FileFate::NoCallsign;
        file.look = read.look;
        intake.files.push_back(std::move(file));
        continue;
      }
      if (decisions && decisions->SetAside(read.call, entries[i].disk.name)) {
        lists.QsoList.Truncate(first);
        if (lineNumbers) lineNumbers->resize(static_cast<size_t>(first));
        file.fate = FileFate::SetAside;
        file.callsign = read.call;
        file.detail = decisions->SetAsideBy(read.call);
        intake.files.push_back(std::move(file));
        continue;
      }
      for (std::string& call : read.calls) {
        lists.StationTable.Add(NewStationRecord(call));
        if (lists.MultibandTable.IndexOfName(call) < 0)
          lists.MultibandTable.Add(NewStationRecord(call));
        calls.push_back(std::move(call));
      }
      file.callsign = read.call;
      file.modified = entries[i].disk.modified;
      if (hash) file.sha256 = hash->HexDigest();
      TakeHeader(file, read);
      logs.push_back({intake.files.size(), first, lists.QsoList.Count(), read.call});
      intake.files.push_back(std::move(file));
    }
  } catch (...) {
    lists.LogCalls.AddAll(std::move(calls));
    throw;
  }

  decided.Finish();
  lists.LogCalls.AddAll(std::move(calls));
  for (int i = lists.LogCalls.Count() - 1; i >= 0; --i)
    if (TrimView(lists.LogCalls[i]).empty()) lists.LogCalls.Delete(i);

  // Second half: each log's line count and record range, in reading order, once every station
  // record of the band stands (a callsign's first record takes the count).
  st.ports.window->SetProgressMax(ProgressMax(names));
  position = -1;
  size_t next = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0 && entries[i].upper == entries[i - 1].upper) continue;
    st.ports.window->SetProgressPosition(++position);
    if (next == logs.size() || logs[next].file != i) continue;
    const Log& log = logs[next++];
    SetStationField(lists.StationTable, log.call, 1, std::to_string(log.end - log.first));
    lists.LogRanges.push_back({log.call, log.first, log.end});
  }
  WarnAfterLoad(st, intake);
}

}  // namespace corvane
