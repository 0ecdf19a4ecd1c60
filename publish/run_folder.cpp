#include "publish/run_folder.h"

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "platform/fs.h"
#include "platform/temp_files.h"
#include "publish/encode.h"
#include "publish/results_export.h"
#include "publish/station_reports.h"
#include "rules/text.h"

namespace corvane {

namespace {

constexpr const char* kDataFiles[] = {kResultsJsonFile, kBandsCsvFile, kMultibandCsvFile,
                                      kQsosCsvFile,     kFilesCsvFile, kChangesCsvFile};
constexpr const char* kOutputFolders[] = {"analysis", "stations", kSiteFolder};
// The renames of a swap under way, and one '+' after them for each made.
constexpr const char* kJournalFile = ".corvane-commit";
constexpr std::string_view kJournalHead = "corvane-commit 1\n";
// What a killed run's staging folders are called: only ours bear these names.
constexpr const char* kStagingStems[] = {"run-", "previous-", "site"};

struct Rename {
  std::string from, to;  // relative to the output folder
};

bool IsOutputFolder(std::string_view name) {
  return std::find(std::begin(kOutputFolders), std::end(kOutputFolders), name) !=
         std::end(kOutputFolders);
}

// Every name of the program's outputs in a folder, in the order they are moved.
std::vector<std::string> OutputNames() {
  std::vector<std::string> names(std::begin(kDataFiles), std::end(kDataFiles));
  names.insert(names.end(), std::begin(kOutputFolders), std::end(kOutputFolders));
  names.emplace_back(kOutputsFile);
  return names;
}

// Whether `path` holds an output of the program's kind for `name`; throws when something else
// stands there (a link, a file where a folder belongs), naming it.
bool HoldsOutput(const std::string& path, std::string_view name) {
  if (IsGone(path)) return false;
  if (IsOutputFolder(name) ? IsPlainFolder(path) : IsPlainFile(path)) return true;
  throw std::runtime_error("Cannot put the run's outputs in place: \"" + path + "\" is " +
                           (IsOutputFolder(name) ? "not a plain folder (a link, or a file)"
                                                 : "not a plain file (a link, or a folder)"));
}

std::string JournalText(const std::vector<Rename>& renames) {
  std::string text(kJournalHead);
  text += std::to_string(renames.size()) + "\n";
  for (const Rename& r : renames) {
    text += r.from;
    text += '\0';
    text += r.to;
    text += '\0';
  }
  return text;
}

// The renames of a journal and how many were made; nullopt when it is not one of ours.
std::optional<std::pair<std::vector<Rename>, size_t>> ReadJournal(const std::string& path) {
  std::string text;
  try {
    const FileReading r = ReadFileChunks(
        path, [&](std::string_view piece) { text.append(piece); }, uint64_t{16} << 20);
    if (r.outcome != ReadOutcome::Read) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (text.compare(0, kJournalHead.size(), kJournalHead) != 0) return std::nullopt;
  size_t at = kJournalHead.size();
  const size_t eol = text.find('\n', at);
  if (eol == std::string::npos) return std::nullopt;
  const long long count = ToNumber(text.substr(at, eol - at));
  at = eol + 1;
  std::vector<Rename> renames;
  const auto next = [&](std::string& out) {
    const size_t end = text.find('\0', at);
    if (end == std::string::npos) return false;
    out = text.substr(at, end - at);
    at = end + 1;
    return true;
  };
  for (long long i = 0; i < count; ++i) {
    Rename r;
    if (!next(r.from) || !next(r.to)) return std::nullopt;
    renames.push_back(std::move(r));
  }
  return std::pair{std::move(renames), static_cast<size_t>(std::count(
                                           text.begin() + static_cast<long>(at), text.end(), '+'))};
}

// Makes the renames from `first` on, noting each in the journal; one whose source is gone was made
// before the journal could say so.
void MakeRenames(const std::string& folder, const std::vector<Rename>& renames, size_t first) {
  const std::string journal = JoinPath(folder, kJournalFile);
  for (size_t i = first; i < renames.size(); ++i) {
    const std::string from = JoinPath(folder, renames[i].from);
    const std::string to = JoinPath(folder, renames[i].to);
    PausePoint("output renamed");
    if (!IsGone(from)) {
      if (const Status moved = MoveFileExclusively(from, to); !moved)
        throw std::runtime_error(
            "Cannot move \"" + from + "\" to \"" + to +
            "\": " + (moved.What() == Status::Kind::Taken ? "the name is taken" : moved.Why()));
    }
    AppendToFile(journal, "+");
  }
}

// After the last rename: the journal and what the swap set aside go.
void EndSwap(const std::string& folder, const std::string& setAside) {
  if (const Status synced = SyncFileSystemOf(folder); !synced)
    throw std::runtime_error(synced.Why());
  if (const Status removed = RemoveFile(JoinPath(folder, kJournalFile)); !removed)
    throw std::runtime_error("Cannot remove \"" + JoinPath(folder, kJournalFile) +
                             "\": " + removed.Why());
  // Best effort: the outputs are in place; a staging folder left behind bears the temporary prefix
  // and the next run removes it.
  if (!setAside.empty()) (void)RemoveTree(setAside);
}

// A swap that a killed run left half made is finished: its new outputs stand whole in its staging
// folder, so going on is what that run would have done.
void FinishSwapUnderWay(const std::string& folder) {
  const std::string journal = JoinPath(folder, kJournalFile);
  if (!IsPlainFile(journal)) return;
  const auto read = ReadJournal(journal);
  if (!read) {
    // Cut short before its first rename: nothing was moved. Best effort: a journal that cannot be
    // read orders nothing, and the next run tries again.
    (void)RemoveFile(journal);
    return;
  }
  const auto& [renames, made] = *read;
  try {
    MakeRenames(folder, renames, made);
    EndSwap(folder, "");
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("An earlier run's outputs are half in place (") +
                             kJournalFile + " in " + folder + "): " + e.what());
  }
}

// The run id of outputs in place that carry no outputs.json (made by an earlier version).
std::string RunIdOfOutputs(const std::string& folder) {
  const std::string stations = JoinPath(folder, "stations");
  if (IsPlainFolder(stations)) {
    const StationManifest m = ReadStationManifest(stations);
    if (!m.runId.empty()) return m.runId;
  }
  std::string head;
  try {
    ReadFileUntil(JoinPath(folder, kResultsJsonFile), [&](std::string_view piece) {
      head.append(piece);
      return head.size() < 4096;
    });
  } catch (const std::exception&) {
    return {};
  }
  const std::string key = "\"run_id\": \"";
  const size_t at = head.find(key);
  if (at == std::string::npos) return {};
  const size_t end = head.find('"', at + key.size());
  return end == std::string::npos ? std::string()
                                  : head.substr(at + key.size(), end - at - key.size());
}

std::string OutputsJson(const std::string& runId, const std::vector<std::string>& names) {
  std::string out = "{\n  \"run_id\": ";
  AppendJsonString(out, runId);
  out += ",\n  \"outputs\": [";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    AppendJsonString(out, names[i]);
  }
  out += "]\n}\n";
  return out;
}

// The entries of stations/ that the program did not name (a committee's own files): they stay in
// stations/ whatever becomes of the reports. Relative to stations/.
std::vector<std::string> OwnFilesOfStations(const std::string& stations) {
  std::vector<std::string> own;
  const StationManifest manifest = ReadStationManifest(stations);
  const auto ours = [](std::string_view name) {
    return name.substr(0, kTempPrefix.size()) == kTempPrefix;
  };
  const std::set<std::string> reports(manifest.files.begin(), manifest.files.end());
  for (const FolderEntry& e : ListFolder(stations).entries) {
    if (e.name == kStationsManifestFile || ours(e.name)) continue;
    const std::string path = JoinPath(stations, e.name);
    if (e.kind != EntryKind::Folder || !IsPlainFolder(path)) {
      if (!reports.count(e.name)) own.push_back(e.name);
      continue;
    }
    // A band's folder: what its reports were called, if the manifest says.
    std::set<std::string> named;
    if (const auto band = manifest.bands.find(e.name); band != manifest.bands.end())
      named.insert(band->second.files.begin(), band->second.files.end());
    for (const FolderEntry& f : ListFolder(path).entries)
      if (!named.count(f.name) && !ours(f.name)) own.push_back(JoinPath(e.name, f.name));
  }
  return own;
}

}  // namespace

void ClearLeftovers(const std::string& out) {
  const std::string folder = out.empty() ? "." : out;
  FinishSwapUnderWay(folder);
  RemoveLeftoverTempFiles(folder);
  // A killed run's staging folders bear the prefix and one of our stems.
  for (const FolderEntry& e : ListFolder(folder).entries) {
    if (e.kind != EntryKind::Folder) continue;
    for (const char* stem : kStagingStems)
      if (e.name.rfind(std::string(kTempPrefix) + stem, 0) == 0) {
        // Best effort: a leftover is never read, and the next run tries again; this run's own
        // staging folder is made anew or refused.
        (void)RemoveTree(JoinPath(folder, e.name));
        break;
      }
  }
  for (const char* sub : {"analysis", "stations"}) {
    const std::string path = JoinPath(folder, sub);
    if (IsPlainFolder(path)) RemoveLeftoverTempFiles(path);
  }
  const std::string stations = JoinPath(folder, "stations");
  if (!IsPlainFolder(stations)) return;
  for (const FolderEntry& e : ListFolder(stations).entries) {
    const std::string band = JoinPath(stations, e.name);
    if (e.kind == EntryKind::Folder && IsPlainFolder(band)) RemoveLeftoverTempFiles(band);
  }
}

StagedOutputs::~StagedOutputs() {
  Abandon();
}

void StagedOutputs::Begin(ProgramState& st, bool writesOutputs) {
  Abandon();
  st_ = &st;
  folder_ = st.settings.outputFolder.empty() ? "." : st.settings.outputFolder;
  // Refused before anything is written: a link could lead the outputs anywhere.
  for (const std::string& name : OutputNames()) HoldsOutput(JoinPath(folder_, name), name);
  const std::string previous = JoinPath(folder_, kPreviousDataFolder);
  if (!IsGone(previous) && !IsPlainFolder(previous))
    throw std::runtime_error("Cannot move the previous outputs into \"" + previous +
                             "\": it is a symbolic link, not a plain folder");
  if (!writesOutputs) return;  // only the earlier outputs to set aside at the end
  MakeStaging();
  st.record.staging = staging_;
}

void StagedOutputs::MakeStaging() {
  staging_ = st_->OutputPath(TempFolderName("run"));
  // What a killed run of the same process number left there would be put in place with ours.
  if (const Status removed = RemoveTree(staging_); !removed)
    throw std::runtime_error("Cannot remove the folder \"" + staging_ + "\": " + removed.Why());
  if (const Status made = MakeFolders(staging_); !made)
    throw std::runtime_error("Cannot make the folder \"" + staging_ + "\": " + made.Why());
  RegisterTempFolder(staging_);
}

void StagedOutputs::Commit() {
  if (!st_) return;
  ProgramState& st = *st_;
  st.record.doing = "putting the run's outputs in place";
  // Nothing of this run's to put in place, but a staging folder to set the earlier ones aside.
  if (staging_.empty()) MakeStaging();
  const std::string stagingName = staging_.substr(staging_.rfind(kPathSeparator) + 1);
  const std::string previous = JoinPath(folder_, kPreviousDataFolder);

  std::vector<std::string> made, old;  // this run's outputs; those in place before
  for (const std::string& name : OutputNames()) {
    if (name != kOutputsFile && !IsGone(JoinPath(staging_, name))) made.push_back(name);
    if (HoldsOutput(JoinPath(folder_, name), name)) old.push_back(name);
  }
  if (!IsGone(previous) && !IsPlainFolder(previous))
    throw std::runtime_error("Cannot move the previous outputs into \"" + previous +
                             "\": it is a symbolic link, not a plain folder");
  // A committee's own files in stations/ stay there: into the new stations/, made for them if
  // this run wrote no reports. One of a name this run gives a report keeps its place in
  // results.previous/.
  std::vector<std::string> carried;
  const bool stationsOld = std::count(old.begin(), old.end(), "stations") > 0;
  if (stationsOld)
    for (const std::string& own : OwnFilesOfStations(JoinPath(folder_, "stations"))) {
      const std::string target = JoinPath(JoinPath(staging_, "stations"), own);
      if (!IsGone(target)) continue;
      const size_t slash = own.rfind(kPathSeparator);
      const std::string parent =
          slash == std::string::npos
              ? JoinPath(staging_, "stations")
              : JoinPath(JoinPath(staging_, "stations"), own.substr(0, slash));
      if (const Status mk = MakeFolders(parent); !mk)
        throw std::runtime_error("Cannot make the folder \"" + parent + "\": " + mk.Why());
      carried.push_back(own);
    }
  std::vector<std::string> moving = made;  // into place: what this run wrote, and stations/ made
  if (!carried.empty() && std::count(moving.begin(), moving.end(), "stations") == 0)
    moving.emplace_back("stations");

  std::vector<Rename> renames;
  if (!old.empty()) {
    // results.previous/ keeps what the program did not name; its earlier outputs go.
    const std::string aside = JoinPath(staging_, "previous");
    if (const Status mk = MakeFolders(previous); !mk)
      throw std::runtime_error("Cannot make the folder \"" + previous + "\": " + mk.Why());
    if (const Status mk = MakeFolders(aside); !mk)
      throw std::runtime_error("Cannot make the folder \"" + aside + "\": " + mk.Why());
    for (const std::string& name : OutputNames())
      if (!IsGone(JoinPath(previous, name)))
        renames.push_back({JoinPath(kPreviousDataFolder, name),
                           JoinPath(JoinPath(stagingName, "previous"), name)});
    for (const std::string& name : old)
      renames.push_back({name, JoinPath(kPreviousDataFolder, name)});
    if (std::count(old.begin(), old.end(), kOutputsFile) == 0) {
      WriteFileAtomically(JoinPath(staging_, "previous-outputs.json"),
                          OutputsJson(RunIdOfOutputs(folder_), old));
      renames.push_back({JoinPath(stagingName, "previous-outputs.json"),
                         JoinPath(kPreviousDataFolder, kOutputsFile)});
    }
  }
  for (const std::string& name : moving) renames.push_back({JoinPath(stagingName, name), name});
  if (!made.empty()) {
    WriteFileAtomically(JoinPath(staging_, kOutputsFile), OutputsJson(st.record.runId, made));
    renames.push_back({JoinPath(stagingName, kOutputsFile), kOutputsFile});
  }
  for (const std::string& own : carried)
    renames.push_back(
        {JoinPath(JoinPath(kPreviousDataFolder, "stations"), own), JoinPath("stations", own)});

  if (!renames.empty()) {
    // Everything staged is on disk before the first rename.
    if (const Status synced = SyncFileSystemOf(folder_); !synced)
      throw std::runtime_error(synced.Why());
    // Once begun, the renames are all made, by this run or the next: the staging folder is no
    // longer the signal's to remove, nor a failure's.
    const EndingSignalsHeld held;
    ReleaseTempFolder(staging_);
    swapping_ = true;
    WriteFileAtomically(JoinPath(folder_, kJournalFile), JournalText(renames));
    MakeRenames(folder_, renames, 0);
    EndSwap(folder_, staging_);
  }
  for (std::string& f : st.record.writtenFiles) f = st.LivePath(f);
  Abandon();
}

void StagedOutputs::Abandon() noexcept {
  if (!st_) return;
  ProgramState& st = *st_;
  if (!staging_.empty()) {
    // The files recorded there are not in place (or, a swap begun, not yet).
    auto& files = st.record.writtenFiles;
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const std::string& f) { return st.LivePath(f) != f; }),
                files.end());
    if (!swapping_) {
      // Best effort, on the way out of a failure: the folder bears the temporary prefix, and the
      // next run removes it.
      (void)RemoveTree(staging_);
      ReleaseTempFolder(staging_);
    }
  }
  st.record.staging.clear();
  staging_.clear();
  swapping_ = false;
  st_ = nullptr;
}

}  // namespace corvane
