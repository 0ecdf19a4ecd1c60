#include "app/batch/batch.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/batch/options.h"
#include "app/batch/progress.h"
#include "app/pipeline.h"
#include "intake/decided_logs.h"
#include "intake/guards.h"
#include "pdf/pdf.h"
#include "platform/fs.h"
#include "platform/temp_files.h"
#include "publish/encode.h"
#include "publish/published.h"
#include "publish/publisher.h"
#include "publish/run_folder.h"
#include "ranking/documents.h"
#include "rules/text.h"
#include "state/state.h"

namespace corvane::batch {

namespace {

std::string WithSeparator(std::string folder) {
  if (folder.empty()) folder = ".";
  if (folder.back() != kPathSeparator) folder += kPathSeparator;
  return folder;
}

// The window's stages pause so that the user sees the status texts; a script has no use for that.
class NoPauseClock : public SystemClock {
 public:
  void Sleep(std::chrono::milliseconds) override {}
};

std::string Count(long long n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string StageTitle(const ProgramState& st, Stage stage) {
  const std::string band = st.settings.bandLabel + " MHz";
  switch (stage) {
    case Stage::Load:
      return band + ": reading logs";
    case Stage::CrossCheck:
      return band + ": cross-checking " + Count(st.lists.QsoList.Count(), "QSO") + " of " +
             Count(static_cast<long long>(st.lists.LogRanges.size()), "log");
    case Stage::Ranking:
      return band + ": writing rankings";
  }
  return band;
}

}  // namespace

// What the run wrote on standard output, its warnings and failure on standard error, and its
// exit status.
int TellOutcome(const Options& o, const ProgramState& st, const Publisher& publisher,
                const std::string& failure, std::FILE* out, std::FILE* err) {
  // Each band rewrites both ranking documents: list every file once, in the order first written.
  // Paths and names come from the file system: escaped, none can forge a line or reach the
  // terminal.
  std::set<std::string> seen;
  for (const std::string& f : st.record.writtenFiles) {
    if (!seen.insert(f).second) continue;
    std::fprintf(out, "%s\n", EscapeControls(f).c_str());
    if (o.textTwins) {
      const std::string twin = TextTwinPath(f);
      if (twin != f && IsRegularFile(twin)) std::fprintf(out, "%s\n", EscapeControls(twin).c_str());
    }
  }
  // A full disk or a closed pipe loses the list of documents: the caller must hear of it.
  const bool listed = std::fflush(out) == 0 && !std::ferror(out);
  for (const RunWarning& w : st.record.warnings)
    std::fprintf(err, "corvane-batch: warning: %s\n", w.text.c_str());
  const std::vector<std::string> notes = IntakeNotes(st.record.intake);
  for (const std::string& w : notes) std::fprintf(err, "corvane-batch: warning: %s\n", w.c_str());
  if (failure.empty())
    if (const auto* changes = publisher.Changes(); changes && *changes)
      std::fprintf(err, "corvane-batch: %s\n",
                   EscapeControls(ChangesSummaryLine(**changes)).c_str());
  if (!failure.empty()) {
    std::fprintf(err, "corvane-batch: error: %s\n", EscapeControls(failure).c_str());
    return 1;
  }
  if (!listed) {
    std::fprintf(err,
                 "corvane-batch: error: cannot write the list of documents to standard "
                 "output\n");
    return 1;
  }
  if (o.strict && (!st.record.warnings.empty() || !notes.empty())) {
    std::fprintf(err,
                 "corvane-batch: the documents are written, but with warnings or notes above "
                 "(--strict: exit status 3)\n");
    return 3;
  }
  return 0;
}

int RunBatch(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  const ParseResult parsed = ParseOptions(argc, argv);
  std::fputs(parsed.stdoutText.c_str(), out);
  std::fputs(parsed.stderrText.c_str(), err);
  // Help, findings and plans are the whole answer: lost on a full disk or a closed pipe, the
  // caller must not read the status as success.
  const auto answered = [&](int status) {
    if (std::fflush(out) == 0 && !std::ferror(out)) return status;
    std::fputs("corvane-batch: error: cannot write the answer to standard output\n", err);
    return status == 0 ? 1 : status;
  };
  if (parsed.command == Command::SortLogs) return answered(SortLogs(parsed.sortLogs, out, err));
  if (parsed.command == Command::CheckLog) return answered(CheckLogs(parsed.checkLog, out, err));
  if (parsed.command == Command::MailReports)
    return answered(MailReports(parsed.mailReports, out, err));
  if (!parsed.options) return answered(parsed.exitCode);
  const Options& o = *parsed.options;

  TerminalProgress progress(err, TerminalProgress::StyleFor(err, o.quiet));
  NoPauseClock clock;
  ProgramState st(progress, clock);
  st.settings.programFolder = WithSeparator(o.base);
  ApplyContestDate(st.settings, o.date);
  st.settings.minimYo = o.minimYo > 0;
  st.settings.minimYoCount = o.minimYo;
  st.settings.textTwins = o.textTwins;
  st.settings.analysis = o.analysis;
  st.settings.logCharset = o.logCharset;
  st.settings.hashLogs = o.exportJson || o.exportCsv;

  // A decisions file that cannot be used stops the run before anything is written.
  if (const std::string wrong = TakeDecisions(st, o.decisions); !wrong.empty()) {
    std::fprintf(err, "corvane-batch: error: %s\n", wrong.c_str());
    return 2;
  }

  std::string failure;
  // The ranking documents need the letterhead: say so before the first band rather than after it.
  const std::string letterhead = st.settings.programFolder + kLetterheadFile;
  if (!IsRegularFile(letterhead))
    failure = "no letterhead " + letterhead + ": the ranking documents print it";
  if (failure.empty() && !o.out.empty()) {
    if (const Status made = MakeFolders(o.out); !made)
      failure = "cannot make the output folder " + o.out + ": " + made.Why();
    st.settings.outputFolder = o.out;
  }
  // One run at a time into a folder, so that a document and its twin come from the same run.
  FolderLock lock;
  const std::string outFolder = o.out.empty() ? "." : o.out;
  if (failure.empty()) {
    PausePoint("locking folder");
    const Status locked =
        lock.Take(outFolder, o.wait ? FolderLock::Wait::Yes : FolderLock::Wait::No);
    if (locked.What() == Status::Kind::Busy)
      failure = "another run is writing into the folder " + outFolder + " (--no-wait given)";
    else if (!locked)
      failure = "cannot lock the output folder " + outFolder + ": " + locked.Why();
  }
  st.record.runId = NewRunId();
  // The run's outputs are built aside and take their place together once it went well.
  StagedOutputs outputs;
  if (failure.empty()) {
    PausePoint("folder locked");
    try {
      ClearLeftovers(outFolder);
      outputs.Begin(st, o.stationReports || o.exportCsv || o.exportJson || o.analysis || o.site);
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }

  // What the data files compare with: the file named, or the newest results kept of this contest.
  std::optional<BaselineResults> baseline;
  if (failure.empty() && (o.exportCsv || o.exportJson)) {
    try {
      std::string path = o.compareWith;
      if (path.empty())
        path =
            NewestPublished(outFolder, IsoDate(st.settings.contestDate), st.settings.contest.title)
                .value_or("");
      if (!path.empty()) baseline.emplace(path);
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }

  // Station reports, data files and site add each band beside its check reports.
  // The option's check admits only the values this reads.
  const ReportLanguageChoice reportLang =
      ParseReportLanguage(o.reportLang).value_or(ReportLanguageChoice::Auto);
  PublishOptions publishing{.stationReports = o.stationReports,
                            .reportLang = reportLang,
                            .exportFormats = {o.exportCsv, o.exportJson},
                            .site = o.site,
                            .siteLang = o.siteLang};
  publishing.compareWith = baseline ? &*baseline : nullptr;
  Publisher publisher(publishing);
  Publisher* const bandOutputs = publisher.Any() ? &publisher : nullptr;

  if (failure.empty()) {
    try {
      publisher.Begin(st);
      for (int item : o.bandItems) {
        st.settings.bandNamed =
            std::find(o.namedBands.begin(), o.namedBands.end(), item) != o.namedBands.end();
        RunBand(
            st, item, [&](Stage stage) { progress.BeginStage(StageTitle(st, stage)); },
            bandOutputs);
        progress.EndStage();
      }
      WarnUnusedDecisions(st);
      if (auto partial = PartialRankingsWarning(st, "run with --band all"))
        st.record.warnings.push_back(std::move(*partial));
      publisher.Finish(st);
      outputs.Commit();
      KeepPublished(st);
    } catch (...) {
      progress.EndStage(false);
      failure = FailureText(st, std::current_exception());
    }
    // A run that failed: its outputs go, the last good ones stay.
    outputs.Abandon();
  }

  return TellOutcome(o, st, publisher, failure, out, err);
}

}  // namespace corvane::batch
