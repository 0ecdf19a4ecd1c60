#include "pdf/embedded_font.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <string_view>

namespace corvane {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendHex16(std::string& out, unsigned v) {
  out += kHex[(v >> 12) & 15];
  out += kHex[(v >> 8) & 15];
  out += kHex[(v >> 4) & 15];
  out += kHex[v & 15];
}

// A character in UTF-16BE, as the ToUnicode map gives it.
void AppendUtf16(std::string& out, char32_t c) {
  if (c < 0x10000) return AppendHex16(out, static_cast<unsigned>(c));
  const unsigned v = static_cast<unsigned>(c) - 0x10000;
  AppendHex16(out, 0xD800 + (v >> 10));
  AppendHex16(out, 0xDC00 + (v & 0x3FF));
}

// Six capitals that tell this subset from another of the same font: a reader may cache a font by
// its name. The same glyphs give the same name, so that the same document gives the same file.
std::string SubsetTag(const std::vector<GlyphId>& glyphs) {
  uint64_t h = 14695981039346656037ull;
  for (const GlyphId g : glyphs) {
    h = (h ^ (g & 0xFF)) * 1099511628211ull;
    h = (h ^ (g >> 8)) * 1099511628211ull;
  }
  std::string tag(6, 'A');
  for (char& c : tag) {
    c = static_cast<char>('A' + h % 26);
    h /= 26;
  }
  return tag;
}

// A width in the thousandths of an em that PDF measures glyphs in.
double Thousandths(unsigned units, int unitsPerEm) {
  return static_cast<double>(units) * 1000.0 / unitsPerEm;
}

std::string Widths(const TrueTypeFont& font, const std::vector<GlyphId>& glyphs) {
  const int upem = font.Metrics().unitsPerEm;
  std::string w = "[";
  int runs = 0;
  for (size_t i = 0; i < glyphs.size();) {
    w += ' ' + std::to_string(glyphs[i]) + " [";
    size_t j = i;
    do {
      w += ' ';
      AppendPdfNumber(w, Thousandths(font.Advance(glyphs[j]), upem));
      ++j;
    } while (j < glyphs.size() && glyphs[j] == glyphs[j - 1] + 1);
    w += " ]";
    if (++runs % 8 == 0) w += '\n';
    i = j;
  }
  w += " ]";
  return w;
}

std::string ToUnicodeMap(const std::vector<GlyphId>& glyphs, const std::vector<char32_t>& chars) {
  std::string m =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // At most 100 entries a block.
  for (size_t i = 0; i < glyphs.size(); i += 100) {
    const size_t n = std::min<size_t>(100, glyphs.size() - i);
    m += std::to_string(n) + " beginbfchar\n";
    for (size_t k = i; k < i + n; ++k) {
      m += '<';
      AppendHex16(m, glyphs[k]);
      m += "> <";
      AppendUtf16(m, chars[glyphs[k]]);
      m += ">\n";
    }
    m += "endbfchar\n";
  }
  m += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return m;
}

// Thousandths of an em, rounded, for the descriptor's integers.
std::string Scaled(int units, int unitsPerEm) {
  return std::to_string(static_cast<long>(std::lround(units * 1000.0 / unitsPerEm)));
}

struct CutFont {
  size_t length = 0;
  std::shared_ptr<const std::string> flate;
};

// The font cut to the glyphs (and the common ones) and compressed, from the last few cuts made by
// any document: reports
// written from one table of texts show nearly the same glyphs, and cutting and compressing a font
// costs more than laying out a page.
// The glyphs every cut of a face holds beyond those shown: printable ASCII, the Romanian letters
// and the few signs the letters print. Most letters then show no glyph outside them, and share
// one cut of each face rather than cutting and compressing their own (a font may hold glyphs a
// page does not show).
std::vector<GlyphId> WithCommonGlyphs(const TrueTypeFont& font, const std::vector<GlyphId>& shown) {
  static std::mutex mu;
  static std::vector<std::pair<const TrueTypeFont*, std::vector<GlyphId>>> common;
  std::vector<GlyphId> base;
  {
    std::lock_guard lock(mu);
    const auto it =
        std::find_if(common.begin(), common.end(), [&](const auto& c) { return c.first == &font; });
    if (it != common.end()) {
      base = it->second;
    } else {
      base.push_back(0);
      for (char32_t c = 0x20; c < 0x7F; ++c) base.push_back(font.Glyph(c));
      for (const char32_t c : std::u32string_view(U"ăâîșțĂÂÎȘȚşţŞŢ·–—…’“”„éèäöüÄÖÜß\uFFFD"))
        base.push_back(font.Glyph(c));
      std::sort(base.begin(), base.end());
      base.erase(std::unique(base.begin(), base.end()), base.end());
      common.emplace_back(&font, base);
    }
  }
  std::vector<GlyphId> all;
  std::set_union(base.begin(), base.end(), shown.begin(), shown.end(), std::back_inserter(all));
  return all;
}

CutFont CutAndCompress(const TrueTypeFont& font, const std::vector<GlyphId>& shown) {
  const std::vector<GlyphId> glyphs = WithCommonGlyphs(font, shown);
  struct Entry {
    const TrueTypeFont* font;
    std::vector<GlyphId> glyphs;
    CutFont cut;
  };
  constexpr size_t kKept = 16;
  static std::mutex mu;
  static std::vector<Entry> cache;  // the most recently used last
  {
    std::lock_guard lock(mu);
    for (auto it = cache.begin(); it != cache.end(); ++it)
      if (it->font == &font && it->glyphs == glyphs) {
        std::rotate(it, it + 1, cache.end());
        return cache.back().cut;
      }
  }
  const std::string bytes = font.Subset(glyphs);
  const CutFont cut{bytes.size(), PdfFileWriter::Compress(bytes)};
  std::lock_guard lock(mu);
  if (cache.size() == kKept) cache.erase(cache.begin());
  cache.push_back({&font, glyphs, cut});
  return cut;
}

}  // namespace

EmbeddedFont::EmbeddedFont(const TrueTypeFont& font)
    : font_(font), chars_(static_cast<size_t>(font.GlyphCount()), 0) {}

void EmbeddedFont::WriteObjects(PdfFileWriter& file, int type0Number) const {
  std::vector<GlyphId> glyphs;
  glyphs.reserve(static_cast<size_t>(used_));
  for (size_t g = 0; g < chars_.size(); ++g)
    if (chars_[g] != 0) glyphs.push_back(static_cast<GlyphId>(g));

  const FontMetrics& m = font_.Metrics();
  const int upem = m.unitsPerEm;
  const std::string name = SubsetTag(glyphs) + '+' + font_.Name();
  const int cidFont = file.ReserveObject();
  const int descriptor = file.ReserveObject();
  const int fontFile = file.ReserveObject();
  const int toUnicode = file.ReserveObject();

  file.AddObject(type0Number, "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                                  " /Encoding /Identity-H /DescendantFonts [ " +
                                  std::to_string(cidFont) + " 0 R ] /ToUnicode " +
                                  std::to_string(toUnicode) + " 0 R >>");
  file.AddObject(cidFont,
                 "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                     " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                     " /FontDescriptor " +
                     std::to_string(descriptor) + " 0 R /CIDToGIDMap /Identity /W " +
                     Widths(font_, glyphs) + " >>");
  // Flags: 32 a font of the standard Latin characters, 1 one of fixed pitch.
  const int flags = 32 | (m.fixedPitch ? 1 : 0);
  std::string d = "<< /Type /FontDescriptor /FontName /" + name + " /Flags " +
                  std::to_string(flags) + " /FontBBox [ " + Scaled(m.bbox[0], upem) + ' ' +
                  Scaled(m.bbox[1], upem) + ' ' + Scaled(m.bbox[2], upem) + ' ' +
                  Scaled(m.bbox[3], upem) + " ] /ItalicAngle ";
  AppendPdfNumber(d, m.italicAngle);
  d += " /Ascent " + Scaled(m.ascender, upem) + " /Descent " + Scaled(m.descender, upem) +
       " /CapHeight " + Scaled(m.capHeight, upem) + " /StemV 80 /FontFile2 " +
       std::to_string(fontFile) + " 0 R >>";
  file.AddObject(descriptor, std::move(d));
  const CutFont cut = CutAndCompress(font_, glyphs);
  file.AddCompressedStream(fontFile, "/Length1 " + std::to_string(cut.length), cut.flate);
  file.AddStream(toUnicode, {}, ToUnicodeMap(glyphs, chars_));
}

void AppendGlyphString(std::string& out, const std::vector<GlyphId>& glyphs, size_t from,
                       size_t to) {
  out += '<';
  for (size_t i = from; i < to; ++i) AppendHex16(out, glyphs[i]);
  out += '>';
}

}  // namespace corvane
