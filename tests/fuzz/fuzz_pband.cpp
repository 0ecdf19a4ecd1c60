// Fuzz target: any line as a log's "PBAND=" line, through the tolerant band reading of sort-logs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "intake/pband.h"
#include "state/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto value = PbandValue(line);
  const int item = BandItemOfPband(value ? *value : line);
  // A band of the contest or none: never an item the band table does not have.
  if (item != kNoItem && (item < 0 || item >= kBandCount)) __builtin_trap();
  return 0;
}
