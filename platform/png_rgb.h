// PNG pictures decoded to plain 8-bit RGB, the one form the PDF writer stores.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct RgbPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<unsigned char> rgb;  // rows top to bottom, 3 bytes a pixel
};

// Any valid PNG (grey, palette, RGB, with or without alpha, 1 to 16 bits, interlaced or not).
// Transparency is laid over white paper. Throws PdfError naming the file when it cannot be read,
// is not a PNG or is too large to hold.
RgbPicture DecodePngRgb(const std::string& file);

}  // namespace corvane
