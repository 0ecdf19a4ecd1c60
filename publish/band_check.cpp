#include "publish/band_check.h"

#include <optional>
#include <utility>

#include "crosscheck/pass.h"
#include "platform/task_group.h"
#include "publish/check_reports.h"

namespace corvane {

void CrossCheck(ProgramState& st, Publisher* outputs) {
  std::optional<BandAnalysis> analysis;
  {
    JudgedBand band = JudgeBand(st, outputs ? outputs->Notes() : JudgeNotes{});
    TaskGroup tasks;  // the outputs' tasks borrow the band: joined before it goes
    if (outputs) outputs->AddBand(st, std::as_const(band), tasks);
    // Nothing reads the confirmed QSOs after the station reports; the error list only the outputs'
    // tasks that go on.
    if (outputs && outputs->ReadsOn()) {
      WriteConfirmationReport(st, std::exchange(band.confirmed, RecordList()));
      WriteErrorReport(st, std::as_const(band.errors));
    } else {
      // Nothing reads the band's records any more: they go before the documents take their room.
      band.qsos = RecordList();
      band.lineNumbers = {};
      WriteCheckReports(st, band);
    }
    try {
      tasks.Wait();
    } catch (...) {
      st.record.doing = tasks.FailedDoing();
      throw;
    }
    analysis = std::move(band.analysis);
  }
  if (analysis) WriteAnalysis(st, *analysis);
}

}  // namespace corvane
