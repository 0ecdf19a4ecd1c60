// Fuzz target: any bytes as the text of a letter (a paragraph, a heading, a table's cells split at
// TAB, a footer): the letter is always written, and bytes that are not UTF-8 are always counted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/letter.h"
#include "platform/cp1253.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  if (size == 0) return 0;
  // The first byte: the columns of the table, the face and the size of the text.
  const int columns = 1 + data[0] % 5;
  const TextStyle style{static_cast<FontFace>((data[0] >> 3) % kFontFaces),
                        4.0 + (data[0] >> 5) * 3.0};
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> cells;
  for (size_t at = 0;;) {
    const size_t tab = text.find('\t', at);
    cells.emplace_back(text.substr(at, tab == std::string_view::npos ? tab : tab - at));
    if (tab == std::string_view::npos) break;
    at = tab + 1;
  }

  PdfLetter letter;
  letter.WriteOnCallersThread();
  letter.SkipSyncToDisk();
  letter.SetFooter(cells.front(), "{page}/{pages} " + cells.back());
  letter.Heading(text, 1 + data[0] % 3);
  letter.Paragraph(text, style, {static_cast<TextAlign>(data[0] % 3), (data[0] % 7) * 10.0, 1});
  std::vector<TableColumn> cols(static_cast<size_t>(columns));
  for (int c = 0; c < columns; ++c) cols[static_cast<size_t>(c)].widthMm = (c * 37) % 60;
  letter.BeginTable(cols, {style, style, 1});
  for (size_t i = 0; i < cells.size(); i += static_cast<size_t>(columns))
    letter.Row(std::vector<std::string>(
        cells.begin() + static_cast<long>(i),
        cells.begin() +
            static_cast<long>(std::min(cells.size(), i + static_cast<size_t>(columns)))));
  letter.EndTable();
  if (!(PdfLetter::MeasureMm(text, style) >= 0)) __builtin_trap();
  letter.Output(fuzz::FreshProgramFolder() + "out/letter.pdf");
  if ((letter.Losses().invalidBytes == 0) != IsValidUtf8(text)) __builtin_trap();
  return 0;
}
