// The output folder from one run to the next: whatever a reader finds there together comes from
// one run.
//
// A run's outputs (the data files, analysis/, stations/ and site/) are built in a staging folder
// beside the ones in place and take their place only after a run that went well, all together.
// Then the outputs in place before go into results.previous/ as one set, with outputs.json naming
// their run, and a kind this run did not write goes there too: its figures would belong to other
// documents. A run that fails, or is ended by SIGINT or SIGTERM, removes its staging folder and
// leaves the last good outputs where they were; one killed outright leaves it for the next run to
// remove. The swap itself is a list of renames written down before the first is made, so that a
// run killed half way through it is finished by the next run into the folder.
#pragma once

#include <string>
#include <vector>

#include "state/state.h"

namespace corvane {

// Where the outputs in place go when a new run's take their place.
inline constexpr const char* kPreviousDataFolder = "results.previous";
// The results site's folder in the output folder.
inline constexpr const char* kSiteFolder = "site";
// Beside a run's outputs: the run that made them and their names.
inline constexpr const char* kOutputsFile = "outputs.json";

// Removes what killed runs left: first it finishes a swap of outputs that was under way, then it
// removes temporary files in the folder, in analysis/, in stations/ and in each band folder of
// stations/ (plain folders only, never through a link), and the staging folders. Call it holding
// the folder's lock.
void ClearLeftovers(const std::string& folder);

// One run's outputs, from the staging folder into place. Lifetime: Begin before anything is
// written, then Commit after a run that went well; dropped without Commit, the staging folder goes
// and the run's record forgets the files it held. The ProgramState must outlive it.
class StagedOutputs {
 public:
  StagedOutputs() = default;
  ~StagedOutputs();
  StagedOutputs(const StagedOutputs&) = delete;
  StagedOutputs& operator=(const StagedOutputs&) = delete;

  // Holding the output folder's lock: refuses an output place that is a link or something else
  // than its kind (std::runtime_error naming it) and, for a run that writes outputs, makes the
  // staging folder, which their writers then find through st.StagedPath.
  void Begin(ProgramState& st, bool writesOutputs);
  // Puts the run's outputs in place, the earlier ones into results.previous/, and gives the files
  // recorded as written their places. Throws std::runtime_error naming the place when it cannot
  // start; once it has started, it is finished by this run or the next.
  void Commit();
  // Removes the staging folder and forgets its files (also what the destructor does).
  void Abandon() noexcept;

 private:
  // Makes the staging folder, empty, and registers it for the ending signals to remove.
  void MakeStaging();

  ProgramState* st_ = nullptr;
  std::string folder_, staging_;
  bool swapping_ = false;  // the renames begun: the staging folder is the next run's to finish
};

}  // namespace corvane
