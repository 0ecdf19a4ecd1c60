/*
 * Keeps copies of results that carry a status and reads earlier results back for comparison.
 * KeepPublished copies the run's results under a name made from its run id, NewestPublished finds
 * the newest copy for the same contest by reading just the head of each, and BaselineResults reads
 * one such file on a thread of its own. A file with a wrong head is refused in the constructor,
 * while a fault further on shows when Get is called.
 */
#include "publish/published.h"

#include <stdexcept>

#include "platform/fs.h"
#include "publish/encode.h"
#include "publish/results_export.h"

namespace corvane {

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  std::string path = folder.empty() ? "." : folder;
  if (path.back() != kPathSeparator) path += kPathSeparator;
  return path + name;
}

}  // namespace

// A dot is kept only after the first character, so the name cannot begin with one: ".a/b" becomes
// "_a_b.json".
std::string PublishedName(const std::string& runId) {
  std::string name;
  for (const char c : runId) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || (c == '.' && !name.empty());
    name += keep ? c : '_';
  }
  return (name.empty() ? "run" : name) + ".json";
}

void KeepPublished(ProgramState& st) {
  if (st.settings.contest.status == ResultStatus::None) return;
  const std::string results = st.OutputPath(kResultsJsonFile);
  if (!IsRegularFile(results)) return;
  const std::string folder = st.OutputPath(kPublishedFolder);
  if (const Status made = MakeFolders(folder); !made)
    throw std::runtime_error("cannot make " + folder + ": " + made.Why());
  AtomicFileWriter copy(Join(folder, PublishedName(st.record.runId)));
  ReadFileChunks(results, [&](std::string_view bytes) { copy.Write(bytes); });
  copy.Commit();
  st.record.writtenFiles.push_back(copy.Path());
}

std::optional<std::string> NewestPublished(const std::string& outputFolder,
                                           const std::string& isoContestDate,
                                           const std::string& title) {
  const std::string folder = Join(outputFolder, kPublishedFolder);
  if (!IsPlainFolder(folder)) return std::nullopt;
  std::optional<std::string> newest;
  std::string newestRun;
  for (const FolderEntry& e : ListFolder(folder).entries) {
    if (e.kind != EntryKind::File || e.name.size() < 5 ||
        e.name.compare(e.name.size() - 5, 5, ".json") != 0)
      continue;
    // The head (run id, date, title) stands before the QSO table, in the first few hundred bytes.
    std::string head;
    const std::string path = Join(folder, e.name);
    ReadFileUntil(path, [&](std::string_view bytes) {
      head.append(bytes);
      // The answer is true while more bytes are wanted; 4096 leave room for the whole head.
      return head.size() < 4096;
    });
    const std::optional<ResultsDigest> d = ParseResultsHead(head);
    if (!d || d->contestDate != isoContestDate || d->title != title) continue;
    // Run ids begin with their UTC time: the greatest is the newest.
    if (!newest || d->runId > newestRun) {
      newest = path;
      newestRun = d->runId;
    }
  }
  return newest;
}

// `why` may be null; a failure then gives just nullopt.
std::optional<ResultsDigest> ReadResultsFile(const std::string& path, std::string* why) {
  std::string text;
  try {
    const FileReading read =
        ReadFileChunks(path, [&](std::string_view bytes) { text.append(bytes); });
    if (read.outcome != ReadOutcome::Read) {
      if (why) *why = "no such file";
      return std::nullopt;
    }
  } catch (const std::exception& e) {
    if (why) *why = e.what();
    return std::nullopt;
  }
  return ParseResultsDigest(text, why);
}

}  // namespace corvane

namespace corvane {

BaselineResults::BaselineResults(const std::string& path) : path_(path) {
  std::string head;
  try {
    const FileReading read = ReadFileUntil(path, [&](std::string_view bytes) {
      head.append(bytes);
      return head.size() < 4096;
    });
    if (read.outcome != ReadOutcome::Read) throw std::runtime_error("no such file");
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot compare with " + path + ": " + e.what());
  }
  if (!ParseResultsHead(head))
    throw std::runtime_error("cannot compare with " + path +
                             ": it is no results.json (no \"run_id\")");
  // The task reads path_ and writes why_ through `this`, so the object must stay in its place
  // until the reading is done. Get reads why_ only after it has waited.
  reading_ = std::async(std::launch::async, [this] { return ReadResultsFile(path_, &why_); });
}

// No reading is started: reading_ stays invalid, and Get gives the digest straight away.
BaselineResults::BaselineResults(ResultsDigest ready) : digest_(std::move(ready)) {}

const ResultsDigest& BaselineResults::Get() {
  // get() empties the future, so only the first call waits and later calls give the stored digest.
  // After a failed reading digest_ stays empty, and each call throws.
  if (reading_.valid()) digest_ = reading_.get();
  if (!digest_) throw std::runtime_error("cannot compare with " + path_ + ": " + why_);
  return *digest_;
}

}  // namespace corvane
