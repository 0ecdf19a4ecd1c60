// The output folder from one run to the next: whatever a reader finds there together comes from
// one run.
#pragma once

#include <string>
#include <vector>

namespace corvane {

// Where the data files of the previous run go when a new run starts writing.
inline constexpr const char* kPreviousDataFolder = "results.previous";
// The results site's folder in the output folder.
inline constexpr const char* kSiteFolder = "site";

// Removes what killed runs left half written: temporary files in the folder, in analysis/, in
// stations/ and in each band folder of stations/ (plain folders only, never through a link), and
// the folder of a site that was being made. Call it holding the folder's lock.
void ClearLeftovers(const std::string& folder);

// Before a run writes its documents: the data files of the previous run (results.json and the CSV
// files, and the site) are moved into results.previous/, which loses what it held of an earlier
// run, so that no reader pairs the new documents with the old data. Nothing happens when there are
// none. Gives the names moved; throws std::runtime_error naming the file or folder when they cannot
// be moved.
std::vector<std::string> MoveDataAside(const std::string& folder);

}  // namespace corvane
