#include "app/pipeline.h"

#include "crosscheck/crosscheck.h"
#include "intake/loader.h"
#include "ranking/ranking.h"

namespace corvane {

const std::array<StageEntry, 3>& BandStages() {
  static const std::array<StageEntry, 3> stages{{
      {Stage::Load, "Load_Logs", LoadLogs},
      {Stage::CrossCheck, "Verif_X", CrossCheck},
      {Stage::Ranking, "Clasament", WriteRankings},
  }};
  return stages;
}

void RunBand(ProgramState& st, int item, const std::function<void(Stage)>& beforeStage) {
  st.settings.bandItem = item;
  ApplyBandItem(st.settings, item);
  for (const StageEntry& s : BandStages()) {
    if (beforeStage) beforeStage(s.stage);
    s.run(st);
  }
}

}  // namespace corvane
