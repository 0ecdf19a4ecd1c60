// The letter's layout. Kept in millimetres from the top-left corner; only the content stream
// operators convert to points from the bottom-left.
#include "pdf/letter.h"

#include <algorithm>
#include <cmath>

#include "pdf/embedded_font.h"
#include "pdf/glyph_text.h"
#include "pdf/pdf.h"
#include "pdf/pdf_objects.h"
#include "pdf/picture_cache.h"

namespace corvane {

namespace {

// The page, in millimetres.
namespace a4 {
constexpr double kWidth = 210;
constexpr double kHeight = 297;
constexpr double kLeft = 20;
constexpr double kRight = 20;
constexpr double kTop = 18;
// Laid-out text runs from 18 mm to 275 mm down the page, 257 mm in all. The footer's baseline at
// 285 mm lies below that band, so body text and footer keep apart.
constexpr double kTextBottom = kHeight - 22;
constexpr double kFooterBaseline = kHeight - 12;
}  // namespace a4
constexpr double kFooterSizePt = 8;
constexpr double kPtPerMm = 72.0 / 25.4;
constexpr double kLineSpacing = 1.25;  // line height to font size
constexpr double kPictureDpi = 96;
// Heights are added up as doubles. Without this allowance, a line ending exactly at the text
// bottom could be sent to a new page by rounding alone.
constexpr double kFitSlack = 1e-6;
constexpr double kMinColumn = 10;  // a column with no width of its own, when the others take all
constexpr double kMaxLetterFontPt = 200;
// Indexed by the value of FontFace, like the font arrays in Impl, so the order and the count must
// follow that enum.
constexpr const char* kFontNames[kFontFaces] = {"T1", "T2", "T3", "T4"};
// Text grey for the footer, the table's header shading and its rules.
constexpr const char* kFooterGrey = "0.35 g\n";
constexpr const char* kHeaderShade = "0.9 g\n";
constexpr const char* kRuleGrey = "0.6 G\n";

// A 10 pt font gives 10 * 1.25 * 25.4 / 72 = 4.41 mm.
double LineHeightMm(double sizePt) {
  return sizePt * kLineSpacing * kMmPerPoint;
}

FontFace BoldOf(FontFace f) {
  return f == FontFace::Mono || f == FontFace::MonoBold ? FontFace::MonoBold : FontFace::SansBold;
}

// The face is later used as an index into arrays of kFontFaces entries, so a value cast from
// outside the enum has to stop here.
void CheckStyle(TextStyle style) {
  const int face = static_cast<int>(style.face);
  if (face < 0 || face >= kFontFaces) throw PdfError("Unknown font face");
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(style.sizePt > 0 && style.sizePt <= kMaxLetterFontPt))
    throw PdfError("Invalid font size: " + std::to_string(style.sizePt));
}

// Lengths a caller gives: anything else would put numbers no reader takes into the page.
void CheckLength(double mm, double below, const char* what) {
  // The upper bound is exclusive, and the negated test turns NaN away too.
  if (!(mm >= 0 && mm < below)) throw PdfError(std::string("Invalid ") + what);
}

// An indent below the 170 mm text width leaves Lines a width above zero to wrap into.
void CheckBlock(const BlockStyle& block) {
  CheckLength(block.indentMm, a4::kWidth - a4::kLeft - a4::kRight, "indent");
  CheckLength(block.gapAfterMm, a4::kHeight, "gap after a paragraph");
}

// The height of a line of glyphs [from, to) and where its baseline stands below its top: the
// largest of its styles decides; an empty line takes the style of the line end that ends it.
struct LineBox {
  double height = 0, baseline = 0;
};
// The span from ascender to descender is centred in the line height. With 1000 units per em,
// ascender 800 and descender -200, a 10 pt line is 4.41 mm high and its glyphs span 3.53 mm; half
// the difference is 0.44 mm, and the ascender's 2.82 mm puts the baseline 3.26 mm below the top.
// Height and baseline are each the largest met, possibly from different styles.
LineBox BoxOf(const GlyphText& t, size_t from, size_t to) {
  LineBox box;
  const auto take = [&](const TextStyle& s) {
    const FontMetrics& m = TrueTypeFont::Of(s.face).Metrics();
    const double h = LineHeightMm(s.sizePt);
    const double em = s.sizePt * kMmPerPoint / m.unitsPerEm;
    const double base = (h - (m.ascender - m.descender) * em) / 2 + m.ascender * em;
    box.height = std::max(box.height, h);
    box.baseline = std::max(box.baseline, base);
  };
  // Each style once: a line is mostly one style, and its metrics are looked up per style.
  int last = -1;
  for (size_t i = from; i < to; ++i) {
    const int s = t.glyphs[i].style;
    if (s == last) continue;
    take(t.styles[static_cast<size_t>(s)]);
    last = s;
  }
  // WrapGlyphs also returns an empty span for a line of nothing but blanks, which then takes its
  // first blank's style. After the last glyph there is nothing to look at, so the last style added
  // decides.
  if (from == to) {
    if (from < t.glyphs.size())
      take(t.styles[t.glyphs[from].style]);
    else if (!t.styles.empty())
      take(t.styles.back());
  }
  return box;
}

std::string ReplaceAll(std::string s, std::string_view from, const std::string& to) {
  // The search goes on after the inserted text, so a replacement that contains `from` is not
  // replaced again. `from` must not be empty, as it would be found at each position without end.
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
  return s;
}

// The font and size a content stream has been told, so that a line repeats neither.
struct TextState {
  // No face has the value -1, so the first run shown always sets its font.
  int face = -1;
  double sizePt = 0;
};

}  // namespace

// Layout state behind PdfLetter. Content goes straight into the current page at y, and a finished
// page is not touched again. What is known only at the end, the page labels and the cut-down
// fonts, gets object numbers early and its content in Output.
struct PdfLetter::Impl {
  PdfFileWriter file;
  std::string target;
  int pages = 0;
  // Top of the next thing to be laid out, in millimetres down the page.
  double y = a4::kTop;
  // While this is set, the checks for room start no further page, so something taller than a page
  // is still placed instead of being pushed on again and again.
  bool atTop = true;  // nothing laid out on the page yet
  TextLosses losses;

  std::unique_ptr<EmbeddedFont> fonts[kFontFaces];
  // Meaningful only where fonts[f] exists; UseFace sets both together.
  int fontNumber[kFontFaces] = {0, 0, 0, 0};
  bool fontOnPage[kFontFaces] = {false, false, false, false};
  // Must match what the page's content stream has in force. It is cleared for a new page and after
  // a Q that undoes a font change; otherwise Show would leave out a Tf that is needed.
  TextState pageText;

  std::string footerLeft, footerLabel;
  struct Footer {
    int form;
    std::string label;  // as set when the page was finished
  };
  std::vector<Footer> footers;

  // The spans are indexes into this cell's own glyphs, so text and lines belong together and the
  // text must not change after wrapping.
  struct Cell {
    GlyphText text;
    std::vector<LineSpan> lines;
  };
  bool inTable = false;
  std::vector<TableColumn> columns;
  // One for each column, in millimetres, with the padding on both sides included.
  std::vector<double> widths;
  TableStyle tableStyle;
  std::vector<Cell> header;
  // Cleared by NewPage, which is what makes TableRow repeat the header on the next page.
  bool headerOnPage = false;
  // Counts rows whose last line is on this page; a row that is split and still going on is not
  // counted.
  int rowsOnPage = 0;

  std::vector<GlyphId> ids;  // scratch

  std::string& Out() { return file.Content(); }

  // The font's resource name; the page lists it among its resources.
  const char* UseFace(int f, bool onPage) {
    // The object number is reserved at the first use because pages must name the font long before
    // its glyph set is complete. Output writes an object for each number reserved here.
    if (!fonts[f]) {
      fonts[f] = std::make_unique<EmbeddedFont>(TrueTypeFont::Of(static_cast<FontFace>(f)));
      fontNumber[f] = file.ReserveObject();
    }
    if (onPage && !fontOnPage[f]) {
      file.UseFontResource(kFontNames[f], fontNumber[f]);
      fontOnPage[f] = true;
    }
    return kFontNames[f];
  }

  // Shows glyphs [from, to) from x along the baseline (millimetres), in runs of one style. A page's
  // content names its fonts among the page's resources; a form's caller names them in its own.
  double Show(std::string& out, TextState& state, const GlyphText& t, size_t from, size_t to,
              double x, double baseline, bool onPage) {
    out += "BT\n";
    // Each pass takes the glyphs from i to j that share a style. Noting them in the EmbeddedFont
    // is what keeps them when the font is cut down, so text must not reach a page by another way.
    for (size_t i = from; i < to;) {
      const uint8_t s = t.glyphs[i].style;
      size_t j = i;
      double w = 0;
      ids.clear();
      const int f = static_cast<int>(t.styles[s].face);
      const char* name = UseFace(f, onPage);
      for (; j < to && t.glyphs[j].style == s; ++j) {
        const Glyph& g = t.glyphs[j];
        if (g.kind == Glyph::LineEnd) continue;
        ids.push_back(g.id);
        fonts[f]->Note(g.id, g.c);
        w += g.widthMm;
      }
      if (!ids.empty()) {
        // The font and size outlast ET in a content stream, so the state is carried from one call
        // to the next and Tf is written only on a change.
        if (state.face != f || state.sizePt != t.styles[s].sizePt) {
          out += '/';
          out += name;
          out += ' ';
          AppendPdfNumber(out, t.styles[s].sizePt);
          out += " Tf\n";
          state = {f, t.styles[s].sizePt};
        }
        // Each run is placed absolutely, from the widths measured here, so it doesn't depend on
        // where the reader ended the run before. PDF counts upwards: x 20 and baseline 285 become
        // 56.69 and (297 - 285) * 72 / 25.4 = 34.02 points.
        out += "1 0 0 1 ";
        AppendPdfNumber(out, x * kPtPerMm);
        out += ' ';
        AppendPdfNumber(out, (a4::kHeight - baseline) * kPtPerMm);
        out += " Tm\n";
        AppendGlyphString(out, ids, 0, ids.size());
        out += " Tj\n";
      }
      x += w;
      i = j;
    }
    out += "ET\n";
    return x;
  }

  // `top` is the upper edge, while the re operator wants the lower left corner, hence the height
  // taken off as well. It fills with the colour in force, which the caller sets and restores.
  void Rect(double x, double top, double w, double h) {
    std::string& out = Out();
    AppendPdfNumber(out, x * kPtPerMm);
    out += ' ';
    AppendPdfNumber(out, (a4::kHeight - top - h) * kPtPerMm);
    out += ' ';
    AppendPdfNumber(out, w * kPtPerMm);
    out += ' ';
    AppendPdfNumber(out, h * kPtPerMm);
    out += " re f\n";
  }

  // The q and Q keep the grey and the line width from later drawing. No font is set between them,
  // so pageText still holds afterwards.
  void Rule(double x1, double x2, double at, double widthPt) {
    std::string& out = Out();
    out += "q\n";
    out += kRuleGrey;
    AppendPdfNumber(out, widthPt);
    out += " w\n";
    AppendPdfNumber(out, x1 * kPtPerMm);
    out += ' ';
    AppendPdfNumber(out, (a4::kHeight - at) * kPtPerMm);
    out += " m\n";
    AppendPdfNumber(out, x2 * kPtPerMm);
    out += ' ';
    AppendPdfNumber(out, (a4::kHeight - at) * kPtPerMm);
    out += " l S\nQ\n";
  }

  // The footer's left text on the page itself; its page label in a form written at the end, when
  // the page count is known.
  void FinishPage() {
    const double textRight = a4::kWidth - a4::kRight;
    if (!footerLeft.empty()) {
      GlyphText t;
      // The text is set again on each page, so its losses are counted on the first page only.
      AppendGlyphs(t, footerLeft, {FontFace::Sans, kFooterSizePt}, pages == 1 ? &losses : nullptr);
      // The left text may take 70 % of the 170 mm, which is 119 mm. Only the first wrapped line is
      // shown, which leaves the right side to the page label.
      const std::vector<LineSpan> lines = WrapGlyphs(t.glyphs, (textRight - a4::kLeft) * 0.7);
      Out() += "q\n";
      Out() += kFooterGrey;
      Show(Out(), pageText, t, lines[0].from, lines[0].to, a4::kLeft, a4::kFooterBaseline, true);
      Out() += "Q\n";
      pageText = {};  // Q took the font back
    }
    if (!footerLabel.empty()) {
      const int form = file.ReserveObject();
      file.UseFormResource("Pg", form);
      Out() += "/Pg Do\n";
      footers.push_back({form, footerLabel});
    }
    file.EndPage();
  }

  // The file is opened with the first page, so the target must be named before anything is laid
  // out. The old page has to be finished first, while its footer can still be added. A new content
  // stream knows no font and lists no resources, so everything kept per page starts over.
  void NewPage() {
    if (file.InPage()) FinishPage();
    if (!file.IsOpen()) file.Open(target);
    file.BeginPage();
    ++pages;
    y = a4::kTop;
    atTop = true;
    pageText = {};
    std::fill(std::begin(fontOnPage), std::end(fontOnPage), false);
    headerOnPage = false;
    rowsOnPage = 0;
  }

  void EnsurePage() {
    if (!file.InPage()) NewPage();
  }

  void WriteFooter(const Footer& footer, int page) {
    GlyphText t;
    // The closing brace keeps "{page}" from matching inside "{pages}": on page 2 of 5,
    // "{page}/{pages}" becomes "2/5".
    const std::string label = ReplaceAll(ReplaceAll(footer.label, "{page}", std::to_string(page)),
                                         "{pages}", std::to_string(pages));
    AppendGlyphs(t, label, {FontFace::Sans, kFooterSizePt}, page == 1 ? &losses : nullptr);
    const std::vector<LineSpan> lines = WrapGlyphs(t.glyphs, a4::kWidth - a4::kLeft - a4::kRight);
    std::string content = kFooterGrey;
    TextState state;
    // The form's box is the whole page, so page coordinates hold inside it, and the label ends at
    // the right margin. Show has to come before the dictionary below, because its UseFace may be
    // what gives the Sans font its number.
    Show(content, state, t, lines[0].from, lines[0].to, a4::kWidth - a4::kRight - lines[0].widthMm,
         a4::kFooterBaseline, false);
    const int sans = static_cast<int>(FontFace::Sans);
    std::string dict = "/Type /XObject /Subtype /Form /BBox [ 0 0 ";
    AppendPdfNumber(dict, a4::kWidth * kPtPerMm);
    dict += ' ';
    AppendPdfNumber(dict, a4::kHeight * kPtPerMm);
    dict += " ] /Resources << /Font << /" + std::string(kFontNames[sans]) + ' ' +
            std::to_string(fontNumber[sans]) + " 0 R >> >>";
    file.AddStream(footer.form, std::move(dict), std::move(content));
  }

  void Lines(const GlyphText& t, const BlockStyle& block) {
    const double width = a4::kWidth - a4::kLeft - a4::kRight - block.indentMm;
    for (const LineSpan& line : WrapGlyphs(t.glyphs, width)) {
      const LineBox box = BoxOf(t, line.from, line.to);
      EnsurePage();
      if (!atTop && y + box.height > a4::kTextBottom + kFitSlack) NewPage();
      double x = a4::kLeft + block.indentMm;
      // The line is moved by the width it leaves free: a 50 mm line in 170 mm starts at 140 mm
      // when set right and at 80 mm when centred.
      if (block.align == TextAlign::Right) x += width - line.widthMm;
      if (block.align == TextAlign::Center) x += (width - line.widthMm) / 2;
      Show(Out(), pageText, t, line.from, line.to, x, y + box.baseline, true);
      y += box.height;
      atTop = false;
    }
    // The gap may take y past the text bottom. The next line then starts a page, where y is reset,
    // so no gap is carried over.
    y += block.gapAfterMm;
  }

  Cell MakeCell(std::string_view text, TextStyle style, double width) {
    Cell c;
    AppendGlyphs(c.text, text, style, &losses);
    c.lines = WrapGlyphs(c.text.glyphs, width);
    return c;
  }

  // Lines [from, to) of a row's cells, one band of the table; a header band is shaded.
  void Band(const std::vector<Cell>& cells, size_t from, size_t to, double lineHeight,
            bool isHeader) {
    const double pad = tableStyle.paddingMm;
    const double h = static_cast<double>(to - from) * lineHeight + 2 * pad;
    double total = 0;
    for (const double w : widths) total += w;
    // Later marks cover earlier ones, so the shading goes down before the text. The Q brings back
    // the fill colour for the glyphs.
    if (isHeader) {
      Out() += "q\n";
      Out() += kHeaderShade;
      Rect(a4::kLeft, y, total, h);
      Out() += "Q\n";
    }
    double x = a4::kLeft;
    for (size_t c = 0; c < cells.size(); ++c) {
      const Cell& cell = cells[c];
      const double inner = widths[c] - 2 * pad;
      // A cell with fewer lines than the row leaves the rest of its band blank. Counting from
      // `from` lets the continued part of a split row begin at the top of its band.
      for (size_t k = from; k < to && k < cell.lines.size(); ++k) {
        const LineSpan& line = cell.lines[k];
        const LineBox box = BoxOf(cell.text, line.from, line.to);
        double dx = pad;
        if (columns[c].align == TextAlign::Right) dx += inner - line.widthMm;
        if (columns[c].align == TextAlign::Center) dx += (inner - line.widthMm) / 2;
        const double top = y + pad + static_cast<double>(k - from) * lineHeight;
        Show(Out(), pageText, cell.text, line.from, line.to, x + dx, top + box.baseline, true);
      }
      x += widths[c];
    }
    y += h;
    Rule(a4::kLeft, a4::kLeft + total, y, isHeader ? 0.8 : 0.3);
    atTop = false;
  }

  static size_t LineCount(const std::vector<Cell>& cells) {
    size_t n = 1;
    for (const Cell& c : cells) n = std::max(n, c.lines.size());
    return n;
  }

  double BandHeight(size_t lines, double lineHeight) const {
    return static_cast<double>(lines) * lineHeight + 2 * tableStyle.paddingMm;
  }

  // Lines of a row that fit below y on this page.
  size_t RoomFor(double lineHeight) const {
    // With y at 250, 1 mm padding and 4.41 mm lines, 23 mm remain and 5 lines fit. The comparison
    // also catches a negative room, which must not be cast to an unsigned count.
    const double room = a4::kTextBottom - y - 2 * tableStyle.paddingMm + kFitSlack;
    return room < lineHeight ? 0 : static_cast<size_t>(std::floor(room / lineHeight));
  }

  // Places the row in as many bands as it needs, with `done` lines already out. With 1 mm padding,
  // 10 pt text and a header of one line, a page takes 56 lines below the header: a row of 60 lines
  // started on a fresh page puts 56 there, and the last 4 go under a repeated header on the next.
  void TableRow(const std::vector<Cell>& cells, double lineHeight) {
    const double headerLine = LineHeightMm(tableStyle.header.sizePt);
    const double headerHeight = BandHeight(LineCount(header), headerLine);
    const size_t total = LineCount(cells);
    const double fresh = a4::kTextBottom - a4::kTop - headerHeight;
    size_t done = 0;
    bool broke = false;
    while (done < total) {
      EnsurePage();
      // Worked out anew in each pass, so the rest of a split row is kept whole once it is short
      // enough.
      const size_t left = total - done;
      // A row that would fit whole on a page goes there whole; a taller one is split.
      const bool fitsAPage = BandHeight(left, lineHeight) <= fresh + kFitSlack;
      if (!headerOnPage) {
        // A header row never stands alone at the foot of a page.
        const double need = headerHeight + BandHeight(fitsAPage ? left : 1, lineHeight);
        if (!atTop && y + need > a4::kTextBottom + kFitSlack) NewPage();
        Band(header, 0, LineCount(header), headerLine, true);
        headerOnPage = true;
      }
      size_t room = RoomFor(lineHeight);
      // A line too tall for any page still goes somewhere.
      if (room == 0 && broke) room = 1;
      if (left <= room) {
        Band(cells, done, total, lineHeight, false);
        ++rowsOnPage;
        return;
      }
      // Lines are split off here when the rest is too tall for a page or no row has been finished
      // below this header. Otherwise nothing is drawn and the rest moves to the next page
      // together.
      if (room > 0 && !(fitsAPage && rowsOnPage > 0)) {
        Band(cells, done, done + room, lineHeight, false);
        done += room;
      }
      NewPage();
      broke = true;
    }
  }
};

PdfLetter::PdfLetter() : impl_(std::make_unique<Impl>()) {}

PdfLetter::~PdfLetter() = default;

// Read only when NewPage opens the file, so a name given after the first page has begun has no
// effect.
void PdfLetter::NameTarget(const std::string& file) {
  impl_->target = file;
}

void PdfLetter::WriteOnCallersThread() {
  if (impl_->file.IsOpen()) throw PdfError("The document's first page is already written");
  impl_->file.WriteOnCallersThread();
}

void PdfLetter::SkipSyncToDisk() {
  impl_->file.SkipSync();
}

// Read when a page is finished, so a change also applies to the page in progress. An empty text
// leaves its part of the footer out.
void PdfLetter::SetFooter(std::string left, std::string pageLabel) {
  impl_->footerLeft = std::move(left);
  impl_->footerLabel = std::move(pageLabel);
}

void PdfLetter::Paragraph(const std::vector<TextRun>& runs, const BlockStyle& block) {
  Impl& d = *impl_;
  CheckBlock(block);
  GlyphText t;
  for (const TextRun& run : runs) {
    CheckStyle(run.style);
    AppendGlyphs(t, run.text, run.style, &d.losses);
  }
  // Without runs there is no style to give the empty line a height. Appending no text adds just
  // the default style.
  if (t.styles.empty()) AppendGlyphs(t, {}, TextStyle{}, nullptr);
  d.Lines(t, block);
}

void PdfLetter::Paragraph(std::string_view text, TextStyle style, const BlockStyle& block) {
  Paragraph(std::vector<TextRun>{{text, style}}, block);
}

void PdfLetter::Heading(std::string_view text, int level) {
  Impl& d = *impl_;
  struct Look {
    double sizePt, before, after;
  };
  // By level, with other levels clamped: 0 looks like 1, and 7 like 3.
  constexpr Look kLooks[] = {{15, 5, 2.5}, {12.5, 4, 1.5}, {10.5, 3, 1}};
  const Look& look = kLooks[std::clamp(level, 1, 3) - 1];
  GlyphText t;
  AppendGlyphs(t, text, {FontFace::SansBold, look.sizePt}, &d.losses);
  d.EnsurePage();
  if (!d.atTop) d.y += look.before;
  // Wrapped at the same width as Lines uses below, so the height agrees. A one-line level 1
  // heading needs 6.61 + 3 * 4.41 = 19.84 mm, and so starts a new page when y is beyond about
  // 255.16. The space before it is then dropped, as y starts over.
  double height = 0;
  for (const LineSpan& line : WrapGlyphs(t.glyphs, TextWidthMm()))
    height += BoxOf(t, line.from, line.to).height;
  // Kept with three lines of text below it.
  if (!d.atTop && d.y + height + 3 * LineHeightMm(10) > a4::kTextBottom + kFitSlack) d.NewPage();
  d.Lines(t, {TextAlign::Left, 0, look.after});
}

void PdfLetter::Space(double mm) {
  Impl& d = *impl_;
  d.EnsurePage();
  // Space at the top of a page is dropped. No room is checked here; whatever is laid out next does
  // that.
  if (!d.atTop && mm > 0) d.y += mm;
}

// Breaks even when the page is still empty, so two calls in a row leave a blank page with its
// footer. Before any page exists, it just begins the first.
void PdfLetter::PageBreak() {
  impl_->NewPage();
}

void PdfLetter::KeepSpace(double mm) {
  Impl& d = *impl_;
  d.EnsurePage();
  // Only moves to a new page and takes up no space itself. At the top of a page it does nothing,
  // however much is asked for.
  if (!d.atTop && d.y + mm > a4::kTextBottom + kFitSlack) d.NewPage();
}

void PdfLetter::HorizontalRule(double gapMm) {
  Impl& d = *impl_;
  CheckLength(gapMm, a4::kHeight, "gap around a rule");
  d.EnsurePage();
  // The gap above is dropped at the top of a page, and also when the rule moves to a new one; the
  // gap below is always added.
  if (!d.atTop) d.y += gapMm;
  if (d.y > a4::kTextBottom) d.NewPage();
  d.Rule(a4::kLeft, a4::kWidth - a4::kRight, d.y, 0.5);
  d.y += gapMm;
  d.atTop = false;
}

// Follows the same steps as Paragraph and Lines without drawing. No losses are counted, since the
// same text would be counted again when it is laid out.
double PdfLetter::HeightMm(const std::vector<TextRun>& runs, const BlockStyle& block) const {
  CheckBlock(block);
  GlyphText t;
  for (const TextRun& run : runs) {
    CheckStyle(run.style);
    AppendGlyphs(t, run.text, run.style, nullptr);
  }
  if (t.styles.empty()) AppendGlyphs(t, {}, TextStyle{}, nullptr);
  double h = block.gapAfterMm;
  for (const LineSpan& line : WrapGlyphs(t.glyphs, TextWidthMm() - block.indentMm))
    h += BoxOf(t, line.from, line.to).height;
  return h;
}

void PdfLetter::Picture(const std::string& file, double widthMm, TextAlign align) {
  Impl& d = *impl_;
  d.EnsurePage();
  uint32_t pw = 0, ph = 0;
  // A file already added is found by its name, and its image is used again instead of being stored
  // twice.
  if (!d.file.FindImage(file, &pw, &ph)) {
    const PdfFileWriter::Picture pic = CachedPicture(file);
    pw = pic.width;
    ph = pic.height;
    d.file.AddImage(file, pic);
  }
  // Without this, the height below would be divided by zero for a picture with no width.
  if (pw == 0 || ph == 0) return;
  // At 96 dpi, 480 pixels are 127 mm wide. A picture of 960 by 480 pixels would be 254 mm wide, so
  // it is cut to 170 mm and its height follows at 85 mm.
  double w = widthMm > 0 ? widthMm : pw * 25.4 / kPictureDpi;
  w = std::min(w, TextWidthMm());
  const double h = w * ph / pw;
  if (!d.atTop && d.y + h > a4::kTextBottom + kFitSlack) d.NewPage();
  double x = a4::kLeft;
  if (align == TextAlign::Right) x += TextWidthMm() - w;
  if (align == TextAlign::Center) x += (TextWidthMm() - w) / 2;
  // Has to come after the possible page break, so that the page that draws the image is the one
  // that lists it.
  const std::string name = d.file.UseImage(file);
  std::string& out = d.Out();
  out += "q\n";
  // PDF draws an image in a unit square; the matrix stretches it to w by h and puts its lower left
  // corner in place.
  AppendPdfNumber(out, w * kPtPerMm);
  out += " 0 0 ";
  AppendPdfNumber(out, h * kPtPerMm);
  out += ' ';
  AppendPdfNumber(out, x * kPtPerMm);
  out += ' ';
  AppendPdfNumber(out, (a4::kHeight - d.y - h) * kPtPerMm);
  out += " cm\n/" + name + " Do\nQ\n";
  d.y += h;
  d.atTop = false;
}

void PdfLetter::BeginTable(std::vector<TableColumn> columns, TableStyle style) {
  Impl& d = *impl_;
  if (d.inTable) throw PdfError("A table is already open");
  if (columns.empty()) throw PdfError("A table needs a column");
  CheckStyle(style.header);
  CheckStyle(style.body);
  if (!(style.paddingMm >= 0 && style.paddingMm < 20)) throw PdfError("Invalid cell padding");
  double fixed = 0;
  size_t shares = 0;
  for (const TableColumn& c : columns) {
    if (c.widthMm > 0)
      fixed += c.widthMm;
    else
      ++shares;
  }
  const double textWidth = TextWidthMm();
  // Columns without a width share what is left: 30, 0 and 0 become 30, 70 and 70 mm. With 165 and
  // 0 the second gets the minimum of 10, and the total of 175 is then scaled back to 170, which
  // makes it 9.71.
  const double share =
      shares == 0 ? 0 : std::max(kMinColumn, (textWidth - fixed) / static_cast<double>(shares));
  d.widths.clear();
  for (const TableColumn& c : columns) d.widths.push_back(c.widthMm > 0 ? c.widthMm : share);
  double total = 0;
  for (const double w : d.widths) total += w;
  if (total > textWidth)
    for (double& w : d.widths) w *= textWidth / total;
  d.columns = std::move(columns);
  d.tableStyle = style;
  // The header is wrapped once and drawn again on each page that needs it, so its losses count
  // once. It waits for the first row, so a table without rows prints no header.
  d.header.clear();
  for (size_t c = 0; c < d.columns.size(); ++c)
    d.header.push_back(
        d.MakeCell(d.columns[c].header, style.header, d.widths[c] - 2 * style.paddingMm));
  d.inTable = true;
  d.headerOnPage = false;
  d.rowsOnPage = 0;
}

void PdfLetter::Row(const std::vector<std::string>& cells, bool bold) {
  Impl& d = *impl_;
  if (!d.inTable) throw PdfError("A row outside a table");
  if (cells.size() > d.columns.size()) throw PdfError("A table row has more cells than columns");
  TextStyle style = d.tableStyle.body;
  if (bold) style.face = BoldOf(style.face);
  std::vector<Impl::Cell> row;
  row.reserve(d.columns.size());
  // Cells left out at the end of the row are made blank, so there is one for each column, as Band
  // expects. Bold changes only the face, not the line height.
  for (size_t c = 0; c < d.columns.size(); ++c)
    row.push_back(d.MakeCell(c < cells.size() ? std::string_view(cells[c]) : std::string_view(),
                             style, d.widths[c] - 2 * d.tableStyle.paddingMm));
  d.TableRow(row, LineHeightMm(style.sizePt));
}

void PdfLetter::EndTable() {
  Impl& d = *impl_;
  if (!d.inTable) return;
  d.inTable = false;
  d.y += 2;
}

void PdfLetter::Output(const std::string& file) {
  Impl& d = *impl_;
  d.EnsurePage();
  // Ends the last page, after which the page count is final and the labels can be written.
  d.FinishPage();
  for (size_t i = 0; i < d.footers.size(); ++i)
    d.WriteFooter(d.footers[i], static_cast<int>(i) + 1);
  // Must follow the footers: their labels note glyphs too, and those would be missing from a font
  // written earlier.
  for (int f = 0; f < kFontFaces; ++f) {
    if (!d.fonts[f]) continue;
    // Every number handed out is written; a font reserved and never shown is an empty object.
    if (d.fonts[f]->Used())
      d.fonts[f]->WriteObjects(d.file, d.fontNumber[f]);
    else
      d.file.AddObject(d.fontNumber[f], "null");
  }
  d.file.Finish(file);
}

int PdfLetter::PageCount() const {
  return impl_->pages;
}

double PdfLetter::GetY() const {
  return impl_->y;
}

double PdfLetter::TextWidthMm() const {
  return a4::kWidth - a4::kLeft - a4::kRight;
}

const TextLosses& PdfLetter::Losses() const {
  return impl_->losses;
}

double PdfLetter::MeasureMm(std::string_view text, TextStyle style) {
  CheckStyle(style);
  GlyphText t;
  AppendGlyphs(t, text, style, nullptr);
  double widest = 0;
  // The width is so large that only line ends in the text break it. Blanks at the end of a line
  // are not counted.
  for (const LineSpan& line : WrapGlyphs(t.glyphs, 1e9)) widest = std::max(widest, line.widthMm);
  return widest;
}

}  // namespace corvane
