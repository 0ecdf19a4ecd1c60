#include "publish/run_folder.h"

#include <stdexcept>

#include "platform/fs.h"
#include "platform/temp_files.h"
#include "publish/results_export.h"

namespace corvane {

namespace {

constexpr const char* kDataFiles[] = {kResultsJsonFile, kBandsCsvFile, kMultibandCsvFile,
                                      kQsosCsvFile, kFilesCsvFile};

}  // namespace

void ClearLeftovers(const std::string& out) {
  const std::string folder = out.empty() ? "." : out;
  RemoveLeftoverTempFiles(folder);
  // A killed run's half-made site is a folder of the prefix: only ours bear it.
  for (const FolderEntry& e : ListFolder(folder).entries)
    if (e.kind == EntryKind::Folder && e.name.rfind(std::string(kTempPrefix) + "site", 0) == 0)
      RemoveTree(JoinPath(folder, e.name));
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

std::vector<std::string> MoveDataAside(const std::string& out) {
  const std::string folder = out.empty() ? "." : out;
  std::vector<std::string> moved;
  bool any = false;
  for (const char* name : kDataFiles) any = any || IsPlainFile(JoinPath(folder, name));
  // The site's pages link to the documents beside them: kept, they would show the old figures
  // under the new documents' names.
  const std::string site = JoinPath(folder, kSiteFolder);
  const bool hasSite = IsPlainFolder(site);
  if (!any && !hasSite) return moved;
  const std::string aside = JoinPath(folder, kPreviousDataFolder);
  if (const Status made = MakeFolders(aside); !made)
    throw std::runtime_error("Cannot make the folder \"" + aside + "\": " + made.Why());
  if (!IsPlainFolder(aside))
    throw std::runtime_error("Cannot move the previous data files into \"" + aside +
                             "\": it is a symbolic link, not a plain folder");
  // The earlier run's files go first, so that results.previous/ never mixes two runs.
  for (const char* name : kDataFiles) {
    const std::string old = JoinPath(aside, name);
    if (!IsPlainFile(old)) continue;
    if (const Status removed = RemoveFile(old); !removed)
      throw std::runtime_error("Cannot remove \"" + old + "\": " + removed.Why());
  }
  for (const char* name : kDataFiles) {
    const std::string from = JoinPath(folder, name);
    if (!IsPlainFile(from)) continue;
    if (const Status moved = RenameFile(from, JoinPath(aside, name)); !moved)
      throw std::runtime_error("Cannot move \"" + from + "\" into \"" + aside +
                               "\": " + moved.Why());
    moved.emplace_back(name);
  }
  if (hasSite) {
    const std::string old = JoinPath(aside, kSiteFolder);
    if (!IsGone(old)) {
      if (!IsPlainFolder(old))
        throw std::runtime_error("Cannot replace \"" + old + "\": it is not a plain folder");
      if (const Status removed = RemoveTree(old); !removed)
        throw std::runtime_error("Cannot remove \"" + old + "\": " + removed.Why());
    }
    if (const Status moved = RenameFile(site, old); !moved)
      throw std::runtime_error("Cannot move \"" + site + "\" into \"" + aside +
                               "\": " + moved.Why());
    moved.emplace_back(kSiteFolder);
  }
  return moved;
}

}  // namespace corvane
