// TJPFpdf: the document calls the check reports and ranking documents use. Layout in millimetres
// from the top-left corner of an A4 portrait page. Pages stream to a temporary file beside the
// target as they are finished (see pdf_objects.h).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_port.h"

namespace corvane {

// Every failure of the writer; the message begins "JPFPDF error: ".
class PdfError : public std::runtime_error {
 public:
  explicit PdfError(const std::string& what) : std::runtime_error("JPFPDF error: " + what) {}
};

enum class FontStyle { Regular, Bold };

class TJPFpdf {
 public:
  // Portrait, millimetres, A4: 210 x 297 mm, margins 10 mm left, top and right, automatic page
  // break 20 mm above the bottom edge, cell margin 1 mm.
  TJPFpdf();
  ~TJPFpdf();
  TJPFpdf(const TJPFpdf&) = delete;
  TJPFpdf& operator=(const TJPFpdf&) = delete;

  void AddPage();
  // Courier or Courier-Bold with the Windows-1253 encoding; a font equal to the current one is a
  // no-op.
  void SetFont(FontStyle style, double sizePt);
  void SetDrawColor(int r, int g, int b);
  void SetLineWidth(double mm);
  void SetFillColor(int r, int g, int b);
  // A PNG picture in the box; the current position does not move. Other extensions are refused.
  void Image(const std::string& file, double x, double y, double w, double h);
  // Flowing text (Windows-1253 bytes) from the current position, wrapping at the right margin.
  // The line height becomes the last line height.
  void Write(double lineHeight, std::string_view text);
  // Back to the left margin and down by h; h <= 0 moves down by the last line height.
  void Ln(double h = -1);
  // Multi-line cell: w 0 reaches the right margin. Ends a line at every LF, ignores CR, wraps at
  // blanks, justifies wrapped lines (align "J"), breaks pages with the same font. An empty text
  // still takes one line. Afterwards the position is at the left margin below the last line.
  void MultiCell(double w, double lineHeight, std::string_view text, std::string_view border = "0",
                 std::string_view align = "J", bool fill = false);
  // Finishes the document and puts it in place as `file`, replacing an older one atomically; then
  // the same for a streamed text twin. A twin's failure is thrown after the document is in place.
  void Output(const std::string& file);

  int PageCount() const;
  double GetX() const;
  double GetY() const;
  // The document's text in reading order, one entry per line as written (before wrapping): every
  // Write call and every line of every MultiCell text, in Windows-1253 bytes.
  const std::vector<std::string>& TextLines() const;
  // Whether TextLines takes in what is written from now on (it does until told otherwise): a
  // document that gets no text twin need not hold a second copy of its text.
  void KeepTextLines(bool keep);
  // Writes the text lines TextLines would take, as UTF-8 lines, to a temporary file beside
  // `twinPath` as they come (whether or not TextLines keeps them); Output puts it in place. Named
  // before any text is written. A document that fails or is dropped unsaved leaves no twin behind.
  void StreamTextTwin(const std::string& twinPath);
  bool StreamsTextTwin() const;
  // The file the document will be saved as, named before the first page: the pages are written
  // beside it as they are finished, and errors raised while it is built name it. A document
  // without one is spooled to the system's temporary folder and copied at Output.
  void NameTarget(const std::string& file);
  // Pages compressed and written on the calling thread rather than on a thread of the document's
  // own: for small documents written on several threads at once. Told before the first page.
  void WriteOnCallersThread();
  // The document and its twin are put in place without a flush to disk each: for the many
  // documents of a folder whose writer flushes the file system once, when all are written.
  void SkipSyncToDisk();
  // Tells `window` of the document (its target, so named first) and then, after every finished
  // page and before the file is closed, how many bytes of the text given so far are laid out,
  // each time letting it process pending events: a report of thousands of pages must not freeze
  // the window. `totalText`: about the bytes of text the document will be given.
  void ReportProgress(WindowPort& window, uint64_t totalText);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Where a document's text twin goes: same folder and base name, ".txt".
std::string TextTwinPath(const std::string& file);
// Writes the document and, when asked, a UTF-8 text twin beside it: the streamed one when the
// document has one, otherwise from TextLines.
void SaveDocument(TJPFpdf& doc, const std::string& file, bool textTwin);

}  // namespace corvane
