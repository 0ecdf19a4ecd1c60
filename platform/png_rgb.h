// PNG pictures decoded to plain 8-bit RGB, the one form the PDF writer stores.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane {

struct RgbPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<unsigned char> rgb;  // rows top to bottom, 3 bytes a pixel
};

// A picture that cannot be read. Pictures are only ever read for a document, so the message reads
// as the PDF writer's own ("JPFPDF error: "); Reason() is the text after that.
class PngError : public std::runtime_error {
 public:
  explicit PngError(const std::string& reason)
      : std::runtime_error("JPFPDF error: " + reason), reason_(reason) {}
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

// Any valid PNG (grey, palette, RGB, with or without alpha, 1 to 16 bits, interlaced or not).
// Transparency is laid over white paper. Throws PngError naming the file when it cannot be read,
// is not a PNG or is too large to hold.
RgbPicture DecodePngRgb(const std::string& file);

}  // namespace corvane
