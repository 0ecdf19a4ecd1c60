// Fuzz target: the EDI reader on bytes in memory, at memory speed. The first byte chooses the size
// of the pieces the rest is fed in: a log read in pieces must give exactly what it gives whole.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "intake/edi_reader.h"
#include "rules/text.h"
#include "state/worklist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 97;
  const std::string_view log(reinterpret_cast<const char*>(data) + 1, size - 1);

  RecordList whole, pieces;
  const LogReading a = ReadEdi(log, whole);
  EdiReader reader(pieces);
  for (size_t at = 0; at < log.size(); at += piece) reader.Feed(log.substr(at, piece));
  const LogReading b = reader.Finish();

  if (whole.Text() != pieces.Text() || a.calls != b.calls || a.call != b.call ||
      a.qsoLines != b.qsoLines || a.linesBeforeCall != b.linesBeforeCall || a.look != b.look ||
      a.qsoLines != whole.Count())
    __builtin_trap();
  // Every record has the fifteen fields the cross-check reads, and is one line.
  for (int i = 0; i < whole.Count(); ++i) {
    const std::string_view r = whole.View(i);
    if (CountChar(r, ';') != 14 || r.find_first_of("\r\n") != std::string_view::npos)
      __builtin_trap();
  }
  return 0;
}
