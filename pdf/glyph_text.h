// Text as the letter lays it out: UTF-8 turned into the glyphs of the embedded fonts, each with its
// printed width, and lines wrapped by those widths.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "pdf/letter.h"
#include "pdf/truetype_font.h"

namespace corvane {

struct Glyph {
  enum Kind : uint8_t { Mark, Space, LineEnd };
  GlyphId id = 0;
  Kind kind = Mark;
  uint8_t style = 0;  // index into GlyphText::styles
  char32_t c = 0;     // what the glyph stands for in copied text
  double widthMm = 0;
};

struct GlyphText {
  std::vector<Glyph> glyphs;
  std::vector<TextStyle> styles;
};

// The next character of UTF-8 text at `at`, moving past it; kNotUtf8 for a byte that begins no
// well-formed character (overlong forms and surrogates included), which is passed alone.
inline constexpr char32_t kNotUtf8 = 0xFFFFFFFF;
char32_t NextChar(std::string_view text, size_t& at);

// Appends the glyphs of `text` in `style`. A character the font lacks, and a byte that is not
// UTF-8, becomes the font's replacement character, counted in `losses` when given. CR is dropped,
// LF becomes a line end, other control characters blanks.
void AppendGlyphs(GlyphText& out, std::string_view text, TextStyle style, TextLosses* losses);

struct LineSpan {
  size_t from = 0, to = 0;  // glyphs [from, to): no blanks at a wrapped line's ends
  double widthMm = 0;
};
// Lines no wider than `widthMm`, broken after blanks and at line ends; a word wider than a line is
// cut between glyphs, a glyph wider than a line stands alone. At least one line.
std::vector<LineSpan> WrapGlyphs(const std::vector<Glyph>& glyphs, double widthMm);

// Millimetres per point.
inline constexpr double kMmPerPoint = 25.4 / 72.0;

}  // namespace corvane
