#include "publish/publisher.h"

#include <exception>
#include <optional>
#include <thread>
#include <utility>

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

Publisher::~Publisher() {
  JoinExporter();
}

void Publisher::JoinExporter() noexcept {
  if (exporter_.joinable()) exporter_.join();
}

void Publisher::OutcomesReady(const ProgramState& st, const CheckLists& lists) {
  if (!export_) return;
  exportFailed_ = nullptr;
  exporter_ = std::thread([this, &st, &lists] {
    KeepEndingSignalsFromThisThread();
    try {
      export_->AddQsos(st, lists);
    } catch (...) {
      exportFailed_ = std::current_exception();
    }
  });
}

void Publisher::Abandon() noexcept {
  JoinExporter();
}

void Publisher::ListsReady(ProgramState& st, const CheckLists& lists) {
  std::optional<BandAccount> account;
  try {
    st.record.doing = "accounting for each log's points";
    account.emplace(AccountOf(st, lists));
    std::optional<AccountText> accounts;
    if (options_.stationReports || site_) accounts.emplace(st, lists, *account);
    if (options_.stationReports) WriteStationReports(st, lists, *accounts);
    if (site_) site_->AddBand(st, lists, *account, *accounts);
  } catch (...) {
    JoinExporter();
    throw;
  }
  JoinExporter();
  if (exportFailed_) {
    st.record.doing = ResultsExport::kAddingQsos;
    std::rethrow_exception(std::exchange(exportFailed_, nullptr));
  }
  if (export_) export_->AddStandings(st, lists, *account);
}

}  // namespace corvane
