// What a run gives beside the check reports and rankings, asked for by the batch command: a report
// for every station, the results as data, and the results site, each band's added while the band's
// judged lists are whole.
//
// Lifetime: what a band's outputs share (its accounts and station book) lives in the publisher from
// the band's AddBand to the next band's; the tasks AddBand starts borrow it and the judged band,
// and their group is joined before either goes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "crosscheck/account.h"
#include "crosscheck/judged_band.h"
#include "platform/task_group.h"
#include "publish/entrant_book.h"
#include "publish/entrant_texts.h"
#include "publish/results_export.h"
#include "publish/site/site.h"
#include "publish/station_account.h"
#include "publish/station_book.h"
#include "publish/station_reports.h"
#include "state/state.h"

namespace corvane {

struct PublishOptions {
  bool stationReports = false;  // one report per callsign at Finish (stations/<CALLSIGN>.pdf)
  ReportLanguageChoice reportLang = ReportLanguageChoice::Auto;
  ExportFormats exportFormats{};
  bool site = false;
  std::string siteLang = "ro";  // the site's own words: "ro" or "en"
  // The most a station's report or page gives of each of its lists (lower only in tests).
  size_t stationListCap = kStationListCap;
  // Results to compare with (borrowed for the publisher's life): the data files tell what changed.
  BaselineResults* compareWith = nullptr;
};

class Publisher {
 public:
  explicit Publisher(const PublishOptions& options);

  // Whether it writes anything at all.
  bool Any() const;
  // What the cross-check must note for it.
  JudgeNotes Notes() const;

  // Before the first band: the data files are started in the output folder.
  void Begin(const ProgramState& st);
  // The band's outputs: the data files' QSO table and standings are written, and what the
  // entrants' reports need of the band kept, before it returns; the site's pages go on as a task of
  // `tasks`, reading the band (its error list too: ReadsOn) until the group is joined.
  void AddBand(ProgramState& st, const JudgedBand& band, TaskGroup& tasks);
  bool ReadsOn() const { return site_.has_value(); }
  // Every band's stations so far, kept after their bands (with station reports or the site).
  const EntrantBook& Entrants() const { return entrants_; }
  // After the last band of a run that went well: the data files are finished and put in place,
  // and the entrants' reports written.
  // A run that failed never calls it, and leaves no data file.
  void Finish(ProgramState& st);
  // After Finish, when the data files compared with earlier results: what changed.
  const std::optional<Comparison>* Changes() const {
    return export_ ? &export_->Changes() : nullptr;
  }

 private:
  PublishOptions options_;
  // The band's accounts and what the reports and pages share, made once for both.
  std::optional<BandAccount> account_;
  std::optional<AccountText> accounts_;
  std::optional<StationBook> book_;
  EntrantBook entrants_;
  std::optional<ResultsExport> export_;
  std::optional<SiteWriter> site_;
};

}  // namespace corvane
