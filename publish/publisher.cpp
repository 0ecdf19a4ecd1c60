#include "publish/publisher.h"

#include "publish/station_reports.h"

namespace corvane {

Publisher::Publisher(const PublishOptions& options) : options_(options) {
  if (options.exportFormats.csv || options.exportFormats.json)
    export_.emplace(options.exportFormats);
}

void Publisher::Begin(const ProgramState& st) {
  if (export_) export_->Begin(st);
}

void Publisher::Finish(ProgramState& st) {
  if (export_) export_->Finish(st);
}

bool Publisher::WantsOutcomes() const {
  return export_.has_value();
}

void Publisher::ListsReady(ProgramState& st, const CheckLists& lists) {
  if (options_.stationReports) WriteStationReports(st, lists);
  if (export_) export_->AddBand(st, lists);
}

}  // namespace corvane
