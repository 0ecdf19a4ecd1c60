// PdfLetter: a document whose UTF-8 text prints as written (Romanian, and the other European
// languages of the logs), in DejaVu Sans and Sans Mono embedded as subsets. A small flowing layout
// for a committee's letter: paragraphs of text runs wrapped by their measured widths, headings,
// tables whose rows break across pages under a repeated header row, pictures, and a footer with
// page numbers on every page. A4 portrait, millimetres from the top-left corner.
//
// Lifetime: like TJPFpdf, a letter streams its pages to a temporary file beside its target as they
// are finished; the fonts, cut to the glyphs the pages show, and the footers' page counts are
// written at Output. A letter dropped unsaved leaves no file behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/truetype_font.h"

namespace corvane {

struct TextStyle {
  FontFace face = FontFace::Sans;
  double sizePt = 10;
};

// A piece of a paragraph's text in one style; the text is read during the call only.
struct TextRun {
  std::string_view text;
  TextStyle style;
};

enum class TextAlign { Left, Center, Right };

struct BlockStyle {
  TextAlign align = TextAlign::Left;
  double indentMm = 0;    // from the left margin, every line
  double gapAfterMm = 2;  // below the block's last line
};

struct TableColumn {
  std::string header;
  double widthMm = 0;  // 0: an equal share of what the other columns leave
  TextAlign align = TextAlign::Left;
};

struct TableStyle {
  TextStyle header = {FontFace::SansBold, 9};
  TextStyle body = {FontFace::Sans, 9};
  double paddingMm = 1.2;
};

// Text that could not print as written: each such character printed as the font's replacement
// character (a question mark in a diamond), so that the page shows where.
struct TextLosses {
  uint64_t missingGlyphs = 0;  // characters none of the fonts draws
  uint64_t invalidBytes = 0;   // bytes that are not UTF-8
  bool operator==(const TextLosses&) const = default;
};

class PdfLetter {
 public:
  // Margins 20 mm left and right, 18 mm at the top; the text ends 22 mm above the bottom edge,
  // below which the footer stands.
  PdfLetter();
  ~PdfLetter();
  PdfLetter(const PdfLetter&) = delete;
  PdfLetter& operator=(const PdfLetter&) = delete;

  // As TJPFpdf's: the file the letter will be saved as, named before the first page; pages
  // compressed on the caller's thread; saved without a flush to disk of its own.
  void NameTarget(const std::string& file);
  void WriteOnCallersThread();
  void SkipSyncToDisk();

  // The footer of every page from the current one on: `left` at the left margin and `pageLabel` at
  // the right, its "{page}" and "{pages}" replaced by the page's number and the letter's count.
  void SetFooter(std::string left, std::string pageLabel);

  // A paragraph, wrapped at blanks to the text width (a word wider than a line is cut); an LF
  // ends a line, CR is ignored, other control characters print as blanks. Lines break to a new
  // page as they come.
  void Paragraph(const std::vector<TextRun>& runs, const BlockStyle& block = {});
  void Paragraph(std::string_view text, TextStyle style = {}, const BlockStyle& block = {});
  // A heading of level 1 (largest) to 3, kept on a page with room for three lines below it.
  void Heading(std::string_view text, int level);
  // Vertical space; none at the top of a page.
  void Space(double mm);
  void PageBreak();
  // A new page unless `mm` remain below the current position: keeps a block (an item and the line
  // it quotes) on one page. See HeightMm.
  void KeepSpace(double mm);
  // A thin line across the text width, `gapMm` above and below it.
  void HorizontalRule(double gapMm = 2);
  // A PNG picture at the current position, `widthMm` wide (0: its size at 96 dpi) and as high as
  // its proportions make it; moves the position below it.
  void Picture(const std::string& file, double widthMm, TextAlign align = TextAlign::Left);

  // A table: its columns (wider than the text width together, they are narrowed in proportion),
  // then rows of cells; each cell's text wraps within its column. A row that does not fit on the
  // page continues on the next, under the header row again. A row has at most as many cells as
  // there are columns (PdfError otherwise); missing ones are empty.
  void BeginTable(std::vector<TableColumn> columns, TableStyle style = {});
  void Row(const std::vector<std::string>& cells, bool bold = false);
  void EndTable();

  // Finishes the letter and puts it in place as `file`, replacing an older one atomically.
  void Output(const std::string& file);

  int PageCount() const;
  double GetY() const;
  double TextWidthMm() const;
  const TextLosses& Losses() const;
  // The width of a text in a style, in millimetres, as a line would print it (its widest line).
  static double MeasureMm(std::string_view text, TextStyle style);
  // The height a paragraph takes on a page, the gap after it included.
  double HeightMm(const std::vector<TextRun>& runs, const BlockStyle& block = {}) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane
