// The cross-check pass as one call: the main loop, the station summary and the analysis, the band's
// records going from the program state into the judged band.
#include <utility>

#include "crosscheck/analysis.h"
#include "crosscheck/pass.h"

namespace corvane {

namespace {

// The analysis is the last to read every record's matched line; after it, the account reads only
// those of records with entries in the error report: a fraction of the memory of the band's.
void KeepOnlyErrorMatches(JudgedBand& band) {
  if (band.matched.empty()) return;
  if (band.outcomes.size() == band.matched.size())
    for (size_t i = 0; i < band.matched.size(); ++i)
      if (band.outcomes[i].errorCount > 0)
        band.errorMatched.emplace_back(static_cast<uint32_t>(i), band.matched[i]);
  std::vector<MatchedLine>().swap(band.matched);
}

}  // namespace

JudgedBand JudgeBand(ProgramState& st, const JudgeNotes& notes) {
  st.record.doing = "cross-checking the QSOs";
  JudgedBand band = MatchQsos(st, notes);
  // From here the band owns its records, and its stations go with this call whatever fails: a band
  // that was not judged whole must not leave them behind for the next load to rank again.
  band.qsos = std::exchange(st.lists.QsoList, RecordList());
  band.lineNumbers = std::exchange(st.lists.QsoLineNumbers, {});
  const WorkList stations = std::exchange(st.lists.StationTable, WorkList());
  band.ranked = SummarizeStations(st, stations);
  if (st.settings.analysis) {
    st.record.doing = "analysing the band";
    band.analysis = AnalyzeBand(st, band);
    KeepOnlyErrorMatches(band);
  }
  return band;
}

}  // namespace corvane
