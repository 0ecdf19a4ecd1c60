// Fuzz target: up to eight arbitrary logs as one band, through load, cross-check with its reports
// (and the analysis, for odd-sized inputs), and the ranking documents.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "intake/loader.h"
#include "publish/band_check.h"
#include "ranking/documents.h"
#include "ranking/ranking.h"
#include "state/state.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/support/quiet_state.h"
#include "tests/support/text.h"

namespace {

// A 1 x 1 PNG: the ranking documents need a letterhead, and a real one would cost more to decode
// than the rest of a run.
constexpr std::string_view kTinyPng(
    "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00\x90"
    "\x77\x53\xde"
    "\x00\x00\x00\x0cIDAT\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef"
    "\x00\x00\x00\x00IEND\xae\x42\x60\x82",
    69);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  ManualClock clock;  // the ranking stage pauses; a fuzzer has no use for that
  testing::QuietState st;
  st.ports.clock = &clock;
  st.settings.programFolder = fuzz::FreshProgramFolder();
  st.settings.outputFolder = st.settings.programFolder + "out";
  testing::WriteBytes(st.settings.programFolder + kLetterheadFile, kTinyPng);
  ApplyContestDate(st.settings, {2023, 5, 6});
  const auto logs = fuzz::SplitLogs(data, size);
  for (size_t i = 0; i < logs.size(); ++i)
    testing::WriteBytes(st.settings.programFolder + "Logs144/L" + std::to_string(i) + ".EDI",
                        logs[i]);
  st.settings.bandItem = 0;
  ApplyBandItem(st.settings, 0);
  // Half the inputs with the analysis, which reads the pass's findings beside the QSO lists.
  st.settings.analysis = size % 2 == 1;
  LoadLogs(st);
  const size_t stations = static_cast<size_t>(st.lists.StationTable.Count());
  CrossCheck(st);
  // One ranking line per station record, and the pass leaves its per-band lists empty.
  if (static_cast<size_t>(st.lists.BandResults[0].Count()) != stations) __builtin_trap();
  if (!st.lists.QsoList.Empty() || !st.lists.StationTable.Empty() || !st.lists.RankingList.Empty())
    __builtin_trap();
  WriteRankings(st);
  // Both check reports (and the analysis) and both ranking documents, whatever the logs held.
  if (st.record.writtenFiles.size() != (st.settings.analysis ? 5u : 4u)) __builtin_trap();
  return 0;
}
