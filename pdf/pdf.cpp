// The document's layout. Kept in millimetres from the top-left corner, as the callers think; only
// the content stream operators convert to points from the bottom-left.
#include "pdf/pdf.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "pdf/pdf_objects.h"
#include "pdf/picture_cache.h"
#include "platform/cp1253.h"
#include "platform/fs.h"
#include "platform/output_file.h"
#include "platform/temp_files.h"

namespace corvane {

namespace {

constexpr double kPageWidth = 210;
constexpr double kPageHeight = 297;
constexpr double kLeftMargin = 10;
constexpr double kTopMargin = 10;
constexpr double kRightMargin = 10;
constexpr double kBottomMargin = 20;
constexpr double kPageBreakAt = kPageHeight - kBottomMargin;
constexpr double kCellMargin = 1;
constexpr double kPointsPerMm = 72.0 / 25.4;
// Courier advances every glyph by 600/1000 em.
constexpr double kCourierAdvance = 0.6;
// Sums of decimal millimetres drift; a line that fits exactly must still fit.
constexpr double kSlack = 1e-6;
// Wider word spacing (points) is left out: such a gap would break up the page.
constexpr double kMaxWordSpace = 300;
constexpr double kMaxFontSize = 600;
// A picture drawn with neither width nor height gets its pixel size at this resolution.
constexpr double kDefaultDpi = 96;

enum class Align { Left, Right, Center, Justify };

Align ParseAlign(std::string_view a) {
  if (a == "R" || a == "r") return Align::Right;
  if (a == "C" || a == "c") return Align::Center;
  if (a == "J" || a == "j") return Align::Justify;
  return Align::Left;
}

// The extension of the file name itself (not of a folder), as written, without the dot.
std::string ExtensionOf(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = file.find_last_of('.');
  if (dot == std::string::npos || dot < nameStart) return std::string();
  return file.substr(dot + 1);
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

size_t CountBlanks(std::string_view s) {
  return static_cast<size_t>(std::count(s.begin(), s.end(), ' '));
}

// Splits one text line (no LF) into printed lines of at most `firstMax` bytes for the first and
// `fullMax` for the rest, breaking at blanks; a word longer than a line is cut. The blanks at a
// break are dropped. onLine(piece, isLast); an empty piece with isLast false means "nothing fits
// on the first line, start below" (only when allowSkipFirst).
template <typename OnLine>
void WrapLine(std::string_view s, long firstMax, long fullMax, bool allowSkipFirst, OnLine onLine) {
  fullMax = std::max(fullMax, 1L);
  size_t j = 0;
  bool first = true;
  for (;;) {
    const long limit = first ? firstMax : fullMax;
    const size_t n = static_cast<size_t>(std::max(limit, 0L));
    if (s.size() - j <= n) {
      onLine(s.substr(j), true);
      return;
    }
    // The last blank within reach that ends a word: the line keeps no trailing blanks.
    size_t p = std::string_view::npos;
    for (size_t q = j + n; q > j; --q)
      if (s[q] == ' ' && s[q - 1] != ' ') {
        p = q;
        break;
      }
    if (p == std::string_view::npos) {
      if (first && allowSkipFirst) {
        onLine(std::string_view(), false);
        first = false;
        // The blanks that separated this text from what stands before it are not carried down.
        while (j < s.size() && s[j] == ' ') ++j;
        continue;
      }
      const size_t cut = std::max<size_t>(n, 1);
      const bool last = j + cut >= s.size();
      onLine(s.substr(j, cut), last);
      if (last) return;
      j += cut;
    } else {
      size_t next = p;
      while (next < s.size() && s[next] == ' ') ++next;
      const bool last = next == s.size();
      onLine(s.substr(j, p - j), last);
      if (last) return;
      j = next;
    }
    first = false;
  }
}

// The text twin, written as the text comes: a check report's text can run to hundreds of
// megabytes, and a copy kept until the end would double the program's peak memory. Its errors wait
// for Publish, so that the document itself is still saved first, as a twin written at the end
// would have it.
class TwinFile {
 public:
  TwinFile() = default;
  ~TwinFile() { Discard(); }
  TwinFile(const TwinFile&) = delete;
  TwinFile& operator=(const TwinFile&) = delete;

  bool Active() const { return !path_.empty(); }

  void Open(const std::string& path) {
    path_ = path;
    if (Status created = file_.CreateBeside(path); !created) Break(created);
  }
  void SkipSync() { file_.SkipSync(); }

  // One text line in Windows-1253 bytes.
  void Add(std::string_view line) {
    if (!file_.IsOpen()) return;
    buf_ += Cp1253ToUtf8(line);
    buf_ += '\n';
    if (buf_.size() >= kFlushAt) Flush();
  }

  // Puts the twin in place as its file, replacing an older one atomically; throws PdfError, the
  // temporary file gone, when the twin could not be written.
  void Publish() {
    if (file_.IsOpen()) Flush();
    if (file_.IsOpen()) {
      if (Status placed = file_.PutInPlace(path_); !placed) Break(placed);
    }
    if (!broken_.empty()) throw PdfError(broken_);
  }

  void Discard() noexcept {
    file_.Discard();
    std::string().swap(buf_);
  }

 private:
  static constexpr size_t kFlushAt = 1 << 20;

  void Flush() {
    if (Status written = file_.Write(buf_); !written) return Break(written);
    buf_.clear();
  }

  // The first failure is the one reported; nothing more is written.
  void Break(const Status& failure) {
    if (broken_.empty()) broken_ = failure.Why();
    Discard();
  }

  std::string path_;
  OutputFile file_;
  std::string buf_;
  std::string broken_;
};

}  // namespace

struct TJPFpdf::Impl {
  PdfFileWriter file;
  int pages = 0;

  double x = kLeftMargin;
  double y = kTopMargin;
  double lastH = 0;

  bool fontChosen = false;
  FontStyle style = FontStyle::Regular;
  double sizePt = 0;

  // What the current page's content stream has been told; a new page starts from the defaults.
  bool inText = false;
  bool pageHasFont = false;
  FontStyle pageStyle = FontStyle::Regular;
  double pageSizePt = 0;
  double pageWordSpace = 0;

  // Kept for the callers' sake: the reports draw no lines or filled areas, and a fill colour
  // given to the page would also colour the text.
  int drawColor[3] = {0, 0, 0};
  int fillColor[3] = {0, 0, 0};
  double lineWidth = 0.2;

  bool keepLines = true;
  bool tookText = false;
  TwinFile twin;
  std::string target;  // the file the document is meant for, named in build errors
  WindowPort* window = nullptr;
  uint64_t given = 0;  // bytes of the text given to Write and MultiCell that are laid out
  std::vector<std::string> lines;
  std::string scratch, lineBuf;

  // The start of the text line last placed in the current text object (points from the
  // bottom-left corner) and the text leading the page has been given.
  bool haveLine = false;
  double lineX = 0, lineY = 0;
  double pageLeading = 0;

  // A text line as written, before wrapping.
  void TakeLine(std::string_view line) {
    tookText = true;
    if (keepLines) lines.emplace_back(line);
    twin.Add(line);
  }

  std::string& Out() { return file.Content(); }
  void Op(double v, const char* op) {
    std::string& out = Out();
    AppendPdfNumber(out, v);
    out += op;
  }

  double FontSizeMm() const { return sizePt / kPointsPerMm; }
  double CharWidth() const { return kCourierAdvance * FontSizeMm(); }
  // Whole characters that fit in a width, cell margins already taken off.
  long CharsIn(double widthMm) const {
    return static_cast<long>(std::floor(widthMm / CharWidth() + kSlack));
  }

  void RequireFont() const {
    if (!fontChosen) throw PdfError("No font has been set");
  }

  void EndText() {
    if (!inText) return;
    Out() += "ET\n";
    inText = false;
    haveLine = false;
  }

  // A page is done: the window may breathe.
  void Breathe() {
    if (!window) return;
    window->DocumentProgress(given);
    window->ProcessPendingEvents();
  }

  void NewPage() {
    if (file.InPage()) {
      EndText();
      file.EndPage();
      PausePoint("page written");
      Breathe();
    }
    if (!file.IsOpen()) file.Open(target);
    file.BeginPage();
    ++pages;
    inText = false;
    haveLine = false;
    pageHasFont = false;
    pageSizePt = 0;
    pageWordSpace = 0;
    pageLeading = 0;
    x = kLeftMargin;
    y = kTopMargin;
  }

  void EnsurePage() {
    if (!file.InPage()) NewPage();
  }

  void EnsureTextState(double wordSpacePt) {
    if (!inText) {
      Out() += "BT\n";
      inText = true;
    }
    if (!pageHasFont || style != pageStyle || sizePt != pageSizePt) {
      const char* name = file.UseFont(style == FontStyle::Bold);
      std::string& out = Out();
      out += '/';
      out += name;
      out += ' ';
      Op(sizePt, " Tf\n");
      pageHasFont = true;
      pageStyle = style;
      pageSizePt = sizePt;
    }
    if (wordSpacePt != pageWordSpace) {
      Op(wordSpacePt, " Tw\n");
      pageWordSpace = wordSpacePt;
    }
  }

  // Starts a text line at (px, py) points. A line one line height (points) under the last one,
  // at the same left edge, is reached with the next-line operator and the page's leading instead
  // of a text matrix of six numbers: the content streams of a report become a third shorter.
  // Positions agree to a millionth of a point, far below what the file itself records.
  void MoveTo(double px, double py, double lineHeightPt) {
    constexpr double kSame = 1e-6;
    if (haveLine && std::abs(px - lineX) < kSame && std::abs(lineY - py - lineHeightPt) < kSame) {
      if (pageLeading != lineHeightPt) {
        Op(lineHeightPt, " TL\n");
        pageLeading = lineHeightPt;
      }
      Out() += "T*\n";
    } else {
      std::string& out = Out();
      out += "1 0 0 1 ";
      AppendPdfNumber(out, px);
      out += ' ';
      Op(py, " Tm\n");
      haveLine = true;
      lineX = px;
    }
    lineY = py;
  }

  // One printed line in a cell `w` wide at the current position. Breaks the page first when the
  // line would pass the page-break line; the horizontal position survives the break. `below`
  // moves under the cell (x unchanged), otherwise to its right.
  void Cell(double w, double h, std::string_view text, bool below, Align align, bool justify) {
    if (y + h > kPageBreakAt + kSlack) {
      const double keepX = x;
      NewPage();
      x = keepX;
    }
    // Leading blanks become an offset: justification then stretches only the gaps between words.
    size_t lead = 0;
    while (lead < text.size() && text[lead] == ' ') ++lead;
    const std::string_view body = text.substr(lead);
    if (!body.empty()) {
      const double cw = CharWidth();
      const double textWidth = static_cast<double>(text.size()) * cw;
      double dx = kCellMargin;
      if (align == Align::Right) dx = w - kCellMargin - textWidth;
      if (align == Align::Center) dx = (w - textWidth) / 2;
      dx += static_cast<double>(lead) * cw;

      double wordSpacePt = 0;
      if (justify) {
        const size_t gaps = CountBlanks(body);
        const double spare = (w - 2 * kCellMargin) - textWidth;
        if (gaps > 0 && spare > 0) {
          const double ws = spare * kPointsPerMm / static_cast<double>(gaps);
          if (ws <= kMaxWordSpace)
            wordSpacePt = ws;  // a wider gap would break the page: left as is
        }
      }
      EnsureTextState(wordSpacePt);
      // Control bytes print as blanks and brackets are escaped, so no text can touch the structure
      // of the page.
      scratch.assign(body);
      for (char& c : scratch)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
      const double baseline = y + h / 2 + 0.3 * FontSizeMm();
      MoveTo((x + dx) * kPointsPerMm, (kPageHeight - baseline) * kPointsPerMm, h * kPointsPerMm);
      AppendPdfString(Out(), scratch);
      Out() += " Tj\n";
    }
    lastH = h;
    if (below)
      y += h;
    else
      x += w;
  }
};

TJPFpdf::TJPFpdf() : impl_(std::make_unique<Impl>()) {}

TJPFpdf::~TJPFpdf() = default;

void TJPFpdf::AddPage() {
  impl_->NewPage();
}

void TJPFpdf::SetFont(FontStyle style, double sizePt) {
  Impl& d = *impl_;
  if (d.fontChosen && d.style == style && d.sizePt == sizePt) return;
  if (!(sizePt > 0 && sizePt <= kMaxFontSize))
    throw PdfError("Invalid font size: " + std::to_string(sizePt));
  d.fontChosen = true;
  d.style = style;
  d.sizePt = sizePt;
}

void TJPFpdf::SetDrawColor(int r, int g, int b) {
  impl_->drawColor[0] = r;
  impl_->drawColor[1] = g;
  impl_->drawColor[2] = b;
}

void TJPFpdf::SetLineWidth(double mm) {
  impl_->lineWidth = mm;
}

void TJPFpdf::SetFillColor(int r, int g, int b) {
  impl_->fillColor[0] = r;
  impl_->fillColor[1] = g;
  impl_->fillColor[2] = b;
}

void TJPFpdf::Image(const std::string& file, double x, double y, double w, double h) {
  Impl& d = *impl_;
  const std::string ext = ExtensionOf(file);
  if (ext.empty()) throw PdfError("Image file has no extension: " + file);
  if (LowerAscii(ext) != "png") throw PdfError("Invalid extension from image: " + ext);

  uint32_t pixelsW = 0, pixelsH = 0;
  if (!d.file.FindImage(file, &pixelsW, &pixelsH)) {
    const PdfFileWriter::Picture pic = CachedPicture(file);
    pixelsW = pic.width;
    pixelsH = pic.height;
    d.EnsurePage();
    d.file.AddImage(file, pic);
  }
  const double pw = pixelsW;
  const double ph = pixelsH;
  if (!(w > 0) && !(h > 0)) {
    w = pw * 25.4 / kDefaultDpi;
    h = ph * 25.4 / kDefaultDpi;
  } else if (!(w > 0)) {
    w = h * pw / ph;
  } else if (!(h > 0)) {
    h = w * ph / pw;
  }

  d.EnsurePage();
  d.EndText();
  const std::string name = d.file.UseImage(file);
  std::string& out = d.Out();
  out += "q\n";
  AppendPdfNumber(out, w * kPointsPerMm);
  out += " 0 0 ";
  AppendPdfNumber(out, h * kPointsPerMm);
  out += ' ';
  AppendPdfNumber(out, x * kPointsPerMm);
  out += ' ';
  AppendPdfNumber(out, (kPageHeight - y - h) * kPointsPerMm);
  out += " cm\n/" + name + " Do\nQ\n";
}

void TJPFpdf::Write(double lineHeight, std::string_view text) {
  Impl& d = *impl_;
  d.RequireFont();
  d.EnsurePage();
  std::string s;
  s.reserve(text.size());
  for (const char c : text)
    if (c != '\r') s += c;
  d.TakeLine(s);
  d.lastH = lineHeight;

  const double rightEdge = kPageWidth - kRightMargin;
  std::string_view rest(s);
  for (;;) {
    const size_t lf = rest.find('\n');
    const bool lastSegment = lf == std::string_view::npos;
    const std::string_view segment = lastSegment ? rest : rest.substr(0, lf);
    const long firstMax = d.CharsIn(rightEdge - d.x - 2 * kCellMargin);
    const long fullMax = d.CharsIn(rightEdge - kLeftMargin - 2 * kCellMargin);
    WrapLine(segment, firstMax, fullMax, d.x > kLeftMargin + kSlack,
             [&](std::string_view piece, bool isLast) {
               if (isLast && lastSegment) {
                 // The text goes on after the last piece: the next Write continues on this line.
                 if (!piece.empty())
                   d.Cell(static_cast<double>(piece.size()) * d.CharWidth(), lineHeight, piece,
                          false, Align::Left, false);
                 return;
               }
               d.Cell(rightEdge - d.x, lineHeight, piece, true, Align::Left, false);
               d.x = kLeftMargin;
             });
    if (lastSegment) break;
    rest.remove_prefix(lf + 1);
  }
  d.lastH = lineHeight;
  d.given += text.size();
}

void TJPFpdf::Ln(double h) {
  Impl& d = *impl_;
  d.x = kLeftMargin;
  d.y += h > 0 ? h : d.lastH;
}

void TJPFpdf::MultiCell(double w, double lineHeight, std::string_view text,
                        std::string_view /*border*/, std::string_view align, bool /*fill*/) {
  Impl& d = *impl_;
  d.RequireFont();
  d.EnsurePage();
  if (!(w > 0)) w = kPageWidth - kRightMargin - d.x;
  const Align how = ParseAlign(align);
  const long maxChars = d.CharsIn(w - 2 * kCellMargin);

  // Carriage returns are ignored wherever they stand. A final line end closes the last line; it
  // does not open an empty one. The text (a whole check report) is read in place, line by line.
  std::string_view rest = text;
  const size_t lastLf = rest.rfind('\n');
  if (lastLf != std::string_view::npos &&
      rest.find_first_not_of('\r', lastLf + 1) == std::string_view::npos)
    rest = rest.substr(0, lastLf);

  for (;;) {
    const size_t lf = rest.find('\n');
    const std::string_view raw = lf == std::string_view::npos ? rest : rest.substr(0, lf);
    std::string_view line = raw;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find('\r') != std::string_view::npos) {
      d.lineBuf.clear();
      for (const char c : raw)
        if (c != '\r') d.lineBuf += c;
      line = d.lineBuf;
    }
    if (!text.empty()) d.TakeLine(line);
    WrapLine(line, maxChars, maxChars, false, [&](std::string_view piece, bool isLast) {
      // Only wrapped lines are justified: the last line of a text line keeps its natural spacing.
      const bool justify = how == Align::Justify && !isLast;
      d.Cell(w, lineHeight, piece, true, how == Align::Justify ? Align::Left : how, justify);
    });
    d.given += raw.size() + 1;
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  d.x = kLeftMargin;
  d.lastH = lineHeight;
}

void TJPFpdf::Output(const std::string& file) {
  Impl& d = *impl_;
  try {
    d.EnsurePage();  // a document always has a page to show
    d.EndText();
    d.Breathe();
    d.file.Finish(file);
  } catch (...) {
    d.twin.Discard();
    throw;
  }
  if (d.twin.Active()) d.twin.Publish();
}

int TJPFpdf::PageCount() const {
  return impl_->pages;
}
double TJPFpdf::GetX() const {
  return impl_->x;
}
double TJPFpdf::GetY() const {
  return impl_->y;
}
const std::vector<std::string>& TJPFpdf::TextLines() const {
  return impl_->lines;
}
void TJPFpdf::KeepTextLines(bool keep) {
  impl_->keepLines = keep;
}
void TJPFpdf::StreamTextTwin(const std::string& twinPath) {
  Impl& d = *impl_;
  if (d.twin.Active()) throw PdfError("The text twin has already been named");
  if (d.tookText) throw PdfError("The text twin must be named before any text is written");
  d.twin.Open(twinPath);
}
bool TJPFpdf::StreamsTextTwin() const {
  return impl_->twin.Active();
}
void TJPFpdf::NameTarget(const std::string& file) {
  impl_->target = file;
}
void TJPFpdf::SkipSyncToDisk() {
  impl_->file.SkipSync();
  impl_->twin.SkipSync();
}
void TJPFpdf::WriteOnCallersThread() {
  if (impl_->file.IsOpen()) throw PdfError("The document's first page is already written");
  impl_->file.WriteOnCallersThread();
}
void TJPFpdf::ReportProgress(WindowPort& window, uint64_t totalText) {
  impl_->window = &window;
  window.BeginDocument(impl_->target, totalText);
}

std::string TextTwinPath(const std::string& file) {
  std::string twin = file;
  const std::string ext = ExtensionOf(file);
  if (!ext.empty()) twin.resize(twin.size() - ext.size() - 1);
  return twin + ".txt";
}

void SaveDocument(TJPFpdf& doc, const std::string& file, bool textTwin) {
  doc.Output(file);
  if (!textTwin || doc.StreamsTextTwin()) return;
  const std::string twin = TextTwinPath(file);
  std::string text;
  for (const std::string& line : doc.TextLines()) {
    text += Cp1253ToUtf8(line);
    text += '\n';
  }
  try {
    WriteFileAtomically(twin, text);
  } catch (const std::runtime_error& e) {
    throw PdfError(e.what());
  }
}

}  // namespace corvane
