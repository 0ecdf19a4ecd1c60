// What a run gives beyond the specified documents, asked for by the batch command: a report for
// every station, and the results as data. It watches each cross-check pass while the band's lists
// are whole.
#pragma once

#include <optional>

#include "publish/results_export.h"
#include "state/state.h"

namespace corvane {

struct PublishOptions {
  bool stationReports = false;
  ExportFormats exportFormats{};
};

class Publisher : public PassObserver {
 public:
  explicit Publisher(const PublishOptions& options);

  // Before the first band: the data files are started in the output folder.
  void Begin(const ProgramState& st);
  // After the last band of a run that went well: the data files are finished and put in place.
  // A run that failed never calls it, and leaves no data file.
  void Finish(ProgramState& st);

  bool WantsOutcomes() const override;
  bool WantsMatches() const override;
  void ListsReady(ProgramState& st, const CheckLists& lists) override;

 private:
  PublishOptions options_;
  std::optional<ResultsExport> export_;
};

}  // namespace corvane
