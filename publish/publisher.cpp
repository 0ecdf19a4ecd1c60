#include "publish/publisher.h"

#include <exception>
#include <thread>

#include "crosscheck/account.h"
#include "platform/temp_files.h"
#include "publish/station_account.h"
#include "publish/station_reports.h"

namespace corvane {

Publisher::Publisher(const PublishOptions& options) : options_(options) {
  if (options.exportFormats.csv || options.exportFormats.json)
    export_.emplace(options.exportFormats);
  if (options.site) site_.emplace(options.siteLang);
}

void Publisher::Begin(const ProgramState& st) {
  if (export_) export_->Begin(st);
  if (site_) site_->Begin(st);
}

void Publisher::Finish(ProgramState& st) {
  if (export_) export_->Finish(st);
  // Last: the site links the documents and data files this run wrote.
  if (site_) site_->Finish(st);
}

bool Publisher::WantsOutcomes() const {
  return export_.has_value() || options_.stationReports || site_.has_value();
}

bool Publisher::WantsMatches() const {
  return WantsOutcomes();
}

void Publisher::ListsReady(ProgramState& st, const CheckLists& lists) {
  st.record.doing = "accounting for each log's points";
  const BandAccount account = AccountOf(st, lists);
  // The data files need nothing the other outputs make: they are written beside them, on a
  // thread of their own.
  std::exception_ptr exportFailed;
  std::thread exporter;
  if (export_) {
    exporter = std::thread([&] {
      KeepEndingSignalsFromThisThread();
      try {
        export_->AddBand(st, lists, account);
      } catch (...) {
        exportFailed = std::current_exception();
      }
    });
  }
  const auto joinExporter = [&] {
    if (exporter.joinable()) exporter.join();
  };
  try {
    std::optional<AccountText> accounts;
    if (options_.stationReports || site_) accounts.emplace(st, lists, account);
    if (options_.stationReports) WriteStationReports(st, lists, *accounts);
    if (site_) site_->AddBand(st, lists, account, *accounts);
  } catch (...) {
    joinExporter();
    throw;
  }
  joinExporter();
  if (exportFailed) {
    st.record.doing = ResultsExport::kAddingBand;
    std::rethrow_exception(exportFailed);
  }
}

}  // namespace corvane
