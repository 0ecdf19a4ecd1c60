// Fuzz target: up to eight arbitrary logs as one band, through load, cross-check and summary.
#include <cstddef>
#include <cstdint>

#include "app/state.h"
#include "crosscheck/crosscheck.h"
#include "intake/loader.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  ProgramState st;
  st.programFolder = fuzz::FreshProgramFolder();
  st.outputFolder = st.programFolder + "out";
  ApplyContestDate(st, {2023, 5, 6});
  const auto logs = fuzz::SplitLogs(data, size);
  for (size_t i = 0; i < logs.size(); ++i)
    fuzz::WriteFile(st.programFolder + "Logs144/L" + std::to_string(i) + ".EDI", logs[i]);
  st.bandItem = 0;
  ApplyBandItem(st, 0);
  LoadLogs(st);
  const size_t stations = static_cast<size_t>(st.StationTable.Count());
  CrossCheck(st);
  // One ranking line per station record, and the pass leaves its per-band lists empty.
  if (static_cast<size_t>(st.BandResults[0].Count()) != stations) __builtin_trap();
  if (!st.QsoList.Empty() || !st.StationTable.Empty() || !st.RankingList.Empty()) __builtin_trap();
  return 0;
}
