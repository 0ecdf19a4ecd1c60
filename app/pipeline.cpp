/*
 * Builds the table of a band's three stages and drives it, with hooks around each stage for the
 * caller. RunBand sets the band in the state and then runs the table; RunStages expects the band
 * to be set already. The stages share their data through the ProgramState alone, and FailureText
 * reads the band and current work from it when one throws.
 */
#include "app/pipeline.h"

#include "intake/loader.h"
#include "publish/band_check.h"
#include "ranking/ranking.h"

namespace corvane {

const Stages& BandStages() {
  static const Stages stages = BandStages(nullptr);
  return stages;
}

Stages BandStages(Publisher* outputs) {
  // Read once while the table is built, whereas the cross-check keeps the pointer itself, so
  // `outputs` must outlive the table.
  const bool lineNumbers = outputs && outputs->Notes().matches;
  return {{
      {Stage::Load, "Load_Logs",
       [lineNumbers](ProgramState& st) { LoadLogs(st, {.lineNumbers = lineNumbers}); }},
      {Stage::CrossCheck, "Verif_X", [outputs](ProgramState& st) { CrossCheck(st, outputs); }},
      {Stage::Ranking, "Clasament", WriteRankings},
  }};
}

// Replaces only the functions; the stage ids and menu items stay.
Stages StagesRunning(StageFn load, StageFn crossCheck, StageFn ranking) {
  Stages stages = BandStages();
  stages[0].run = std::move(load);
  stages[1].run = std::move(crossCheck);
  stages[2].run = std::move(ranking);
  return stages;
}

void RunStages(ProgramState& st, const Stages& stages, const StageHooks& hooks) {
  // Keeps a failure in this band from being blamed on work an earlier one left noted.
  st.record.doing.clear();
  for (const StageEntry& s : stages) {
    if (hooks.before) hooks.before(s);
    if (hooks.run)
      hooks.run(s);
    else if (s.run)
      s.run(st);
    // A false here skips the pause as well as the remaining stages.
    if (hooks.after && !hooks.after(s)) return;
    if (hooks.pause) hooks.pause(s);
  }
}

// Rethrows the error to sort it by type; bad_alloc must come before std::exception, its base. With
// band and work known, memory running out reads "out of memory while <doing> (<band> MHz)".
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

void RunBand(ProgramState& st, int item, const std::function<void(Stage)>& beforeStage,
             Publisher* outputs) {
  st.settings.bandItem = item;
  // Must come before RunStages, which works on whatever band the settings hold.
  ApplyBandItem(st.settings, item);
  StageHooks hooks;
  if (beforeStage) hooks.before = [&](const StageEntry& s) { beforeStage(s.stage); };
  RunStages(st, BandStages(outputs), hooks);
}

}  // namespace corvane
