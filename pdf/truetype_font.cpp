/*
 * Loads the DejaVu faces through HarfBuzz and cuts them down to the glyphs a document uses. Of
 * reads a face on first use and shares it from then on. The constructor does the slow work once,
 * filling the metrics, the advance widths and a table from characters to glyphs, and preparing the
 * face for cutting. Glyph and Subset then only read that state. The HarfBuzz objects point into
 * bytes_, which must stay unchanged as long as they live.
 */
#include "pdf/truetype_font.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <mutex>

#include "pdf/pdf.h"
#include "platform/fs.h"

namespace corvane {

namespace {

// Found by the build where Debian's fonts-dejavu-core puts them.
constexpr const char* kFontFiles[kFontFaces] = {
    CORVANE_DEJAVU_DIR "/DejaVuSans.ttf",
    CORVANE_DEJAVU_DIR "/DejaVuSans-Bold.ttf",
    CORVANE_DEJAVU_DIR "/DejaVuSansMono.ttf",
    CORVANE_DEJAVU_DIR "/DejaVuSansMono-Bold.ttf",
};
// Far above any font of the system: a file this large is not the font it claims to be.
constexpr uint64_t kMaxFontFile = uint64_t{64} << 20;

std::string ReadFont(const std::string& path) {
  std::string bytes;
  FileReading r;
  try {
    r = ReadFileChunks(
        path, [&](std::string_view chunk) { bytes.append(chunk); }, kMaxFontFile);
  } catch (const std::runtime_error& e) {
    throw PdfError(std::string("Cannot read the font: ") + e.what());
  }
  // A file whose size changed while it was read may be half old and half new, so it is refused as
  // well.
  if (r.outcome != ReadOutcome::Read || r.change != SizeChange::None)
    throw PdfError("Cannot read the font file " + path);
  return bytes;
}

int BigEndian16(const char* p) {
  // The cast to a signed type restores negative values: bytes FF 38 give -200. Going through
  // unsigned char keeps a high byte from spreading its sign over the others.
  return static_cast<int16_t>(static_cast<uint16_t>((static_cast<unsigned char>(p[0]) << 8) |
                                                    static_cast<unsigned char>(p[1])));
}

int32_t BigEndian32(const char* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return static_cast<int32_t>(v);
}

// A PostScript name as a PDF name may carry it without escapes.
bool PlainName(const std::string& s) {
  // "DejaVuSans-Bold" passes; an empty name or one with a space or underscore does not.
  return !s.empty() && s.size() <= 63 && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

}  // namespace

struct TrueTypeFont::Hb {
  hb_blob_t* blob = nullptr;
  hb_face_t* face = nullptr;
  hb_font_t* font = nullptr;
  // A face prepared for cutting many subsets: each station report cuts its own.
  hb_face_t* prepared = nullptr;
  // Also runs when the constructor throws half-way, with font and prepared still null; HarfBuzz's
  // destroy functions accept null.
  ~Hb() {
    hb_face_destroy(prepared);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
};

const TrueTypeFont& TrueTypeFont::Of(FontFace face) {
  // One flag per face, so threads asking for different faces do not wait for each other. If
  // loading throws, the flag stays unset and the next call tries again.
  static std::once_flag once[kFontFaces];
  static std::unique_ptr<TrueTypeFont> fonts[kFontFaces];
  const int i = static_cast<int>(face);
  if (i < 0 || i >= kFontFaces) throw PdfError("Unknown font face");
  std::call_once(once[i], [&] {
    fonts[i] = std::make_unique<TrueTypeFont>(ReadFont(kFontFiles[i]), kFontFiles[i]);
  });
  // Lives until the program ends, so callers may keep the reference.
  return *fonts[i];
}

TrueTypeFont::TrueTypeFont(std::string bytes, const std::string& origin)
    : bytes_(std::move(bytes)), hb_(std::make_unique<Hb>()) {
  Hb& h = *hb_;
  // HarfBuzz reads bytes_ in place, without a copy of its own.
  h.blob = hb_blob_create(bytes_.data(), static_cast<unsigned>(bytes_.size()),
                          HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  h.face = hb_face_create(h.blob, 0);
  const unsigned glyphs = hb_face_get_glyph_count(h.face);
  // A missing table comes back as an empty blob, which the length test below turns away.
  hb_blob_t* head = hb_face_reference_table(h.face, HB_TAG('h', 'e', 'a', 'd'));
  hb_blob_t* post = hb_face_reference_table(h.face, HB_TAG('p', 'o', 's', 't'));
  unsigned headLen = 0, postLen = 0;
  const char* headData = hb_blob_get_data(head, &headLen);
  const char* postData = hb_blob_get_data(post, &postLen);
  // A head table has 54 bytes, and the fields read from post end at byte 16. Glyph numbers in
  // TrueType have 16 bits, hence at most 65,536 glyphs.
  const bool usable = glyphs > 0 && glyphs <= 65536 && headLen >= 54 && postLen >= 16;
  if (usable) {
    metrics_.bbox = {BigEndian16(headData + 36), BigEndian16(headData + 38),
                     BigEndian16(headData + 40), BigEndian16(headData + 42)};
    // A fixed-point number with 16 bits after the point: FFF40000 is -786432, and divided by 65536
    // gives -12 degrees.
    metrics_.italicAngle = BigEndian32(postData + 4) / 65536.0;
    metrics_.fixedPitch = BigEndian32(postData + 12) != 0;
  }
  // Released before the throw, as ~Hb does not know these two references.
  hb_blob_destroy(head);
  hb_blob_destroy(post);
  if (!usable) throw PdfError("Not a usable TrueType font: " + origin);

  h.font = hb_font_create(h.face);
  // From here on the font is only read, by any thread that got it from Of.
  hb_font_make_immutable(h.font);
  // A new HarfBuzz font is scaled to its units per em, so the positions and advances below are in
  // font units.
  metrics_.unitsPerEm = static_cast<int>(hb_face_get_upem(h.face));
  hb_position_t v = 0;
  if (hb_ot_metrics_get_position(h.font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &v))
    metrics_.ascender = v;
  if (hb_ot_metrics_get_position(h.font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &v))
    metrics_.descender = v;
  // A font whose OS/2 table is too old to state it (DejaVu's): the top of the capital H.
  hb_codepoint_t capital = 0;
  // y_bearing is the height of a glyph's top edge above the baseline.
  hb_glyph_extents_t extents{};
  if (hb_ot_metrics_get_position(h.font, HB_OT_METRICS_TAG_CAP_HEIGHT, &v) && v > 0)
    metrics_.capHeight = v;
  else if (hb_font_get_nominal_glyph(h.font, 'H', &capital) &&
           hb_font_get_glyph_extents(h.font, capital, &extents))
    metrics_.capHeight = extents.y_bearing;
  else
    metrics_.capHeight = metrics_.ascender;

  std::vector<hb_codepoint_t> ids(glyphs);
  std::vector<hb_position_t> advances(glyphs);
  for (unsigned g = 0; g < glyphs; ++g) ids[g] = g;
  hb_font_get_glyph_h_advances(h.font, glyphs, ids.data(), sizeof(hb_codepoint_t), advances.data(),
                               sizeof(hb_position_t));
  advances_.resize(glyphs);
  // Kept within 16 bits, so an odd advance is cut to the nearest limit instead of wrapping round.
  for (unsigned g = 0; g < glyphs; ++g)
    advances_[g] = static_cast<uint16_t>(std::clamp<hb_position_t>(advances[g], 0, 65535));

  // A flat table makes the usual lookup a single read. 0, the missing-glyph box, stands for
  // characters the font lacks.
  bmp_.assign(0x10000, 0);
  hb_set_t* chars = hb_set_create();
  hb_face_collect_unicodes(h.face, chars);
  // The invalid value asks for the first member. Members come in ascending order, so the loop can
  // stop at the first character beyond the table.
  for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(chars, &c) && c < 0x10000;) {
    hb_codepoint_t g = 0;
    if (hb_font_get_nominal_glyph(h.font, c, &g) && g < glyphs) bmp_[c] = static_cast<GlyphId>(g);
  }
  hb_set_destroy(chars);

  char name[64];
  unsigned len = sizeof name;
  // HarfBuzz returns the full length even if the buffer was too short: a name of 70 bytes is cut
  // to the 63 that fit beside the closing null.
  len = hb_ot_name_get_utf8(h.face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &len, name)
            ? std::min<unsigned>(len, sizeof name - 1)
            : 0;
  name_.assign(name, len);
  if (!PlainName(name_)) name_ = "Embedded";

  h.prepared = hb_subset_preprocess(h.face);
}

TrueTypeFont::~TrueTypeFont() = default;

GlyphId TrueTypeFont::Glyph(char32_t c) const {
  // Characters beyond the table are looked up in the font at each call; no glyph, or a value past
  // the end of Unicode, gives 0.
  if (c < 0x10000) return bmp_[c];
  hb_codepoint_t g = 0;
  if (c > 0x10FFFF || !hb_font_get_nominal_glyph(hb_->font, c, &g) || g >= advances_.size())
    return 0;
  return static_cast<GlyphId>(g);
}

std::string TrueTypeFont::Subset(const std::vector<GlyphId>& glyphs) const {
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (!input) throw PdfError("Cannot subset the font " + name_ + ": out of memory");
  hb_set_t* keep = hb_subset_input_glyph_set(input);
  // Glyph 0 is what viewers show for a missing glyph, so it stays even when the caller does not
  // list it. Duplicates in the list do no harm in a set.
  hb_set_add(keep, 0);
  for (const GlyphId g : glyphs) hb_set_add(keep, g);
  hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  // Tables for shaping text; a PDF viewer draws glyphs by number and has no use for them.
  for (const hb_tag_t t : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'),
                           HB_TAG('G', 'D', 'E', 'F'), HB_TAG('k', 'e', 'r', 'n')})
    hb_set_add(drop, t);
  // Glyphs keep their numbers, so text already laid out stays right: glyph 500 is still 500 in the
  // cut font.
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
  hb_face_t* cut = hb_subset_or_fail(hb_->prepared, input);
  hb_subset_input_destroy(input);
  if (!cut) throw PdfError("Cannot subset the font " + name_);
  hb_blob_t* blob = hb_face_reference_blob(cut);
  unsigned len = 0;
  const char* data = hb_blob_get_data(blob, &len);
  // Copied before the blob that owns the bytes is released.
  std::string out(data ? data : "", data ? len : 0);
  hb_blob_destroy(blob);
  hb_face_destroy(cut);
  if (out.empty()) throw PdfError("Cannot subset the font " + name_);
  return out;
}

char32_t ComposeCharacters(char32_t base, char32_t mark) {
  hb_codepoint_t composed = 0;
  // Alpha U+03B1 with the acute U+0301 gives U+03AC. 0 means that Unicode has no single character
  // for the pair.
  return hb_unicode_compose(hb_unicode_funcs_get_default(), base, mark, &composed) ? composed : 0;
}

}  // namespace corvane
