// One document's use of an embedded TrueType font: the glyphs its pages show and the character
// each stands for. When the document ends, the font is written cut down to those glyphs, as a
// Type0 font of 2-byte glyph ids (Identity-H) with their widths and a ToUnicode map, so that text
// copied or searched in a reader comes back as written.
#pragma once

#include <string>
#include <vector>

#include "pdf/pdf_objects.h"
#include "pdf/truetype_font.h"

namespace corvane {

class EmbeddedFont {
 public:
  // The font outlives this object (TrueTypeFont::Of's fonts live as long as the program).
  explicit EmbeddedFont(const TrueTypeFont& font);

  const TrueTypeFont& Font() const { return font_; }
  // A glyph a page shows for the character `c`; the first character noted for a glyph is what
  // copied text gives for it.
  void Note(GlyphId g, char32_t c) {
    if (g < chars_.size() && chars_[g] == 0) {
      chars_[g] = c;
      ++used_;
    }
  }
  bool Used() const { return used_ > 0; }
  // Writes the font's objects into the file, the Type0 font at `type0Number` (which the pages
  // name).
  void WriteObjects(PdfFileWriter& file, int type0Number) const;

 private:
  const TrueTypeFont& font_;
  std::vector<char32_t> chars_;  // by glyph id; 0 for a glyph not shown
  int used_ = 0;
};

// The hexadecimal string of 2-byte glyph ids that a Tj operator shows, brackets included.
void AppendGlyphString(std::string& out, const std::vector<GlyphId>& glyphs, size_t from,
                       size_t to);

}  // namespace corvane
