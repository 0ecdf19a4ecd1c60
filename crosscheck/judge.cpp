// The cross-check pass as one call: the main loop, the station summary, the analysis and the
// observer, and what the band lets go when it is judged.
#include "crosscheck/analysis.h"
#include "crosscheck/pass.h"

namespace corvane {

namespace {

// Emptied before the documents rather than after: a report that cannot be written must not leave
// this band's stations behind for the next load to rank again. The records stay for an observer
// that reads on beside the check reports, till it is done.
struct ReleaseBand {
  ProgramState& st;
  bool records;
  ~ReleaseBand() {
    if (records) ReleaseBandRecords(st);
    st.lists.StationTable.Clear();
  }
};

// The analysis is the last to read every record's matched line; after it, the account reads only
// those of records with entries in the error report: a fraction of the memory of the band's.
void KeepOnlyErrorMatches(CheckLists& lists) {
  if (lists.matched.empty()) return;
  if (lists.outcomes.size() == lists.matched.size())
    for (size_t i = 0; i < lists.matched.size(); ++i)
      if (lists.outcomes[i].errorCount > 0)
        lists.errorMatched.emplace_back(static_cast<uint32_t>(i), lists.matched[i]);
  std::vector<MatchedLine>().swap(lists.matched);
}

}  // namespace

void ReleaseBandRecords(ProgramState& st) {
  st.lists.QsoList.Clear();  // QsoLookup is the same store
  std::vector<uint32_t>().swap(st.lists.QsoLineNumbers);
}

CheckLists JudgeBand(ProgramState& st, PassObserver* observer) {
  st.record.doing = "cross-checking the QSOs";
  CheckLists lists = MatchQsos(st, observer);
  const ReleaseBand release{st, !(observer && observer->ReadsOn())};
  // Should the pass fail, the observer's work ends before the lists and the band's records go.
  EndObserver abandon{st, observer};
  lists.ranked = SummarizeStations(st);  // sets the band's settings again: before the observer's
  if (observer) observer->OutcomesReady(st, lists);
  // The analysis reads the records beside their outcomes, and the observer may pass it on.
  if (st.settings.analysis) {
    st.record.doing = "analysing the band";
    lists.analysis = AnalyzeBand(st, lists);
    KeepOnlyErrorMatches(lists);
  }
  // The summary reads neither QSO list: they go only after the observer, which may still read the
  // records beside their outcomes.
  if (observer) observer->ListsReady(st, lists);
  abandon.done = true;
  return lists;
}

}  // namespace corvane
