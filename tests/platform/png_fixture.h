// Small PNG files of every kind, written with libpng, for the picture tests.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/text.h"

namespace corvane::testing {

// Channel values from 0 to 255, kept as int so that the arithmetic on them needs no casts; they
// are narrowed to png_byte only when stored.
struct Rgb {
  int r, g, b;
};

// A new kind needs an entry in KindName, AllPngKinds, FormatOf and ExpectedPixel, and its own row
// layout in WritePng, whose default branch writes three 8-bit channels.
enum class PngKind {
  Rgb8,
  Rgb16,
  Rgba16,
  Grey1,
  Grey8,
  GreyAlpha8,
  Palette4,
  Palette8Trns,
  Rgb8Interlaced
};

inline const char* KindName(PngKind k) {
  switch (k) {
    case PngKind::Rgb8:
      return "rgb8";
    case PngKind::Rgb16:
      return "rgb16";
    case PngKind::Rgba16:
      return "rgba16";
    case PngKind::Grey1:
      return "grey1";
    case PngKind::Grey8:
      return "grey8";
    case PngKind::GreyAlpha8:
      return "greyalpha8";
    case PngKind::Palette4:
      return "palette4";
    case PngKind::Palette8Trns:
      return "palette8trns";
    case PngKind::Rgb8Interlaced:
      return "rgb8interlaced";
  }
  return "?";
}

// Built on the first call and kept until the program ends, so the returned reference stays valid
// for loops over it.
inline const std::vector<PngKind>& AllPngKinds() {
  static const std::vector<PngKind> kinds = {
      PngKind::Rgb8,     PngKind::Rgb16,        PngKind::Rgba16,
      PngKind::Grey1,    PngKind::Grey8,        PngKind::GreyAlpha8,
      PngKind::Palette4, PngKind::Palette8Trns, PngKind::Rgb8Interlaced};
  return kinds;
}

// Odd sizes so that every interlace pass and the packing of 1- and 4-bit rows get exercised.
constexpr int kPngWidth = 11;
constexpr int kPngHeight = 7;

// Palette pixels use the index (x + y) % 4 both here in ExpectedPixel and in WritePng; the two
// must change together.
inline const Rgb kPalette[4] = {{200, 30, 40}, {10, 220, 90}, {0, 0, 0}, {250, 250, 5}};

// A repeatable pattern from 0 to 255 for coordinates and salts that are not negative. The salt
// sets the channels apart: 0 to 2 for red, green and blue, 3 for grey. Channel(10, 6, 3) is 370 +
// 354 + 249 = 973, which leaves 205.
inline int Channel(int x, int y, int salt) {
  return (x * 37 + y * 59 + salt * 83) % 256;
}

// Fully opaque or fully clear pixels only: their colour on white paper is exact whatever the
// compositing arithmetic.
inline bool Clear(int x, int y) {
  return (x + 2 * y) % 3 == 0;
}

// The colour each pixel must have once laid on white paper, 8 bits a channel.
inline Rgb ExpectedPixel(PngKind k, int x, int y) {
  switch (k) {
    case PngKind::Rgb8:
    case PngKind::Rgb16:
    case PngKind::Rgb8Interlaced:
      return {Channel(x, y, 0), Channel(x, y, 1), Channel(x, y, 2)};
    case PngKind::Rgba16:
      return Clear(x, y) ? Rgb{255, 255, 255}
                         : Rgb{Channel(x, y, 0), Channel(x, y, 1), Channel(x, y, 2)};
    case PngKind::Grey1: {
      // Sample 1 is white and 0 black in a 1-bit grey file, so this agrees with the bare (x + y) %
      // 2 that WritePng packs.
      const int v = (x + y) % 2 ? 255 : 0;
      return {v, v, v};
    }
    case PngKind::Grey8: {
      const int v = Channel(x, y, 3);
      return {v, v, v};
    }
    case PngKind::GreyAlpha8: {
      const int v = Channel(x, y, 3);
      return Clear(x, y) ? Rgb{255, 255, 255} : Rgb{v, v, v};
    }
    case PngKind::Palette4:
      return kPalette[(x + y) % 4];
    case PngKind::Palette8Trns:
      // Index 2 is the entry that WritePng makes transparent, so the paper shows instead of its
      // black.
      return (x + y) % 4 == 2 ? Rgb{255, 255, 255} : kPalette[(x + y) % 4];
  }
  return {0, 0, 0};
}

// The defaults describe Rgb8 in full; FormatOf changes only the fields in which a kind differs.
struct PngFormat {
  int colorType = PNG_COLOR_TYPE_RGB, depth = 8, interlace = PNG_INTERLACE_NONE;
};

inline PngFormat FormatOf(PngKind k) {
  PngFormat f;
  switch (k) {
    case PngKind::Rgb8:
      break;
    case PngKind::Rgb16:
      f.depth = 16;
      break;
    case PngKind::Rgba16:
      f.colorType = PNG_COLOR_TYPE_RGBA;
      f.depth = 16;
      break;
    case PngKind::Grey1:
      f.colorType = PNG_COLOR_TYPE_GRAY;
      f.depth = 1;
      break;
    case PngKind::Grey8:
      f.colorType = PNG_COLOR_TYPE_GRAY;
      break;
    case PngKind::GreyAlpha8:
      f.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
      break;
    case PngKind::Palette4:
      f.colorType = PNG_COLOR_TYPE_PALETTE;
      f.depth = 4;
      break;
    case PngKind::Palette8Trns:
      f.colorType = PNG_COLOR_TYPE_PALETTE;
      break;
    case PngKind::Rgb8Interlaced:
      f.interlace = PNG_INTERLACE_ADAM7;
      break;
  }
  return f;
}

// Builds all rows in memory from the same formulas as ExpectedPixel, then hands them to libpng.
// Throws std::runtime_error when the file cannot be created or libpng reports an error.
inline void WritePng(const std::string& path, PngKind k) {
  const PngFormat fmt = FormatOf(k);

  // Rows are laid out in the file's own sample format, 16-bit samples big-endian.
  std::vector<std::vector<png_byte>> rows(kPngHeight);
  for (int y = 0; y < kPngHeight; ++y) {
    std::vector<png_byte>& row = rows[static_cast<size_t>(y)];
    auto put16 = [&](int v8) {  // the 8-bit value scaled exactly to 16 bits
      // 257 maps 255 to 65535 and puts the same value in both bytes: 200 becomes 51400, or 0xC8C8.
      // A reader that keeps only the high byte gets 200 back.
      const int v = v8 * 257;
      row.push_back(static_cast<png_byte>(v >> 8));
      row.push_back(static_cast<png_byte>(v & 0xFF));
    };
    if (k == PngKind::Grey1 || k == PngKind::Palette4) {
      const int bits = k == PngKind::Grey1 ? 1 : 4;
      // Rounded up to whole bytes: 11 pixels take 2 bytes at 1 bit and 6 bytes at 4 bits. The row
      // must start as zeros because the samples are merged in with |=.
      row.assign(static_cast<size_t>((kPngWidth * bits + 7) / 8), 0);
      for (int x = 0; x < kPngWidth; ++x) {
        const int v = k == PngKind::Grey1 ? (x + y) % 2 : (x + y) % 4;
        const int bit = x * bits;
        // The leftmost pixel goes into the highest bits. With 4 bits, x = 2 starts at bit 8 and is
        // shifted by 4 into the upper half of byte 1; x = 3 starts at bit 12 and is not shifted.
        row[static_cast<size_t>(bit / 8)] |= static_cast<png_byte>(v << (8 - bits - bit % 8));
      }
      continue;
    }
    for (int x = 0; x < kPngWidth; ++x) {
      switch (k) {
        case PngKind::Rgb16:
          for (int c = 0; c < 3; ++c) put16(Channel(x, y, c));
          break;
        case PngKind::Rgba16:
          for (int c = 0; c < 3; ++c) put16(Channel(x, y, c));
          put16(Clear(x, y) ? 0 : 255);
          break;
        case PngKind::Grey8:
          row.push_back(static_cast<png_byte>(Channel(x, y, 3)));
          break;
        case PngKind::GreyAlpha8:
          row.push_back(static_cast<png_byte>(Channel(x, y, 3)));
          row.push_back(Clear(x, y) ? 0 : 255);
          break;
        case PngKind::Palette8Trns:
          row.push_back(static_cast<png_byte>((x + y) % 4));
          break;
        // Reached by Rgb8 and Rgb8Interlaced; the packed kinds have already left through the
        // continue above.
        default:
          for (int c = 0; c < 3; ++c) row.push_back(static_cast<png_byte>(Channel(x, y, c)));
          break;
      }
    }
  }
  // The pointers lead into `rows`, which must not be resized or moved until the image is written.
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  png_color pal[4];
  for (int i = 0; i < 4; ++i)
    pal[i] = {static_cast<png_byte>(kPalette[i].r), static_cast<png_byte>(kPalette[i].g),
              static_cast<png_byte>(kPalette[i].b)};
  // One alpha value for each palette index; only index 2 is clear, as ExpectedPixel assumes.
  png_byte alpha[4] = {255, 255, 0, 255};

  FILE* const f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Everything above is ready before the jump point, so libpng's longjmp skips no destructor.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    throw std::runtime_error("libpng failed writing " + path);
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, kPngWidth, kPngHeight, fmt.depth, fmt.colorType, fmt.interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Palette and transparency have to be set before png_write_info, which writes both ahead of the
  // image data.
  if (fmt.colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, pal, 4);
  if (k == PngKind::Palette8Trns) png_set_tRNS(png, info, alpha, 4, nullptr);
  png_write_info(png, info);
  // Takes full rows for the interlaced kind too; libpng picks the pixels of each pass itself.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// A valid small PNG whose header then claims a huge picture (CRC fixed so only the size is odd).
inline void WriteHugeHeaderPng(const std::string& path, uint32_t width, uint32_t height) {
  WritePng(path, PngKind::Rgb8);
  std::string bytes = ReadBytes(path);
  // Signature (8), IHDR length (4), "IHDR" (4), then width and height big-endian.
  for (int i = 0; i < 4; ++i) {
    // Most significant byte first: a width of 65536 is stored as 0, 1, 0, 0.
    bytes[16 + static_cast<size_t>(i)] = static_cast<char>((width >> (24 - 8 * i)) & 0xFF);
    bytes[20 + static_cast<size_t>(i)] = static_cast<char>((height >> (24 - 8 * i)) & 0xFF);
  }
  // The checksum covers the chunk type (4 bytes) and the 13 bytes of IHDR data, but not the length
  // field. It starts at byte 12 and is stored right after them, at 12 + 17 = 29.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17);
  for (int i = 0; i < 4; ++i)
    bytes[29 + static_cast<size_t>(i)] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
  WriteBytes(path, bytes);
}

}  // namespace corvane::testing
