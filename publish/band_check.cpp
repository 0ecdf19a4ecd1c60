#include "publish/band_check.h"

#include "crosscheck/pass.h"
#include "publish/check_reports.h"

namespace corvane {

void CrossCheck(ProgramState& st, PassObserver* observer) {
  const bool readsOn = observer && observer->ReadsOn();
  CheckLists lists = JudgeBand(st, observer);
  {
    // What the observer still reads goes only once it is done, whatever happens meanwhile.
    const EndObserver after{st, readsOn ? observer : nullptr};
    WriteCheckReports(st, lists, readsOn);
    if (readsOn) observer->Wait(st);
  }
  lists.errors.Clear();
  if (lists.analysis) WriteAnalysis(st, *lists.analysis);
}

}  // namespace corvane
