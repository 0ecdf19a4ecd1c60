// What a run gives beside the check reports and rankings, asked for by the batch command: a report
// for every station, the results as data, and the results site. It watches each cross-check pass
// while the band's lists are whole.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <thread>

#include "crosscheck/account.h"
#include "crosscheck/pass_results.h"
#include "publish/results_export.h"
#include "publish/site/site.h"
#include "publish/station_account.h"
#include "publish/station_book.h"
#include "publish/station_reports.h"
#include "state/state.h"

namespace corvane {

struct PublishOptions {
  bool stationReports = false;
  ExportFormats exportFormats{};
  bool site = false;
  std::string siteLang = "ro";  // the site's own words: "ro" or "en"
  // The most a station's report or page gives of each of its lists (lower only in tests).
  size_t stationListCap = kStationListCap;
};

class Publisher : public PassObserver {
 public:
  explicit Publisher(const PublishOptions& options);

  // Before the first band: the data files are started in the output folder.
  void Begin(const ProgramState& st);
  // After the last band of a run that went well: the data files are finished and put in place.
  // A run that failed never calls it, and leaves no data file.
  void Finish(ProgramState& st);

  ~Publisher() override;
  Publisher(const Publisher&) = delete;
  Publisher& operator=(const Publisher&) = delete;

  bool WantsOutcomes() const override;
  bool WantsMatches() const override;
  // The QSO table of the data files starts here, on a thread of its own: it needs nothing the
  // analysis or the other outputs make.
  void OutcomesReady(const ProgramState& st, const CheckLists& lists) override;
  // The site's pages are begun here on a thread of their own and go on beside the station reports
  // and the check reports.
  void ListsReady(ProgramState& st, const CheckLists& lists) override;
  bool ReadsOn() const override { return site_.has_value(); }
  void Wait(ProgramState& st) override;
  void Abandon() noexcept override;

 private:
  void JoinExporter() noexcept;
  void JoinSite() noexcept;

  PublishOptions options_;
  std::thread exporter_, siteWriter_;
  std::exception_ptr exportFailed_, siteFailed_;
  // The band's accounts, for the site's pages till Wait.
  std::optional<BandAccount> account_;
  std::optional<AccountText> accounts_;
  std::optional<StationBook> book_;
  std::optional<ResultsExport> export_;
  std::optional<SiteWriter> site_;
};

}  // namespace corvane
