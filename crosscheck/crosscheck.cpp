#include "crosscheck/crosscheck.h"

#include "crosscheck/pass.h"

namespace corvane {

CheckLists JudgeBand(ProgramState& st) {
  st.record.doing = "cross-checking the QSOs";
  CheckLists lists = MatchQsos(st);
  st.lists.QsoList.Clear();  // QsoLookup is the same store
  SummarizeStations(st);
  // Emptied before the documents rather than after: a report that cannot be written must not
  // leave this band's stations behind for the next load to rank again.
  st.lists.StationTable.Clear();
  return lists;
}

void CrossCheck(ProgramState& st) {
  CheckLists lists = JudgeBand(st);
  WriteCheckReports(st, lists);
}

}  // namespace corvane
