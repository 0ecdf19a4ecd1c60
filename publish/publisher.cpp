#include "publish/publisher.h"

#include "crosscheck/account.h"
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
  return export_.has_value() || options_.stationReports;
}

bool Publisher::WantsMatches() const {
  return WantsOutcomes();
}

void Publisher::ListsReady(ProgramState& st, const CheckLists& lists) {
  st.record.doing = "accounting for each log's points";
  const BandAccount account = AccountOf(st, lists);
  if (options_.stationReports) WriteStationReports(st, lists, account);
  if (export_) export_->AddBand(st, lists, account);
}

}  // namespace corvane
