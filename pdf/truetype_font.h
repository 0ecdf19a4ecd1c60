// The TrueType fonts a document embeds: DejaVu Sans and DejaVu Sans Mono, regular and bold, as
// Debian's fonts-dejavu-core installs them. Each is read once per process, on first use, and then
// shared read-only by every document on every thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class FontFace { Sans, SansBold, Mono, MonoBold };
inline constexpr int kFontFaces = 4;

using GlyphId = uint16_t;

// What a PDF font descriptor says about the font, in its own units (unitsPerEm to the em).
struct FontMetrics {
  int unitsPerEm = 1000;
  int ascender = 0, descender = 0, capHeight = 0;  // descender below the baseline: negative
  std::array<int, 4> bbox = {0, 0, 0, 0};          // xMin yMin xMax yMax
  double italicAngle = 0;
  bool fixedPitch = false;
};

class TrueTypeFont {
 public:
  // The face's font, loaded on first use. Throws PdfError naming the file when it cannot be read.
  static const TrueTypeFont& Of(FontFace face);
  // A font from its file's bytes; throws PdfError naming `origin` when they hold no usable font.
  TrueTypeFont(std::string bytes, const std::string& origin);
  ~TrueTypeFont();
  TrueTypeFont(const TrueTypeFont&) = delete;
  TrueTypeFont& operator=(const TrueTypeFont&) = delete;

  // The glyph the font draws for a character; 0 when it has none.
  GlyphId Glyph(char32_t c) const;
  // How far a glyph advances, in font units.
  uint16_t Advance(GlyphId g) const { return g < advances_.size() ? advances_[g] : 0; }
  int GlyphCount() const { return static_cast<int>(advances_.size()); }
  const FontMetrics& Metrics() const { return metrics_; }
  // The PostScript name ("DejaVuSans-Bold").
  const std::string& Name() const { return name_; }
  // The font file cut down to the glyphs given (glyph 0 always kept), every glyph keeping its id:
  // a page's glyph ids stay valid. Hinting and the layout tables are dropped; a PDF reader lays
  // out nothing. Throws PdfError when the subset cannot be made.
  std::string Subset(const std::vector<GlyphId>& glyphs) const;

 private:
  struct Hb;
  std::string bytes_;
  std::unique_ptr<Hb> hb_;
  std::string name_;
  FontMetrics metrics_;
  std::vector<uint16_t> advances_;
  std::vector<GlyphId> bmp_;  // the Basic Multilingual Plane's glyphs, looked up once
};

// The one character a letter and a combining mark that follows it make (s and U+0326 make U+0219),
// by Unicode's canonical composition; 0 when they make none.
char32_t ComposeCharacters(char32_t base, char32_t mark);

}  // namespace corvane
