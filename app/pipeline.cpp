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

std::string FailureText(const ProgramState& st, const std::exception_ptr& error) {
  const std::string band = st.settings.bandLabel.empty() ? "" : st.settings.bandLabel + " MHz";
  const std::string& doing = st.record.doing;
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    std::string text = "out of memory";
    if (!doing.empty()) text += " while " + doing;
    return band.empty() ? text : text + " (" + band + ")";
  } catch (const std::exception& e) {
    std::string context = band;
    if (!doing.empty()) context += (context.empty() ? "" : ", ") + doing;
    return context.empty() ? e.what() : std::string(e.what()) + " (" + context + ")";
  } catch (...) {
    return "unknown error" + (doing.empty() ? std::string() : " while " + doing) +
           (band.empty() ? "" : " (" + band + ")");
  }
}

void RunBand(ProgramState& st, int item, const std::function<void(Stage)>& beforeStage) {
  st.settings.bandItem = item;
  ApplyBandItem(st.settings, item);
  st.record.doing.clear();
  for (const StageEntry& s : BandStages()) {
    if (beforeStage) beforeStage(s.stage);
    s.run(st);
  }
}

}  // namespace corvane
