// Published results kept for good: every run whose results carry a status (preliminary or final)
// keeps its results.json as results.published/<run id>.json in the output folder, which no later
// run moves or removes, so that final results can be compared with the preliminary ones.
#pragma once

#include <future>
#include <optional>
#include <string>

#include "publish/changes.h"
#include "state/state.h"

namespace corvane {

inline constexpr const char* kPublishedFolder = "results.published";

// The run id as a file name: letters, digits, '-', '_' and '.' kept, anything else '_'.
std::string PublishedName(const std::string& runId);

// After the run's outputs took their place: with a status set, its results.json (if written) is
// copied into results.published/. Throws std::runtime_error naming the file when it cannot.
void KeepPublished(ProgramState& st);

// The newest results kept in results.published/ of the output folder for the same contest (same
// first day, as results.json writes it, and title); nullopt when there is none.
std::optional<std::string> NewestPublished(const std::string& outputFolder,
                                           const std::string& isoContestDate,
                                           const std::string& title);

// A results.json file read as a digest; nullopt with the reason in `why` when it cannot be.
std::optional<ResultsDigest> ReadResultsFile(const std::string& path, std::string* why);

// Earlier results to compare with, read on a thread of their own while the run judges its bands
// (reading a big contest's results.json takes as long as judging a band). Lifetime: it outlives
// whatever borrows it; its destructor waits for the reading.
class BaselineResults {
 public:
  // Starts reading the file; throws std::runtime_error ("cannot compare with PATH: why") at once
  // when its head is no results.json's.
  explicit BaselineResults(const std::string& path);
  // Results already read.
  explicit BaselineResults(ResultsDigest ready);
  // Waits for the reading; throws std::runtime_error naming the file when it failed.
  const ResultsDigest& Get();

 private:
  std::string path_;
  std::future<std::optional<ResultsDigest>> reading_;
  std::optional<ResultsDigest> digest_;
  std::string why_;
};

}  // namespace corvane
