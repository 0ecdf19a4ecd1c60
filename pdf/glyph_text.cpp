#include "pdf/glyph_text.h"

#include <algorithm>

namespace corvane {

namespace {

// Sums of decimal millimetres drift; a line that fits exactly must still fit.
constexpr double kWrapSlack = 1e-6;
constexpr char32_t kReplacement = 0xFFFD;

uint8_t StyleIndex(GlyphText& out, TextStyle style) {
  for (size_t i = 0; i < out.styles.size(); ++i)
    if (out.styles[i].face == style.face && out.styles[i].sizePt == style.sizePt)
      return static_cast<uint8_t>(i);
  // A paragraph of more than 255 styles shares the last one: never met in a letter.
  if (out.styles.size() == 255) return 254;
  out.styles.push_back(style);
  return static_cast<uint8_t>(out.styles.size() - 1);
}

bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

bool IsCombiningMark(char32_t c) {
  return c >= 0x300 && c < 0x370;
}

// A letter and the combining mark after it printed as the one letter they make, when the font has
// it: the accent then sits where the font's designer put it, and copied text is composed.
bool Compose(GlyphText& out, uint8_t style, char32_t mark, const TrueTypeFont& font,
             double mmPerUnit) {
  if (out.glyphs.empty()) return false;
  Glyph& last = out.glyphs.back();
  if (last.style != style || last.kind != Glyph::Mark) return false;
  const char32_t composed = ComposeCharacters(last.c, mark);
  const GlyphId id = composed ? font.Glyph(composed) : 0;
  if (id == 0) return false;
  last.id = id;
  last.c = composed;
  last.widthMm = font.Advance(id) * mmPerUnit;
  return true;
}

}  // namespace

char32_t NextChar(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(at);
  if (b0 < 0x80) {
    ++at;
    return b0;
  }
  size_t n = 0;
  char32_t c = 0, least = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 1, c = b0 & 0x1F, least = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 2, c = b0 & 0x0F, least = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 3, c = b0 & 0x07, least = 0x10000;
  } else {
    ++at;
    return kNotUtf8;
  }
  for (size_t k = 1; k <= n; ++k) {
    if (at + k >= text.size() || (byte(at + k) & 0xC0) != 0x80) {
      ++at;
      return kNotUtf8;
    }
    c = (c << 6) | (byte(at + k) & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++at;
    return kNotUtf8;
  }
  at += n + 1;
  return c;
}

void AppendGlyphs(GlyphText& out, std::string_view text, TextStyle style, TextLosses* losses) {
  const TrueTypeFont& font = TrueTypeFont::Of(style.face);
  const uint8_t s = StyleIndex(out, style);
  const double mmPerUnit = style.sizePt * kMmPerPoint / font.Metrics().unitsPerEm;
  GlyphId replacement = font.Glyph(kReplacement);
  if (replacement == 0) replacement = font.Glyph('?');
  const GlyphId blank = font.Glyph(' ');
  out.glyphs.reserve(out.glyphs.size() + text.size());
  for (size_t at = 0; at < text.size();) {
    char32_t c = NextChar(text, at);
    Glyph g;
    g.style = s;
    if (c == '\r') continue;
    if (c == '\n') {
      g.kind = Glyph::LineEnd;
      out.glyphs.push_back(g);
      continue;
    }
    if (c == kNotUtf8) {
      if (losses) ++losses->invalidBytes;
      c = kReplacement;
      g.id = replacement;
    } else if (c == '\t' || IsControl(c) || c == ' ') {
      c = ' ';
      g.id = blank;
      g.kind = Glyph::Space;
    } else if (IsCombiningMark(c) && Compose(out, s, c, font, mmPerUnit)) {
      continue;
    } else {
      g.id = font.Glyph(c);
      // A no-break space draws the blank's glyph: copied text gives the blank.
      if (c == 0xA0 && g.id == blank) c = ' ';
      if (g.id == 0) {
        if (losses) ++losses->missingGlyphs;
        c = kReplacement;
        g.id = replacement;
      }
    }
    g.c = c;
    g.widthMm = font.Advance(g.id) * mmPerUnit;
    out.glyphs.push_back(g);
  }
}

std::vector<LineSpan> WrapGlyphs(const std::vector<Glyph>& glyphs, double widthMm) {
  std::vector<LineSpan> lines;
  const size_t n = glyphs.size();
  size_t start = 0;
  for (;;) {
    double w = 0;        // to the end of the last glyph taken
    double inked = 0;    // to the end of the last glyph that is no blank
    size_t end = start;  // after the last glyph that is no blank
    size_t cut = n;      // the blank after the last word that fits, when one does
    double cutWidth = 0;
    size_t i = start;
    bool overflow = false;
    for (; i < n; ++i) {
      const Glyph& g = glyphs[i];
      if (g.kind == Glyph::LineEnd) break;
      if (g.kind == Glyph::Space) {
        if (end > start && end == i) {
          cut = i;
          cutWidth = inked;
        }
        w += g.widthMm;
        continue;
      }
      if (end > start && w + g.widthMm > widthMm + kWrapSlack) {
        overflow = true;
        break;
      }
      w += g.widthMm;
      inked = w;
      end = i + 1;
    }
    if (!overflow) {
      lines.push_back({start, end, inked});
      // A final line end closes the last line; it opens no empty one.
      if (i + 1 >= n) return lines;
      start = i + 1;  // past the line end; the next line's leading blanks stay
      continue;
    }
    size_t next = i;
    if (cut != n) {
      lines.push_back({start, cut, cutWidth});
      next = cut;
    } else {
      lines.push_back({start, i, inked});
    }
    // A wrapped line begins with its first word.
    while (next < n && glyphs[next].kind == Glyph::Space) ++next;
    start = next;
  }
}

}  // namespace corvane
