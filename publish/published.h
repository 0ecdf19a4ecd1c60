// Published results kept for good: every run whose results carry a status (preliminary or final)
// keeps its results.json as results.published/<run id>.json in the output folder, which no later
// run moves or removes, so that final results can be compared with the preliminary ones.
#pragma once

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

}  // namespace corvane
