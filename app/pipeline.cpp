#include "app/pipeline.h"

#include "crosscheck/crosscheck.h"
#include "intake/loader.h"
#include "ranking/ranking.h"

namespace corvane {

void RunBand(ProgramState& st, int item) { RunBand(st, item, [](Stage) {}); }

void RunBand(ProgramState& st, int item, const std::function<void(Stage)>& beforeStage) {
  st.bandItem = item;
  ApplyBandItem(st, item);
  beforeStage(Stage::Load);
  LoadLogs(st);
  beforeStage(Stage::CrossCheck);
  CrossCheck(st);
  beforeStage(Stage::Ranking);
  WriteRankings(st);
}

}  // namespace corvane
