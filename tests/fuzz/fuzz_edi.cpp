// Fuzz target: one arbitrary file as an EDI log, through the load stage.
#include <cstddef>
#include <cstdint>

#include "intake/loader.h"
#include "rules/text.h"
#include "state/state.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/support/quiet_state.h"
#include "tests/support/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  testing::QuietState st;
  st.settings.programFolder = fuzz::FreshProgramFolder();
  testing::WriteBytes(st.settings.programFolder + "Logs144/LOG.EDI",
                      std::string_view(reinterpret_cast<const char*>(data), size));
  ApplyBandItem(st.settings, 0);
  LoadLogs(st);
  // Every record the load keeps has the fifteen fields the cross-check reads.
  for (const auto& r : st.lists.QsoList.Lines())
    if (CountChar(r, ';') != 14) __builtin_trap();
  return 0;
}
