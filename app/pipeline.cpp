#include "app/pipeline.h"

#include "crosscheck/crosscheck.h"
#include "intake/loader.h"
#include "ranking/ranking.h"

namespace corvane {

void RunBand(ProgramState& st, int item) {
  st.bandItem = item;
  ApplyBandItem(st, item);
  LoadLogs(st);
  CrossCheck(st);
  WriteRankings(st);
}

}  // namespace corvane
