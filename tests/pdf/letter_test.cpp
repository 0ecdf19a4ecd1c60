// Letters in embedded fonts read back with poppler: the text a reader copies, the fonts it lists,
// and where the words stand on the pages.
#include "pdf/letter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "pdf/pdf.h"
#include "tests/pdf/qpdf_check.h"
#include "tests/platform/png_fixture.h"
#include "tests/support/poppler.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace corvane {
namespace {

using testing::Poppler;
using testing::RunPoppler;
using testing::TempFolder;
using testing::ToolRun;

constexpr double kPt = 72.0 / 25.4;  // points per millimetre
// The limits of the text area are set in millimetres from the page's top left corner and
// converted, because poppler reports its word boxes in points from that corner.
constexpr double kLeftPt = 20 * kPt;
constexpr double kRightPt = 190 * kPt;
constexpr double kTextBottomPt = 275 * kPt;
constexpr double kFooterTopPt = 280 * kPt;
const std::string kReplacement = "\xEF\xBF\xBD";

struct Word {
  int page;
  double xMin, yMin, xMax, yMax;
  std::string text;
};

// A missing attribute gives NAN, so a later check such as EXPECT_LE fails on it. For xMin="56.7"
// the number starts two characters after the name, past the equals sign and the quote, and stod
// stops at the closing quote.
double Attr(const std::string& line, const std::string& name) {
  const size_t at = line.find(name + "=\"");
  return at == std::string::npos ? NAN : std::stod(line.substr(at + name.size() + 2));
}

// Reads poppler's box listing, which has one word to a line. The page count goes up at a page's
// opening tag, so the first page is 1. Entities such as &amp; stay as poppler writes them.
std::vector<Word> Words(const std::string& pdf) {
  const ToolRun r = RunPoppler(Poppler::PdfToText, {"-bbox", pdf, "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<Word> words;
  int page = 0;
  for (const std::string& line : testing::SplitLines(r.out)) {
    if (line.find("<page ") != std::string::npos) ++page;
    const size_t open = line.find("<word ");
    if (open == std::string::npos) continue;
    const size_t textStart = line.find('>', open) + 1;
    const size_t textEnd = line.find("</word>", textStart);
    words.push_back({page, Attr(line, "xMin"), Attr(line, "yMin"), Attr(line, "xMax"),
                     Attr(line, "yMax"), line.substr(textStart, textEnd - textStart)});
  }
  return words;
}

// Printed lines of words, top to bottom, page by page.
std::vector<std::vector<Word>> Lines(std::vector<Word> words) {
  std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
    if (a.page != b.page) return a.page < b.page;
    // Words whose tops differ by at most 1 pt count as one printed line and are ordered from left
    // to right, so runs in different faces on one line stay together.
    if (std::abs(a.yMin - b.yMin) > 1) return a.yMin < b.yMin;
    return a.xMin < b.xMin;
  });
  std::vector<std::vector<Word>> lines;
  for (const Word& w : words) {
    // The comparison is with the first word of the open line, not the last one added, so small
    // differences cannot add up along a line.
    if (lines.empty() || lines.back().front().page != w.page ||
        std::abs(lines.back().front().yMin - w.yMin) > 1)
      lines.emplace_back();
    lines.back().push_back(w);
  }
  return lines;
}

std::string Join(const std::vector<Word>& line) {
  std::string s;
  for (const Word& w : line) s += (s.empty() ? "" : " ") + w.text;
  return s;
}

std::string Text(const std::string& pdf) {
  const ToolRun r = RunPoppler(Poppler::PdfToText, {pdf, "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

class Letter : public ::testing::Test {
 protected:
  TempFolder dir_;
  std::string Save(PdfLetter& letter, const std::string& name = "letter.pdf") {
    const std::string file = dir_.File(name);
    letter.Output(file);
    // Each letter saved through here must also pass qpdf without findings, so a test that only
    // looks at words still checks the file's structure.
    EXPECT_EQ(QpdfFindings(file, dir_.File("qpdf.txt")), "");
    return file;
  }
};

// One row one language: the text comes back from the page as written, in every face.
TEST_F(Letter, TextOfEveryLanguageCopiesBackAsWritten) {
  const std::vector<std::string> texts = {
      "Ștefan și Țuțea câștigă în Brașov: ăâîșț ĂÂÎȘȚ",  // Romanian
      "Größere Übermäßige Straßen, Äpfel, Öl",           // German
      "Zażółć gęślą jaźń, Łódź, Świętokrzyskie",         // Polish
      "Árvíztűrő tükörfúrógép, Győr",                    // Hungarian
      "Příliš žluťoučký kůň úpěl ďábelské ódy",          // Czech
      "Œuvre à côté du garçon, Noël, façade",            // French
      "Šibenik, Đakovo, Čakovec, Ćuprija",               // Croatian
      "Καλημέρα από την Αθήνα",                          // Greek
      "Ñandú, señor, ¿qué tal? «citat» „citat” — 10 €",  // punctuation of the logs' texts
  };
  // Letters written as a letter and a combining mark print, and copy, as the one letter.
  const std::string decomposed = "s\u0326i t\u0326a\u0306ra\u0306nci a\u0302";
  PdfLetter letter;
  const FontFace faces[] = {FontFace::Sans, FontFace::SansBold, FontFace::Mono, FontFace::MonoBold};
  // Four faces times nine texts give 36 paragraphs, and the decomposed one makes 37, the count
  // asserted below. The texts must be short enough to stay on one printed line.
  for (const FontFace face : faces)
    for (const std::string& t : texts) letter.Paragraph(t, {face, 9});
  letter.Paragraph(decomposed);
  const std::string text = Text(Save(letter));
  std::vector<std::string> lines;
  // poppler ends a page with a form feed and puts blank lines between paragraphs; neither is text
  // of the letter.
  for (const std::string& line : testing::SplitLines(text))
    if (!line.empty() && line != "\f") lines.push_back(line);
  ASSERT_EQ(lines.size(), texts.size() * 4 + 1) << text;
  for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i], texts[i % texts.size()]);
  EXPECT_EQ(lines.back(), "și țărănci â");
  // No losses also shows that the combining marks were joined to their letters and not counted as
  // missing glyphs.
  EXPECT_EQ(letter.Losses(), TextLosses{});
}

TEST_F(Letter, FontsAreEmbeddedSubsetsWithUnicodeMaps) {
  PdfLetter letter;
  letter.Heading("Raport", 1);
  // One paragraph mixes all four faces, and Sans comes twice in it; the exact list of names below
  // therefore also checks that a face used again is not embedded again.
  letter.Paragraph({{"Indicativ ", {FontFace::Sans, 10}},
                    {"YO5TP", {FontFace::SansBold, 10}},
                    {" linia ", {FontFace::Sans, 10}},
                    {"YO5OJC.edi:46", {FontFace::Mono, 10}},
                    {" ș", {FontFace::MonoBold, 10}}});
  const std::string file = Save(letter);
  const ToolRun r = RunPoppler(Poppler::PdfFonts, {file});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names;
  for (const std::string& line : testing::SplitLines(r.out)) {
    const std::vector<std::string> w = testing::Words(line);
    // The header and its rule have no "CID" as second word and are skipped. The type takes two
    // words, so the encoding is at index 3, not 2.
    if (w.size() < 9 || w[1] != "CID") continue;
    // name, "CID TrueType", encoding, emb, sub, uni, object, id
    EXPECT_EQ(w[3], "Identity-H") << line;
    EXPECT_EQ(w[4], "yes") << line;
    EXPECT_EQ(w[5], "yes") << line;
    EXPECT_EQ(w[6], "yes") << line;
    // A subset's name carries a tag of six letters and a plus sign, as in ABCDEF+DejaVuSans, so
    // the font's own name starts at index 7.
    ASSERT_EQ(w[0].size() > 7 && w[0][6] == '+', true) << line;
    names.push_back(w[0].substr(7));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DejaVuSans", "DejaVuSans-Bold", "DejaVuSansMono",
                                             "DejaVuSansMono-Bold"}))
      << r.out;
}

// A few pages stay small, and the same letter gives the same bytes.
TEST_F(Letter, SubsetsKeepAFewPagesSmallAndTheFileRepeatable) {
  const auto write = [&](const std::string& name) {
    PdfLetter letter;
    letter.SetFooter("YO5TP", "Pagina {page} din {pages}");
    for (int i = 0; i < 120; ++i)
      letter.Paragraph("QSO " + std::to_string(i) +
                           ": nu există o linie în jurnalul YO5OJC care să vă numească; "
                           "diferă ora, raportul și locatorul.",
                       {i % 2 ? FontFace::Sans : FontFace::Mono, 10});
    // At least three pages are needed for the size limit below to say something about a letter of
    // several pages.
    EXPECT_GE(letter.PageCount(), 3);
    return Save(letter, name);
  };
  const std::string a = testing::ReadBytes(write("a.pdf"));
  const std::string b = testing::ReadBytes(write("b.pdf"));
  // The two letters are saved under different names, so equal bytes mean that neither the file
  // name nor the moment of writing gets into the file.
  EXPECT_EQ(a, b);
  EXPECT_LT(a.size(), 60'000u);
}

// Characters no font draws, and bytes that are no UTF-8, print as the replacement character and
// are counted.
TEST_F(Letter, MissingGlyphsAndInvalidBytesAreReplacedAndCounted) {
  // The first number in losses counts characters without a glyph, the second invalid bytes.
  struct Case {
    std::string text, printed;
    TextLosses losses;
  };
  // A character without a glyph prints one mark however many bytes it has: the fox is four bytes
  // and one mark. Invalid input prints one mark a byte, so the three-byte surrogate gives three. A
  // tab prints as a blank and is no loss. The literal with \xFF is split because the following "b"
  // would otherwise be read as part of the escape.
  const std::vector<Case> cases = {
      {"Ok 中文 end", "Ok " + kReplacement + kReplacement + " end", {2, 0}},
      {"a\xFF"
       "b",
       "a" + kReplacement + "b",
       {0, 1}},
      {"cut \xC8", "cut " + kReplacement, {0, 1}},
      {"overlong \xC0\xAF", "overlong " + kReplacement + kReplacement, {0, 2}},
      {"surrogate \xED\xA0\x80", "surrogate " + kReplacement + kReplacement + kReplacement, {0, 3}},
      {"fox \xF0\x9F\xA6\x8A ka \xE0\xA4\x95 tab\there",
       "fox " + kReplacement + " ka " + kReplacement + " tab here",
       {2, 0}},
  };
  for (const Case& c : cases) {
    // A new letter for each case starts its counts at zero.
    PdfLetter letter;
    letter.Paragraph(c.text);
    EXPECT_EQ(letter.Losses(), c.losses) << c.text;
    const std::vector<std::vector<Word>> lines = Lines(Words(Save(letter)));
    ASSERT_EQ(lines.size(), 1u) << c.text;
    EXPECT_EQ(Join(lines[0]), c.printed);
  }
}

TEST_F(Letter, ParagraphsWrapWithinTheTextWidth) {
  std::string text;
  std::vector<std::string> words;
  // Word lengths vary, from no to six added letters, so the breaks fall at different widths.
  for (int i = 0; i < 150; ++i) {
    words.push_back(i % 5 == 0 ? "Țițeica" + std::to_string(i)
                               : "câștig" + std::string(i % 7, 'm'));
    text += (i ? " " : "") + words.back();
  }
  const std::string longWord(400, 'W');
  PdfLetter letter;
  letter.Paragraph(text, {FontFace::Sans, 11});
  letter.Paragraph(longWord, {FontFace::SansBold, 11});
  letter.Paragraph("right", {FontFace::Sans, 11}, {TextAlign::Right, 0, 2});
  letter.Paragraph("first\nsecond", {FontFace::Mono, 11}, {TextAlign::Left, 30, 2});
  const std::vector<std::vector<Word>> lines = Lines(Words(Save(letter)));
  std::vector<std::string> back;
  std::string cut;
  size_t i = 0;
  for (; i < lines.size() && back.size() < words.size(); ++i) {
    // The condition holds for the lines before the paragraph's last one, which may be short. Those
    // must reach into the last 30 mm of the text width, so a break that comes far too early is
    // caught.
    if (back.size() + lines[i].size() < words.size()) {
      EXPECT_GT(lines[i].back().xMax, kRightPt - 30 * kPt) << "left short: " << Join(lines[i]);
    }
    for (const Word& w : lines[i]) {
      EXPECT_GE(w.xMin, kLeftPt - 0.5);
      EXPECT_LE(w.xMax, kRightPt + 0.5) << w.text;
      back.push_back(w.text);
    }
  }
  EXPECT_EQ(back, words);
  int cutLines = 0;
  // i goes on from the loop above, so this starts at the first line of the long word. A line
  // belongs to it while it holds a single word beginning with W.
  for (; i < lines.size() && lines[i].size() == 1 && lines[i][0].text[0] == 'W'; ++i, ++cutLines) {
    EXPECT_LE(lines[i][0].xMax, kRightPt + 0.5);
    cut += lines[i][0].text;
  }
  // Joining the pieces must give the 400 letters back, so a cut neither drops nor doubles one.
  EXPECT_EQ(cut, longWord);
  EXPECT_GE(cutLines, 3);
  // Three printed lines must remain: "right", "first" and "second".
  ASSERT_EQ(lines.size(), i + 3);
  EXPECT_NEAR(lines[i][0].xMax, kRightPt, 0.5);
  EXPECT_EQ(Join(lines[i + 1]), "first");
  // The indent of 30 mm is added to the left margin, and the line feed inside the text starts a
  // new printed line.
  EXPECT_NEAR(lines[i + 1][0].xMin, kLeftPt + 30 * kPt, 0.5);
  EXPECT_EQ(Join(lines[i + 2]), "second");
}

// A block measured and kept whole: it goes to the next page rather than split at this one's foot.
TEST_F(Letter, KeepSpaceMovesABlockThatWouldBeSplit) {
  PdfLetter letter;
  const std::vector<TextRun> item = {{"QSO 14:22 YO5OJC\nlinia 46: 160507;1422;YO5TP", {}}};
  const double h = letter.HeightMm(item);
  // Two lines of 10 pt at 1.25 line spacing are 25 pt, or 8.82 mm; with the 2 mm added after the
  // paragraph the block is 10.82 mm high.
  EXPECT_NEAR(h, 2 * 10 * 1.25 * 25.4 / 72 + 2, 1e-9);
  int moved = 0;
  for (int i = 0; i < 40; ++i) {
    // Before the first page exists the count may be 0; taking it as 1 keeps the start of page one
    // from being counted as a move.
    const int page = std::max(letter.PageCount(), 1);
    // The position is read before KeepSpace, because after a move it belongs to the next page and
    // no longer tells whether the block would have fitted.
    const double y = letter.GetY();
    letter.KeepSpace(h);
    if (letter.PageCount() > page) {
      ++moved;
      EXPECT_GT(y + h, 275);  // moved only when it would not have fitted
    }
    letter.Paragraph(item);
  }
  // Forty blocks of 10.82 mm need about 433 mm, more than one page holds, so a move has to happen.
  EXPECT_GE(moved, 1);
  const std::vector<std::vector<Word>> lines = Lines(Words(Save(letter)));
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i][0].text == "QSO") {
      // An item's second line follows directly after its "QSO" line in reading order, so equal
      // page numbers show that it was not split.
      ASSERT_LT(i + 1, lines.size());
      EXPECT_EQ(lines[i + 1][0].page, lines[i][0].page) << "item split at line " << i;
    }
}

TEST(LetterMeasure, WidthsComeFromTheFontsMetrics) {
  const TextStyle sans{FontFace::Sans, 10}, mono{FontFace::Mono, 10};
  EXPECT_LT(PdfLetter::MeasureMm("iii", sans), PdfLetter::MeasureMm("MMM", sans));
  EXPECT_DOUBLE_EQ(PdfLetter::MeasureMm("iii", mono), PdfLetter::MeasureMm("MMM", mono));
  // DejaVu Sans Mono advances 1233 of its 2048 units a character.
  EXPECT_NEAR(PdfLetter::MeasureMm("ășțx", mono), 4 * 10 * 1233.0 / 2048 * 25.4 / 72, 1e-9);
  // A text with line feeds is as wide as its widest line, here "cdef".
  EXPECT_DOUBLE_EQ(PdfLetter::MeasureMm("ab\ncdef", mono), PdfLetter::MeasureMm("cdef", mono));
  EXPECT_THROW(PdfLetter::MeasureMm("x", {FontFace::Sans, 0}), PdfError);
}

// The rows of a table, page by page: the header row first on every page, no row lost or doubled,
// a row of a few lines kept whole, nothing in the bottom margin, the footer counting the pages.
TEST_F(Letter, TableRowsBreakAcrossPagesUnderTheirHeader) {
  PdfLetter letter;
  letter.SetFooter("YO5TP · Cupa", "Pagina {page} din {pages}");
  letter.Heading("QSO-uri necontate", 2);
  letter.BeginTable({{"Nr", 12, TextAlign::Right}, {"Indicativ", 30}, {"Motiv", 0}});
  const std::string longReason =
      "Linia 46 din jurnalul YO5OJC vă numește la aceeași oră, dar data e scrisă altfel; "
      "raportul trimis diferă de cel primit, iar locatorul nu se potrivește.";
  // Every sixth row has the long reason, so rows of one line and of several meet the page breaks.
  for (int i = 1; i <= 100; ++i)
    letter.Row({std::to_string(i), "YO" + std::to_string(i % 9) + "ABC",
                i % 6 == 0 ? longReason : "Corect"});
  letter.EndTable();
  const std::string file = Save(letter);
  ASSERT_GE(letter.PageCount(), 3);

  const std::vector<std::vector<Word>> lines = Lines(Words(file));
  std::vector<int> numbers;
  // 101 places let the row numbers 1 to 100 be used as indexes directly.
  std::vector<int> rowPage(101, 0);
  int page = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::vector<Word>& line = lines[i];
    if (line[0].page != page) {
      page = line[0].page;
      // Page one opens with the heading, so its table header is not the first line; from page two
      // on it must be.
      if (page > 1) {
        EXPECT_EQ(Join(line), "Nr Indicativ Motiv") << "page " << page;
      }
    }
    // The footer is told by its height on the page and left before the bottom margin check, which
    // it would fail.
    if (line[0].yMin >= kFooterTopPt) {
      EXPECT_EQ(Join(line), "YO5TP · Cupa Pagina " + std::to_string(page) + " din " +
                                std::to_string(letter.PageCount()));
      continue;
    }
    for (const Word& w : line) EXPECT_LE(w.yMax, kTextBottomPt + 0.5) << w.text;
    // A row number is a first word that ends within the 12 mm of the first column and begins with
    // a digit; the further lines of a wrapped reason start to the right of that column.
    if (line[0].xMax < kLeftPt + 12 * kPt &&
        std::isdigit(static_cast<unsigned char>(line[0].text[0]))) {
      numbers.push_back(std::stoi(line[0].text));
      rowPage[static_cast<size_t>(numbers.back())] = page;
    }
    // A wrapped reason's last line stands on its row's page.
    if (line.back().text == "potrivește.") {
      EXPECT_EQ(page, rowPage[static_cast<size_t>(numbers.back())]);
    }
  }
  std::vector<int> expected(100);
  for (int i = 0; i < 100; ++i) expected[static_cast<size_t>(i)] = i + 1;
  // Comparing the whole list catches a lost row, a doubled one and a wrong order at once.
  EXPECT_EQ(numbers, expected);
}

// A row taller than a page is split, its lines in order under the header on every page.
TEST_F(Letter, ARowTallerThanAPageContinuesOnTheNext) {
  std::string tall;
  for (int i = 1; i <= 150; ++i) tall += "linia" + std::to_string(i) + "\n";
  PdfLetter letter;
  letter.BeginTable({{"Fișier", 40}, {"Rânduri", 0}});
  letter.Row({"scurt", "unu"});
  letter.Row({"lung.edi", tall});
  letter.Row({"după", "ultimul"});
  letter.EndTable();
  const std::vector<std::vector<Word>> lines = Lines(Words(Save(letter)));
  ASSERT_GE(letter.PageCount(), 3);
  int page = 0, next = 1;
  for (const std::vector<Word>& line : lines) {
    // The first line of a page is the repeated header; it is checked and then skipped so that it
    // does not count as content.
    if (line[0].page != page) {
      page = line[0].page;
      EXPECT_EQ(Join(line), "Fișier Rânduri") << "page " << page;
      continue;
    }
    // The last word is taken because the tall row's first line also carries "lung.edi" in front of
    // "linia1".
    const std::string last = line.back().text;
    if (last.rfind("linia", 0) == 0) {
      EXPECT_EQ(last, "linia" + std::to_string(next++));
    }
  }
  // next is raised once for each matching line, so 151 means that all 150 were seen in order.
  EXPECT_EQ(next, 151);
  EXPECT_EQ(Join(lines.back()), "după ultimul");
}

// The station reports are written on two threads: the fonts and their cut copies are shared.
TEST_F(Letter, LettersWrittenOnTwoThreadsAtOnce) {
  // A writer touches only its own letters and files and makes no test assertion; the reading back
  // waits until both have finished.
  const auto write = [&](int t) {
    for (int i = 0; i < 6; ++i) {
      PdfLetter letter;
      letter.WriteOnCallersThread();
      // Each letter shows other glyphs: every cut is a new one.
      letter.Paragraph("Scrisoarea " + std::to_string(t) + "-" + std::to_string(i) + " " +
                           std::string(1, static_cast<char>('a' + t * 6 + i)) + " ăș",
                       {i % 2 ? FontFace::Sans : FontFace::MonoBold, 10});
      letter.Output(dir_.File("t" + std::to_string(t) + "-" + std::to_string(i) + ".pdf"));
    }
  };
  std::thread other(write, 1);
  // The test's own thread is the second writer, with numbers distinct from the other's: it uses
  // the letters a to f, the other thread g to l.
  write(0);
  other.join();
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < 6; ++i) {
      const std::string text =
          Text(dir_.File("t" + std::to_string(t) + "-" + std::to_string(i) + ".pdf"));
      EXPECT_EQ(testing::SplitLines(text)[0],
                "Scrisoarea " + std::to_string(t) + "-" + std::to_string(i) + " " +
                    std::string(1, static_cast<char>('a' + t * 6 + i)) + " ăș");
    }
}

TEST_F(Letter, PictureAndRowErrors) {
  const std::string png = dir_.File("head.png");
  testing::WritePng(png, testing::PngKind::Rgb8);
  PdfLetter letter;
  letter.Picture(png, 60, TextAlign::Center);
  letter.Paragraph("Sub antet");
  letter.BeginTable({{"A", 20}});
  // A wrong number of cells is refused but the table stays open; after EndTable a row is refused
  // because there is no table.
  EXPECT_THROW(letter.Row({"1", "2"}), PdfError);
  letter.EndTable();
  EXPECT_THROW(letter.Row({"1"}), PdfError);
  EXPECT_THROW(letter.Paragraph("x", {}, {TextAlign::Left, NAN, 2}), PdfError);
  EXPECT_THROW(letter.Paragraph("x", {}, {TextAlign::Left, 0, -1}), PdfError);
  EXPECT_THROW(letter.Paragraph("x", {static_cast<FontFace>(7), 10}), PdfError);
  const std::string file = Save(letter);
  const ToolRun images = RunPoppler(Poppler::PdfImages, {"-list", file});
  // pdfimages prints two heading lines, so three lines mean one picture.
  EXPECT_EQ(testing::SplitLines(images.out).size(), 3u) << images.out;
  const std::vector<std::vector<Word>> lines = Lines(Words(file));
  // Only "Sub antet" may stand on the page: the refused calls left no text, and a table without
  // rows does not even print its header.
  ASSERT_EQ(lines.size(), 1u);
  // The text must begin below the picture, not at the top margin where the picture stands.
  EXPECT_GT(lines[0][0].yMin, 18 * kPt + 10);
}

}  // namespace
}  // namespace corvane
