/*
 * Drives a run's optional outputs: the data files, the entrants' reports and the site. Begin comes
 * first, then AddBand for each band, then Finish. AddBand makes the band's account once for all of
 * them, fills the QSO table beside that work and leaves the site's pages to the caller's task
 * group.
 */
#include "publish/publisher.h"

#include "crosscheck/account.h"
#include "publish/entrant_report.h"
#include "publish/station_account.h"

namespace corvane {

Publisher::Publisher(const PublishOptions& options) : options_(options) {
  if (options.exportFormats.csv || options.exportFormats.json)
    export_.emplace(options.exportFormats);
  if (export_) export_->CompareWith(options.compareWith);
  if (options.site) site_.emplace(options.siteLang, options.stationListCap);
}

bool Publisher::Any() const {
  return export_.has_value() || options_.stationReports || site_.has_value();
}

JudgeNotes Publisher::Notes() const {
  return {.outcomes = Any(), .matches = Any()};
}

void Publisher::Begin(const ProgramState& st) {
  if (export_) export_->Begin(st);
  if (site_) site_->Begin(st);
}

void Publisher::Finish(ProgramState& st) {
  if (export_) export_->Finish(st);
  if (options_.stationReports) {
    ReportAdditions additions;
    if (!st.settings.contest.title.empty())  // the committee's name for it
      additions.contestName = st.settings.contest.title + " - Editia 20" + st.settings.contestYear;
    WriteEntrantReports(st, entrants_, options_.reportLang, additions);
  }
  // Last: the site links the documents and data files this run wrote.
  if (site_) {
    // The pointer is null without data files, and the optional is empty without a comparison; the
    // site gets null in both cases.
    const std::optional<Comparison>* changes = Changes();
    site_->Finish(st, changes && *changes ? &**changes : nullptr);
  }
}

void Publisher::AddBand(ProgramState& st, const JudgedBand& band, TaskGroup& tasks) {
  // Dropped in the reverse order of their making, since the book was given the accounts' address
  // and the accounts were made from the account.
  book_.reset();
  accounts_.reset();
  account_.reset();
  // The data files' QSO table needs nothing the account or the other outputs make.
  TaskGroup qsoTable;
  if (export_)
    qsoTable.Run([this, &st, &band] { export_->AddQsos(st, band); }, ResultsExport::kAddingQsos);
  st.record.doing = "accounting for each log's points";
  account_.emplace(AccountOf(st, band));
  if (options_.stationReports || site_) {
    accounts_.emplace(st, band, *account_, options_.stationListCap);
    book_.emplace(band, &*accounts_, options_.stationListCap,
                  (options_.stationReports ? 1 : 0) + (site_ ? 1 : 0));
    // The entrants' reports read each station's lines here, as one of the book's readers.
    entrants_.AddBand(st, st.settings.bandLabel, *book_, band, *account_,
                      options_.stationReports ? &*accounts_ : nullptr);
  }
  if (site_)
    tasks.Run([this, &st, &band] { site_->AddBand(st, band, *account_, *book_); },
              SiteWriter::kAddingBand);
  // AddStandings uses the character sets that AddQsos puts in place, so the table must be done
  // before it. A failure is recorded under the task's own description, not as accounting.
  try {
    qsoTable.Wait();
  } catch (...) {
    st.record.doing = qsoTable.FailedDoing();
    throw;
  }
  if (export_) export_->AddStandings(st, band, *account_);
}

}  // namespace corvane
