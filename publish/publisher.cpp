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
  if (options.site) site_.emplace(options.siteLang, options.stationListCap);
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
  JoinSite();
  JoinExporter();
}

void Publisher::JoinExporter() noexcept {
  if (exporter_.joinable()) exporter_.join();
}

void Publisher::JoinSite() noexcept {
  if (siteWriter_.joinable()) siteWriter_.join();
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
  JoinSite();
  JoinExporter();
}

void Publisher::ListsReady(ProgramState& st, const CheckLists& lists) {
  JoinSite();  // the band before's pages are done by now (the pass waits for them)
  book_.reset();
  accounts_.reset();
  account_.reset();
  st.record.doing = "accounting for each log's points";
  account_.emplace(AccountOf(st, lists));
  if (options_.stationReports || site_) {
    accounts_.emplace(st, lists, *account_, options_.stationListCap);
    // What the reports and the pages share, made once for both.
    book_.emplace(lists, &*accounts_, options_.stationListCap,
                  (options_.stationReports ? 1 : 0) + (site_ ? 1 : 0));
  }
  if (site_) {
    siteFailed_ = nullptr;
    siteWriter_ = std::thread([this, &st, &lists] {
      KeepEndingSignalsFromThisThread();
      try {
        site_->AddBand(st, lists, *account_, *book_);
      } catch (...) {
        siteFailed_ = std::current_exception();
      }
    });
  }
  // A failure here reaches the pass, which lets the threads end (Abandon) before the lists go.
  if (options_.stationReports) WriteStationReports(st, lists, *book_, options_.stationListCap);
  JoinExporter();
  if (exportFailed_) {
    st.record.doing = ResultsExport::kAddingQsos;
    std::rethrow_exception(std::exchange(exportFailed_, nullptr));
  }
  if (export_) export_->AddStandings(st, lists, *account_);
}

void Publisher::Wait(ProgramState& st) {
  JoinSite();
  if (siteFailed_) {
    st.record.doing = SiteWriter::kAddingBand;
    std::rethrow_exception(std::exchange(siteFailed_, nullptr));
  }
}

}  // namespace corvane
