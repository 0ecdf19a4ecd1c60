// The writer's documents read back with poppler: what a reader of the reports sees.
#include "pdf/pdf.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp1253.h"
#include "tests/pdf/qpdf_check.h"
#include "tests/platform/png_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/poppler.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace corvane {
namespace {

using corvane::testing::FileSizeLimit;
using testing::EntriesIn;
using testing::Poppler;
using testing::RunPoppler;
using testing::TempFolder;
using testing::ToolRun;

constexpr double kPt = 72.0 / 25.4;       // points per millimetre
constexpr double kCharPt = 6.0;           // Courier 10 pt advances 6 pt a character
constexpr double kTextLeftPt = 11 * kPt;  // left margin plus cell margin
constexpr double kTextRightPt = 199 * kPt;
// 188 mm are 532.9 pt, or 88.8 characters of 6 pt, so 88 whole ones fit.
constexpr int kCharsPerLine = 88;  // (190 - 2) mm of 6 pt characters

// poppler names three Greek letters by their symbol code points.
std::string GreekAsWritten(std::string s) {
  const std::pair<std::string, std::string> map[] = {
      {"\xE2\x88\x86", "\xCE\x94"}, {"\xE2\x84\xA6", "\xCE\xA9"}, {"\xC2\xB5", "\xCE\xBC"}};
  // The search starts again from the beginning after each replacement; it ends because no
  // replacement contains the sequence it stands for.
  for (const auto& [from, to] : map)
    for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, from.size(), to);
  return s;
}

struct Word {
  int page;
  double xMin, yMin, xMax, yMax;
  std::string text;
};

// A missing attribute gives NAN, which fails a later EXPECT_NEAR instead of passing for a
// position.
double Attr(const std::string& line, const std::string& name) {
  const size_t at = line.find(name + "=\"");
  return at == std::string::npos ? NAN : std::stod(line.substr(at + name.size() + 2));
}

std::string Unescape(std::string s) {
  // The ampersand comes last. Were it first, the text "&amp;lt;" would become "&lt;" and then "<",
  // though the page shows "&lt;".
  const std::pair<std::string, std::string> map[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  // The search goes on after the replacement, so a character just put in is not read again as the
  // start of an entity.
  for (const auto& [from, to] : map)
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
      s.replace(at, from.size(), to);
  return s;
}

// Gives the words in poppler's own order, with boxes in points from the top left corner; Lines
// brings them into reading order.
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
                     Attr(line, "yMax"), Unescape(line.substr(textStart, textEnd - textStart))});
  }
  return words;
}

// Words grouped into printed lines, top to bottom, page by page.
std::vector<std::vector<Word>> Lines(std::vector<Word> words) {
  // poppler lists words column by column when the text looks like a table: order them by place.
  std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
    if (a.page != b.page) return a.page < b.page;
    // Tops within half a point count as the same printed line, so that the words of one line are
    // ordered by x alone.
    if (std::abs(a.yMin - b.yMin) > 0.5) return a.yMin < b.yMin;
    return a.xMin < b.xMin;
  });
  std::vector<std::vector<Word>> lines;
  for (const Word& w : words) {
    // A new line starts at a page change or when the top differs from that of the open line's
    // first word, the same half point as in the sort.
    if (lines.empty() || lines.back().front().page != w.page ||
        std::abs(lines.back().front().yMin - w.yMin) > 0.5)
      lines.emplace_back();
    lines.back().push_back(w);
  }
  return lines;
}

// Each word of a text line with the character column it starts at.
std::vector<std::pair<std::string, int>> WordsWithColumns(const std::string& text) {
  std::vector<std::pair<std::string, int>> out;
  // For "  1  12" the result is "1" at 2 and "12" at 5. Columns are counted in bytes, which equals
  // characters for the plain texts given here.
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    // The last word has no blank after it; find then gives npos, and the minimum turns that into
    // the end of the text.
    const size_t end = std::min(text.find(' ', i), text.size());
    out.emplace_back(text.substr(i, end - i), static_cast<int>(i));
    i = end;
  }
  return out;
}

std::string Join(const std::vector<Word>& line) {
  std::string s;
  // One blank stands between words whatever the gap on the page was, so this compares wording and
  // not spacing.
  for (const Word& w : line) s += (s.empty() ? "" : " ") + w.text;
  return s;
}

class PdfDocument : public ::testing::Test {
 protected:
  // A document with a page and Courier 10, as every report starts.
  static void Start(TJPFpdf& doc, FontStyle style = FontStyle::Regular) {
    doc.AddPage();
    doc.SetFont(style, 10);
  }
  std::string Save(TJPFpdf& doc, const std::string& name = "doc.pdf") {
    const std::string file = dir_.File(name);
    doc.Output(file);
    return file;
  }
  TempFolder dir_;
};

TEST_F(PdfDocument, A4PagesInCourierAndCourierBoldNotEmbedded) {
  TJPFpdf doc;
  Start(doc);
  doc.Write(6.5, "regular");
  doc.SetFont(FontStyle::Bold, 10);
  doc.Write(6.5, "bold");
  const std::string file = Save(doc);

  const ToolRun info = RunPoppler(Poppler::PdfInfo, {file});
  ASSERT_EQ(info.status, 0) << info.err;
  // 210 by 297 mm come to 595.276 by 841.89 pt; poppler adds the A4 name itself.
  EXPECT_NE(info.out.find("Page size:       595.276 x 841.89 pts (A4)"), std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;

  const ToolRun fonts = RunPoppler(Poppler::PdfFonts, {file});
  ASSERT_EQ(fonts.status, 0) << fonts.err;
  std::map<std::string, std::string> embedded;  // font name -> "emb" column
  for (const std::string& line : testing::SplitLines(fonts.out)) {
    // name, type (two words: "Type 1"), encoding, emb, ...
    const std::vector<std::string> cols = testing::Words(line);
    // "Type 1" splits into two words, so the "emb" column is at index 4. The heading line and its
    // rule do not match and are skipped.
    if (cols.size() >= 5 && cols[1] == "Type" && cols[2] == "1") embedded[cols[0]] = cols[4];
  }
  // The whole map is compared, so a third font in the file would fail the test as well.
  EXPECT_EQ(embedded,
            (std::map<std::string, std::string>{{"Courier", "no"}, {"Courier-Bold", "no"}}))
      << fonts.out;
}

TEST_F(PdfDocument, ListLinesFillEachPageFromTopMarginToBreakLine) {
  struct Case {
    int lines;
    std::vector<int> perPage;
  };
  // Lines of 4 mm from the top margin at 10 mm: 66 of them end at 274 mm, and the 67th goes to a
  // new page. 200 lines are three full pages and 2 lines.
  const Case cases[] = {{66, {66}}, {67, {66, 1}}, {200, {66, 66, 66, 2}}};
  for (const auto& c : cases) {
    TJPFpdf doc;
    Start(doc, FontStyle::Bold);
    std::string text;
    for (int i = 1; i <= c.lines; ++i) text += "L" + std::to_string(i) + " item\r\n";
    doc.MultiCell(0, 4, text);
    // With exactly 66 lines the count stays 1: a full page does not open the next one until
    // another line comes.
    EXPECT_EQ(doc.PageCount(), static_cast<int>(c.perPage.size())) << c.lines;
    // The CR LF after the last line adds no empty line. After 67 lines the position is 14 mm, one
    // line down on page two.
    EXPECT_NEAR(doc.GetY(), 10 + 4 * c.perPage.back(), 1e-9) << c.lines;
    EXPECT_DOUBLE_EQ(doc.GetX(), 10);
    const std::string file = Save(doc);

    const auto lines = Lines(Words(file));
    ASSERT_EQ(lines.size(), static_cast<size_t>(c.lines)) << c.lines;
    std::vector<int> perPage(c.perPage.size(), 0);
    for (size_t i = 0; i < lines.size(); ++i) {
      ASSERT_EQ(Join(lines[i]), "L" + std::to_string(i + 1) + " item");
      ++perPage[static_cast<size_t>(lines[i].front().page - 1)];
      // Line n of a page sits in the 4 mm band from 10 + 4n mm.
      const int row = static_cast<int>(i) % 66;
      const double middle = (lines[i].front().yMin + lines[i].front().yMax) / 2 / kPt;
      EXPECT_GT(middle, 10 + 4 * row) << "line " << i + 1;
      EXPECT_LT(middle, 14 + 4 * row) << "line " << i + 1;
    }
    EXPECT_EQ(perPage, c.perPage);

    // The continuation pages keep the font that was set before the break.
    const std::string last = std::to_string(c.perPage.size());
    // The font list is limited to the last page, so a font used only on page one would not show up
    // here.
    const ToolRun fonts = RunPoppler(Poppler::PdfFonts, {"-f", last, "-l", last, file});
    EXPECT_NE(fonts.out.find("Courier-Bold "), std::string::npos) << fonts.out;
  }
}

TEST_F(PdfDocument, ColumnsComeBackWhereTheyWereWritten) {
  const std::vector<std::string> rows = {
      "  1  123456   YO2ABC             120  110   45",
      " 12    9876   YO5XYZ/P            12   11    0",
      "123       0   DL1ABC/MM          999  998  997",
      "Loc    Scor   Indicativ         144    432   1296   2300   5700  10300  24200 MHz",
  };
  TJPFpdf doc;
  Start(doc);
  doc.Write(6.5, "Loc    Scor   Call        qso:  Tot  Vld   YO");
  // Ln(0) feeds by the height of the last line written, here 6.5 mm, and returns to the left
  // margin.
  doc.Ln(0);
  std::string text;
  for (const auto& r : rows) text += r + "\r\n";
  doc.MultiCell(0, 4, text);

  std::vector<std::string> all = {"Loc    Scor   Call        qso:  Tot  Vld   YO"};
  all.insert(all.end(), rows.begin(), rows.end());
  const auto lines = Lines(Words(Save(doc)));
  ASSERT_EQ(lines.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    const auto want = WordsWithColumns(all[i]);
    ASSERT_EQ(lines[i].size(), want.size()) << all[i];
    for (size_t w = 0; w < want.size(); ++w) {
      EXPECT_EQ(lines[i][w].text, want[w].first) << all[i];
      // A word at column 2 must start 12 pt right of the text edge. This holds for the reports'
      // tables only as long as runs of blanks are printed at full width.
      EXPECT_NEAR(lines[i][w].xMin, kTextLeftPt + kCharPt * want[w].second, 0.01)
          << all[i] << " / " << want[w].first;
    }
  }
}

TEST_F(PdfDocument, WrappedLinesAreJustifiedExceptTheLastOfEachTextLine) {
  std::string longLine, indented = "    ";
  // Words of one to seven letters make the breaks leave different remainders, so the stretching
  // differs from line to line.
  for (int i = 0; i < 40; ++i)
    longLine += std::string(1 + i % 7, static_cast<char>('a' + i % 26)) + " ";
  longLine += "end";
  for (int i = 0; i < 30; ++i) indented += "w" + std::to_string(i) + " ";
  indented += "last";
  const std::string text = longLine + "\r\n" + indented + "\r\n";

  struct Case {
    const char* align;
    bool justified;
  };
  // The same text is set justified and left aligned; the left aligned run shows the natural
  // spacing.
  for (const Case c : {Case{"J", true}, Case{"L", false}}) {
    TJPFpdf doc;
    Start(doc);
    doc.MultiCell(0, 4, text, "0", c.align, false);
    const auto lines = Lines(Words(Save(doc)));
    ASSERT_GE(lines.size(), 4u);

    // No word is lost or split at the breaks.
    std::vector<std::string> got, want;
    for (const auto& line : lines)
      for (const Word& w : line) got.push_back(w.text);
    // The wanted words come from the source text in order, so a word lost, split or moved by a
    // break shows up in the comparison.
    for (const std::string& t : {longLine, indented})
      for (const auto& [word, col] : WordsWithColumns(t)) want.push_back(word);
    EXPECT_EQ(got, want) << c.align;

    // Which printed lines end a text line: the one holding "end", and the very last.
    for (size_t i = 0; i < lines.size(); ++i) {
      const auto& line = lines[i];
      // "end" closes the first text line, and the last printed line closes the indented one;
      // justification must leave these two unstretched.
      const bool lastOfText = line.back().text == "end" || i + 1 == lines.size();
      const double right = line.back().xMax;
      if (c.justified && !lastOfText) {
        EXPECT_NEAR(right, kTextRightPt, 0.05) << c.align << " line " << i;
        // Every gap between words is stretched by the same amount.
        std::vector<double> gaps;
        for (size_t w = 1; w < line.size(); ++w) gaps.push_back(line[w].xMin - line[w - 1].xMax);
        for (double g : gaps) EXPECT_NEAR(g, gaps.front(), 0.05) << c.align << " line " << i;
        // A natural blank is 6 pt wide, so a larger gap proves that the line was really stretched.
        EXPECT_GT(gaps.front(), kCharPt) << c.align << " line " << i;
      } else {
        // Natural spacing: every word on a whole character column.
        for (const Word& w : line) {
          // The distance from the text edge in characters must be a whole number, which a
          // stretched blank would spoil.
          const double col = (w.xMin - kTextLeftPt) / kCharPt;
          EXPECT_NEAR(col, std::round(col), 0.01) << c.align << " line " << i << " " << w.text;
        }
        EXPECT_LT(right, kTextRightPt + 0.05);
      }
    }
    // The indentation of the text line survives justification of its first printed line.
    const auto& firstIndented = *std::find_if(lines.begin(), lines.end(),
                                              [](const auto& l) { return l.front().text == "w0"; });
    // Four blanks of 6 pt put "w0" 24 pt from the edge. They must keep their natural width even
    // when the gaps behind them are stretched.
    EXPECT_NEAR(firstIndented.front().xMin, kTextLeftPt + 4 * kCharPt, 0.01) << c.align;
  }
}

TEST_F(PdfDocument, OverlongWordsAreCutAndHugeGapsLeftUnstretched) {
  TJPFpdf doc;
  Start(doc);
  // 130 letters: 88 on the first line, the rest below.
  doc.MultiCell(0, 4, std::string(130, 'Q') + "\r\n");
  // One gap on a 3-character line would need far more word spacing than a page may carry.
  doc.MultiCell(0, 4, "A B " + std::string(86, 'X') + "\r\n");
  // Exactly a full line before a blank: the blank is the break, nothing moves down early.
  doc.MultiCell(0, 4, std::string(80, 'F') + " abcdefg tail");
  const auto lines = Lines(Words(Save(doc)));
  // Two lines of Q (88 and 42 letters), "A B", the X word, the full F line and "tail" make six.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].front().text, std::string(kCharsPerLine, 'Q'));
  EXPECT_EQ(lines[1].front().text, std::string(130 - kCharsPerLine, 'Q'));
  ASSERT_EQ(lines[2].size(), 2u);
  // "A B " and 86 letters need 90 columns, so the line breaks after B. B still stands at column 2,
  // so its one gap was not stretched.
  EXPECT_NEAR(lines[2][1].xMin, kTextLeftPt + 2 * kCharPt, 0.01);
  EXPECT_EQ(lines[3].front().text, std::string(86, 'X'));
  // 80 letters, a blank and 7 letters fill the 88 columns exactly, and the blank after them is
  // dropped at the break.
  EXPECT_EQ(Join(lines[4]), std::string(80, 'F') + " abcdefg");
  EXPECT_EQ(Join(lines[5]), "tail");
  // "tail" starts at the text edge, so the blank at the break did not move down with it.
  EXPECT_NEAR(lines[5].front().xMin, kTextLeftPt, 0.01);
}

TEST_F(PdfDocument, FlowingTextWrapsAtTheRightMarginAndGoesOnAtTheLeft) {
  TJPFpdf doc;
  Start(doc);
  doc.Write(5, "Start:");
  std::string words;
  for (int i = 0; i < 60; ++i) words += " word" + std::to_string(i);
  // The text begins with a blank, so word0 starts at column 7, after the six characters of
  // "Start:" and that blank.
  doc.Write(5, words);
  doc.Ln(0);
  // A word that does not fit after the text already on the line moves down whole.
  doc.Write(5, std::string(80, 'X'));
  // 80 letters, a blank and 20 letters need 101 columns, more than 88, so the second word moves to
  // a line of its own.
  doc.Write(5, " " + std::string(20, 'Y'));
  const double yAfter = doc.GetY();
  const auto lines = Lines(Words(Save(doc)));

  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0][0].text, "Start:");
  EXPECT_NEAR(lines[0][1].xMin, kTextLeftPt + 7 * kCharPt, 0.01);  // right after the first text
  // The loop leaves out the first line, where "Start:" stands, and the last two, which have their
  // own checks below.
  for (size_t i = 1; i + 2 < lines.size(); ++i)
    EXPECT_NEAR(lines[i].front().xMin, kTextLeftPt, 0.01) << i;
  for (const auto& line : lines) EXPECT_LE(line.back().xMax, kTextRightPt + 0.05) << Join(line);
  EXPECT_EQ(lines[lines.size() - 2].front().text, std::string(80, 'X'));
  EXPECT_EQ(lines.back().front().text, std::string(20, 'Y'));
  EXPECT_NEAR(lines.back().front().xMin, kTextLeftPt, 0.01);
  // The first line lies at 10 mm, and a wrap as well as the feed by Ln(0) moves down by 5 mm, so
  // the final position follows from the number of lines.
  EXPECT_NEAR(yAfter, 10 + 5.0 * static_cast<double>(lines.size() - 1), 1e-9);
}

TEST_F(PdfDocument, PositionFollowsWritesLineFeedsCellsAndNotPictures) {
  const std::string png = dir_.File("p.png");
  testing::WritePng(png, testing::PngKind::Rgb8);
  // The width of a character in millimetres, 6 pt or about 2.117 mm, since the document's
  // positions are in that unit.
  const double cw = kCharPt / kPt;
  TJPFpdf doc;
  Start(doc);
  struct Step {
    std::function<void()> act;
    double x, y;
  };
  // The line height is remembered from the last text call. Ln(0) and Ln(-1) feed 6.5 mm after the
  // Write, and Ln(0) feeds 4 mm after the MultiCell. An empty Write moves nothing but sets the
  // height, so the last feed is 4.5 mm. "a", an empty line and "b" take 12 mm, and their closing
  // CR LF adds none.
  const Step steps[] = {
      {[&] { doc.Write(6.5, "abc"); }, 10 + 3 * cw, 10},
      {[&] { doc.Image(png, 10, 10, 170, 40); }, 10 + 3 * cw, 10},
      {[&] { doc.Ln(0); }, 10, 16.5},
      {[&] { doc.Ln(5); }, 10, 21.5},
      {[&] { doc.Ln(-1); }, 10, 28},               // still the last line height, not the last feed
      {[&] { doc.MultiCell(0, 4, ""); }, 10, 32},  // an empty text takes one line
      {[&] { doc.Ln(0); }, 10, 36},
      {[&] { doc.MultiCell(0, 4, "a\r\n\r\nb\r\n"); }, 10, 48},
      {[&] { doc.Write(4.5, ""); }, 10, 48},
      {[&] { doc.Ln(0); }, 10, 52.5},
  };
  // The steps run on one document, so each expected position builds on the one before and the
  // order of the table matters.
  for (size_t i = 0; i < std::size(steps); ++i) {
    steps[i].act();
    EXPECT_NEAR(doc.GetX(), steps[i].x, 1e-9) << "step " << i;
    EXPECT_NEAR(doc.GetY(), steps[i].y, 1e-9) << "step " << i;
  }
}

TEST_F(PdfDocument, BracketsBackslashesAndControlBytesPrintAsText) {
  TJPFpdf doc;
  Start(doc);
  doc.Write(6.5, "a(b)c\\d) ((");
  doc.Ln(0);
  // The length 7 keeps the NUL inside the string, where a plain C string would end. The control
  // bytes and the tab must come back as blanks: "P Q R S".
  doc.MultiCell(0, 4, "x) (y \\ z\r\n\\)\\(\\\\\r\n" + std::string("P\0Q\x01R\tS", 7));
  const std::string file = Save(doc);

  const ToolRun info = RunPoppler(Poppler::PdfInfo, {file});
  EXPECT_EQ(info.status, 0);
  // "rror" matches both "Error" and "error", wherever poppler prints its complaint.
  EXPECT_EQ((info.out + info.err).find("rror"), std::string::npos) << info.out << info.err;
  std::vector<std::string> got;
  for (const auto& line : Lines(Words(file))) got.push_back(Join(line));
  EXPECT_EQ(got, (std::vector<std::string>{"a(b)c\\d) ((", "x) (y \\ z", "\\)\\(\\\\", "P Q R S"}));
}

TEST_F(PdfDocument, GreekFlowingTextSurvivesAndForeignLettersAreDropped) {
  TJPFpdf doc;
  Start(doc);
  // The code page has no Ł, ó or ź, so of "Łódź" only the "d" is left; the Greek letters pass
  // through unchanged.
  doc.Write(6.5, Utf8ToCp1253("Δ Ω μ Ελλάδα αβγ Łódź"));
  const ToolRun r = RunPoppler(Poppler::PdfToText, {Save(doc), "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = GreekAsWritten(r.out);
  // Only the first line is compared, since poppler adds line ends and a form feed after the text.
  EXPECT_EQ(text.substr(0, text.find('\n')), "Δ Ω μ Ελλάδα αβγ d");
}

struct ImageList {
  int count = 0;
  std::string first;  // "width height color comp bpc" of the first picture
};

ImageList ListImages(const std::string& pdf) {
  const ToolRun r = RunPoppler(Poppler::PdfImages, {"-list", pdf});
  ImageList out;
  const std::vector<std::string> lines = testing::SplitLines(r.out);
  for (size_t i = 2; i < lines.size(); ++i) {  // after the header and its rule
    // page, num, type, width, height, color, comp, bpc, ...
    const std::vector<std::string> cols = testing::Words(lines[i]);
    // Rows with fewer than eight columns are skipped, so the indexes up to 7 below are in range.
    if (cols.size() < 8) continue;
    // The count is raised for each row, but the description is taken from the first one only.
    if (out.count++ == 0)
      out.first = cols[3] + " " + cols[4] + " " + cols[5] + " " + cols[6] + " " + cols[7];
  }
  return out;
}

TEST_F(PdfDocument, EveryKindOfPngIsPlacedAsEightBitRgb) {
  for (const auto kind : testing::AllPngKinds()) {
    const std::string png = dir_.File(std::string(testing::KindName(kind)) + ".png");
    testing::WritePng(png, kind);
    TJPFpdf doc;
    Start(doc);
    doc.Image(png, 10, 10, 170, 40);
    doc.Image(png, 10, 60, 17, 4);  // the same picture again is stored once
    const ImageList list = ListImages(Save(doc, std::string(testing::KindName(kind)) + ".pdf"));
    // poppler lists a picture once for each place it is drawn, so two placements count as 2.
    EXPECT_EQ(list.count, 2) << testing::KindName(kind);
    // Whatever the file's own colour type, the picture in the document has three components of 8
    // bits and its size in pixels is unchanged.
    EXPECT_EQ(list.first, std::to_string(testing::kPngWidth) + " " +
                              std::to_string(testing::kPngHeight) + " rgb 3 8")
        << testing::KindName(kind);
  }
}

// The first page of a document drawn at one pixel per millimetre.
class PageRaster {
 public:
  // 25.4 dots to the inch make one pixel a millimetre, so page positions can be used as pixel
  // coordinates. poppler adds "-1.ppm" to the prefix for a document of one page.
  PageRaster(const std::string& pdf, const std::string& prefix) {
    const ToolRun r =
        RunPoppler(Poppler::PdfToPpm, {"-r", "25.4", "-f", "1", "-l", "1", pdf, prefix});
    EXPECT_EQ(r.status, 0) << r.err;
    ppm_ = testing::ReadBytes(prefix + "-1.ppm");
    std::istringstream head(ppm_);
    std::string magic;
    int max = 0;
    head >> magic >> w_ >> h_ >> max;
    EXPECT_EQ(magic, "P6");
    // The header ends with one whitespace byte after the maximum value; the extra 1 steps over it
    // to the first colour byte.
    data_ = static_cast<size_t>(head.tellg()) + 1;
  }
  testing::Rgb Pixel(int xmm, int ymm) const {
    // Rows follow each other without padding, three bytes to a pixel.
    const size_t at = data_ + static_cast<size_t>((ymm * w_ + xmm) * 3);
    // A place beyond the data gives -1 for each colour, which matches no expected pixel, instead
    // of reading past the end.
    if (at + 2 >= ppm_.size()) return {-1, -1, -1};
    return testing::Rgb{static_cast<unsigned char>(ppm_[at]),
                        static_cast<unsigned char>(ppm_[at + 1]),
                        static_cast<unsigned char>(ppm_[at + 2])};
  }

 private:
  std::string ppm_;
  int w_ = 0, h_ = 0;
  size_t data_ = 0;
};

void ExpectNear(const testing::Rgb& got, const testing::Rgb& want) {
  // A difference of up to 8 steps of 255 is allowed, because the picture is scaled when the page
  // is drawn.
  EXPECT_NEAR(got.r, want.r, 8);
  EXPECT_NEAR(got.g, want.g, 8);
  EXPECT_NEAR(got.b, want.b, 8);
}

TEST_F(PdfDocument, PictureFillsItsBoxMeasuredFromTheTopLeft) {
  const std::string png = dir_.File("p.png");
  testing::WritePng(png, testing::PngKind::Rgb8);
  TJPFpdf doc;
  Start(doc);
  doc.Image(png, 10, 10, 170, 40);
  const PageRaster page(Save(doc), dir_.File("page"));
  const auto pixel = [&](int xmm, int ymm) { return page.Pixel(xmm, ymm); };
  // The middle of picture pixel (5, 3) lies at 95 mm, 30 mm.
  ExpectNear(pixel(95, 30), testing::ExpectedPixel(testing::PngKind::Rgb8, 5, 3));
  // The box runs from 10 to 180 mm across and from 10 to 50 mm down. The four points lie 5 mm
  // outside its left, top, bottom and right edges and must be white.
  for (const auto& [xmm, ymm] :
       {std::pair{5, 30}, std::pair{95, 5}, std::pair{95, 55}, std::pair{185, 30}}) {
    const testing::Rgb p = pixel(xmm, ymm);
    EXPECT_EQ(p.r + p.g + p.b, 3 * 255) << "outside the box at " << xmm << "," << ymm;
  }
}

// A letterhead is read once for all the documents of a run, but never stands in for a file that
// was replaced since, and a file removed since is an error naming it.
TEST_F(PdfDocument, PictureIsReusedOnlyWhileItsFileStaysTheSame) {
  const std::string png = dir_.File("letterhead.png");
  const auto place = [&](const std::string& name) {
    TJPFpdf doc;
    Start(doc);
    doc.Image(png, 10, 10, 170, 40);
    return Save(doc, name);
  };
  const testing::PngKind kinds[] = {testing::PngKind::Rgb8, testing::PngKind::Palette8Trns,
                                    testing::PngKind::Grey8};
  int n = 0;
  for (const auto kind : kinds) {
    // The path stays the same while its contents change, so a copy kept by name alone would show
    // the earlier picture.
    testing::WritePng(png, kind);
    // The first round must see the new file; the second places it unchanged, when a kept copy may
    // serve.
    for (int again = 0; again < 2; ++again, ++n) {
      const std::string name = "doc" + std::to_string(n);
      ExpectNear(PageRaster(place(name + ".pdf"), dir_.File(name)).Pixel(95, 30),
                 testing::ExpectedPixel(kind, 5, 3));
    }
  }
  std::filesystem::remove(png);
  // The picture was placed just before, so this also shows that a kept copy does not hide a
  // removed file.
  try {
    place("gone.pdf");
    ADD_FAILURE() << "no error for a removed picture";
  } catch (const PdfError& e) {
    EXPECT_NE(std::string(e.what()).find(png), std::string::npos) << e.what();
  }
}

TEST_F(PdfDocument, PictureErrorsNameTheExtensionOrTheFile) {
  const std::string good = dir_.File("good.png");
  testing::WritePng(good, testing::PngKind::Rgb8);
  const std::string bytes = testing::ReadBytes(good);
  // The shortened file has a valid start and the right extension, so the error can only come from
  // reading its contents.
  testing::WriteBytes(dir_.File("cut.png"), bytes.substr(0, bytes.size() - 20));

  struct Case {
    std::string file, want;  // the whole message, or "" when it must only name the file
  };
  // The message repeats the extension as the caller wrote it, "JPEG" in capitals. In
  // "v1.5/letterhead" the dot belongs to the folder, so the file counts as having no extension.
  const Case cases[] = {
      {dir_.File("letter.jpg"), "JPFPDF error: Invalid extension from image: jpg"},
      {dir_.File("LOGO.JPEG"), "JPFPDF error: Invalid extension from image: JPEG"},
      {dir_.File("scan.gif"), "JPFPDF error: Invalid extension from image: gif"},
      {dir_.File("v1.5/letterhead"),
       "JPFPDF error: Image file has no extension: " + dir_.File("v1.5/letterhead")},
      {dir_.File("missing.png"), ""},
      {dir_.File("cut.png"), ""},
  };
  // One document takes all the refused pictures in turn, so an error must not stop it from being
  // used further.
  TJPFpdf doc;
  Start(doc);
  for (const auto& c : cases) {
    try {
      doc.Image(c.file, 10, 10, 170, 40);
      ADD_FAILURE() << "no error for " << c.file;
    } catch (const PdfError& e) {
      const std::string what = e.what();
      if (!c.want.empty()) {
        EXPECT_EQ(what, c.want);
      } else {
        EXPECT_EQ(what.rfind("JPFPDF error: ", 0), 0u) << what;
        EXPECT_NE(what.find(c.file), std::string::npos) << what;
      }
    }
  }
  // The refused pictures leave the document whole.
  doc.Image(good, 10, 10, 170, 40);
  doc.Write(6.5, "after");
  EXPECT_EQ(ListImages(Save(doc)).count, 1);
}

TEST_F(PdfDocument, FailedSaveNamesTheFileAndKeepsTheOldOne) {
  struct Case {
    const char* what;
    // The preparation runs in the loop just before its own save, not when the table is built.
    std::function<std::string()> prepare;  // gives the target
    bool keepsOld;
  };
  std::vector<Case> cases = {
      {"read-only file",
       [&] {
         const std::string f = dir_.File("ro/old.pdf");
         std::filesystem::create_directory(dir_.File("ro"));
         testing::WriteBytes(f, "old contents");
         ::chmod(f.c_str(), 0444);
         return f;
       },
       true},
      {"missing folder", [&] { return dir_.File("nowhere/new.pdf"); }, false},
      {"folder in the way",
       [&] {
         std::filesystem::create_directories(dir_.File("busy/doc.pdf"));
         return dir_.File("busy/doc.pdf");
       },
       false},
  };
  if (::geteuid() != 0)  // root writes into any folder
    cases.push_back({"read-only folder",
                     [&] {
                       std::filesystem::create_directory(dir_.File("locked"));
                       testing::WriteBytes(dir_.File("locked/old.pdf"), "old contents");
                       ::chmod(dir_.File("locked").c_str(), 0555);
                       return dir_.File("locked/old.pdf");
                     },
                     true});
  for (const auto& c : cases) {
    const std::string target = c.prepare();
    const std::string folder = std::filesystem::path(target).parent_path();
    TJPFpdf doc;
    Start(doc);
    doc.Write(6.5, "new");
    try {
      doc.Output(target);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const PdfError& e) {
      // The message must name the file asked for, not a temporary one that the writer may have
      // used.
      EXPECT_NE(std::string(e.what()).find(target), std::string::npos)
          << c.what << ": " << e.what();
    }
    if (c.keepsOld) {
      EXPECT_EQ(testing::ReadBytes(target), "old contents") << c.what;
      size_t entries = 0;
      for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++entries;
      // The old document must be the folder's only entry.
      EXPECT_EQ(entries, 1u) << c.what << ": a temporary file was left behind";
    }
  }
}

TEST_F(PdfDocument, TextLinesAndTheUtf8TwinFollowTheWrittenLines) {
  TJPFpdf doc;
  Start(doc);
  doc.Write(6.5, "Title\r");
  doc.Ln(0);
  doc.Write(6.5, Utf8ToCp1253("Δοκιμή €"));
  doc.Ln(0);
  doc.MultiCell(0, 4, "one\r\ntwo (2)\r\n\r\n" + std::string(100, 'z') + "\r\n");
  doc.MultiCell(0, 4, "");
  doc.MultiCell(0, 4, "\r\n");
  doc.MultiCell(0, 4, "no line end");
  // The 100 letters take two printed lines but remain one text line. MultiCell with an empty text
  // adds no text line, though it takes up space on the page; the one with only CR LF adds the
  // empty line before the last.
  const std::vector<std::string> want = {"Title", Utf8ToCp1253("Δοκιμή €"), "one", "two (2)",
                                         "",      std::string(100, 'z'),    "",    "no line end"};
  EXPECT_EQ(doc.TextLines(), want);

  SaveDocument(doc, dir_.File("report.pdf"), true);
  // The twin is UTF-8 with a plain line feed after each line, the last one included, whatever line
  // ends the text had.
  EXPECT_EQ(testing::ReadBytes(dir_.File("report.txt")),
            "Title\nΔοκιμή €\none\ntwo (2)\n\n" + std::string(100, 'z') + "\n\nno line end\n");
  EXPECT_EQ(ListImages(dir_.File("report.pdf")).count, 0);  // the PDF itself was written and opens

  TJPFpdf plain;
  Start(plain);
  plain.Write(6.5, "x");
  SaveDocument(plain, dir_.File("plain.pdf"), false);
  EXPECT_TRUE(std::filesystem::exists(dir_.File("plain.pdf")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("plain.txt")));
}

// What a window that follows a document hears: the document, then after every page how much of the
// text is laid out, each time with a chance to process its events.
struct FollowingWindow : NullWindowPort {
  // The calls are written into one list, so the test can compare their order as well as their
  // numbers.
  void BeginDocument(const std::string& file, uint64_t totalText) override {
    heard.push_back("begin " + file + " " + std::to_string(totalText));
  }
  void DocumentProgress(uint64_t textDone) override {
    heard.push_back("done " + std::to_string(textDone));
  }
  void ProcessPendingEvents() override { heard.push_back("events"); }
  std::vector<std::string> heard;
};

TEST_F(PdfDocument, AFollowingWindowHearsOfEveryPage) {
  std::string text;
  std::vector<size_t> after;  // bytes of the text up to the end of each line
  for (int i = 1; i <= 200; ++i) {
    text += "L" + std::to_string(i) + " item\r\n";
    // Positions count both bytes of the CR LF, as the progress numbers do.
    after.push_back(text.size());
  }
  const std::string closing = "Sfarsit";
  const size_t total = text.size() + closing.size();
  FollowingWindow window;
  TJPFpdf doc;
  const std::string file = dir_.File("Lista_OK_144.pdf");
  // The target is named before the window is attached, and the window's first message must carry
  // that name.
  doc.NameTarget(file);
  doc.ReportProgress(window, total);
  Start(doc);
  doc.MultiCell(0, 4, text);  // 66 lines a page: pages end after lines 66, 132 and 198
  doc.Write(4.5, closing);
  doc.Output(file);
  EXPECT_EQ(window.heard, (std::vector<std::string>{"begin " + file + " " + std::to_string(total),
                                                    "done " + std::to_string(after[65]), "events",
                                                    "done " + std::to_string(after[131]), "events",
                                                    "done " + std::to_string(after[197]), "events",
                                                    "done " + std::to_string(total), "events"}));
  EXPECT_EQ(doc.PageCount(), 4);
}

TEST_F(PdfDocument, TextBeforeTheFirstPageStartsOneAndAnEmptyDocumentStillHasAPage) {
  TJPFpdf early;
  early.SetFont(FontStyle::Regular, 10);
  // Write opens the first page itself, with the font that was set before there was a page.
  early.Write(6.5, "early");
  EXPECT_EQ(early.PageCount(), 1);
  EXPECT_EQ(Join(Lines(Words(Save(early, "early.pdf"))).at(0)), "early");

  TJPFpdf empty;
  // Nothing was added to this document; saving it must still give a readable file with one page.
  const ToolRun info = RunPoppler(Poppler::PdfInfo, {Save(empty, "empty.pdf")});
  EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;

  TJPFpdf noFont;
  noFont.AddPage();
  // Starting a page does not bring a font with it, so text before SetFont is refused.
  EXPECT_THROW(noFont.Write(6.5, "x"), PdfError);
}

TEST_F(PdfDocument, ReplacingAnEarlierDocumentLeavesOnlyTheNewOne) {
  for (const char* text : {"first run", "second run"}) {
    TJPFpdf doc;
    Start(doc);
    doc.Write(6.5, text);
    // Both rounds save under one name, so the second save has to replace a file that exists.
    Save(doc, "Lista_OK_144.pdf");
  }
  EXPECT_EQ(Join(Lines(Words(dir_.File("Lista_OK_144.pdf"))).at(0)), "second run");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_.Path())) ++entries;
  // Besides the wanted words this catches a temporary file or a second copy left in the folder.
  EXPECT_EQ(entries, 1u);
}

TEST_F(PdfDocument, MultiPageDocumentsWithBothFontsAndThePicturePassQpdfCheck) {
  const std::string png = dir_.File("p.png");
  testing::WritePng(png, testing::PngKind::Rgb8);
  std::filesystem::create_directory(dir_.File("elsewhere"));
  struct Case {
    const char* what;
    std::string target;  // named before the first page; "" for none
    std::string file;    // given to Output
  };
  const Case cases[] = {
      {"named target", dir_.File("named.pdf"), dir_.File("named.pdf")},
      {"no target", "", dir_.File("unnamed.pdf")},
      {"saved elsewhere", dir_.File("first.pdf"), dir_.File("elsewhere/moved.pdf")},
  };
  for (const Case& c : cases) {
    TJPFpdf doc;
    if (!c.target.empty()) doc.NameTarget(c.target);
    Start(doc, FontStyle::Bold);
    doc.Image(png, 10, 10, 170, 40);
    // The feed of 45 mm moves from 10 to 55 mm, below the picture, which itself does not move the
    // position.
    doc.Ln(45);
    doc.Write(6.5, "Title (bold) \\ " + Utf8ToCp1253("Ελλάδα"));
    doc.Ln(0);
    // The smaller size lets lines of up to 106 characters fit, while the height of 4 mm still
    // decides how many stand on a page.
    doc.SetFont(FontStyle::Regular, 8);
    std::string text;
    for (int i = 0; i < 150; ++i)
      text += "line " + std::to_string(i) + " with words to justify " + std::string(60, 'w') +
              " and more words\r\n";
    doc.MultiCell(0, 4, text);
    doc.AddPage();
    doc.Image(png, 10, 10, 17, 4);  // the picture again, on a later page
    doc.SetFont(FontStyle::Bold, 10);
    doc.Write(6.5, "end");
    doc.Output(c.file);
    // The 150 lines below the title run over three pages, and AddPage makes the fourth.
    EXPECT_GE(doc.PageCount(), 4) << c.what;

    EXPECT_EQ(QpdfFindings(c.file, dir_.File("qpdf.txt")), "") << c.what;
    EXPECT_EQ(ListImages(c.file).count, 2) << c.what;
    const ToolRun fonts = RunPoppler(Poppler::PdfFonts, {c.file});
    // The blank after the name matters: it keeps "Courier" from being found inside "Courier-Bold".
    EXPECT_NE(fonts.out.find("Courier-Bold "), std::string::npos) << c.what << fonts.out;
    EXPECT_NE(fonts.out.find("Courier "), std::string::npos) << c.what << fonts.out;
  }
  // Only the documents themselves are left: no temporary file, nothing at the unused target.
  EXPECT_EQ(EntriesIn(dir_.Path()), 5u);  // p.png, qpdf.txt, named, unnamed, elsewhere/
  // The folder holds the moved document and nothing besides.
  EXPECT_EQ(EntriesIn(dir_.File("elsewhere")), 1u);
}

TEST_F(PdfDocument, TwoThousandPagesPassQpdfCheck) {
  TJPFpdf doc;
  const std::string file = dir_.File("long.pdf");
  doc.NameTarget(file);
  Start(doc);
  std::string text;
  // 66 lines a page: the last page holds the 2,000th.
  for (int i = 0; i < 66 * 1999 + 1; ++i) text += "row " + std::to_string(i) + "\r\n";
  // 131,935 lines go in with one call, so all the breaks up to page 2,000 happen inside it.
  doc.MultiCell(0, 4, text);
  doc.Output(file);
  ASSERT_EQ(doc.PageCount(), 2000);

  EXPECT_EQ(QpdfFindings(file, dir_.File("qpdf.txt")), "");
  const ToolRun info = RunPoppler(Poppler::PdfInfo, {file});
  EXPECT_NE(info.out.find("Pages:           2000\n"), std::string::npos) << info.out;
  const ToolRun last = RunPoppler(Poppler::PdfToText, {"-f", "2000", "-l", "2000", file, "-"});
  // Rows are counted from 0, so the only one on the last page is number 131,934.
  EXPECT_EQ(last.out.substr(0, last.out.find('\n')), "row " + std::to_string(66 * 1999));
}

TEST_F(PdfDocument, FailureMidDocumentLeavesTheOldDocumentAndNoTemporaryFile) {
  // The numbers change from row to row, so the pages do not compress away to nothing and their
  // output passes the limit of 64 KiB.
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += std::to_string(i * 7919) + " " + std::to_string(i * 104729) + " QSO row\r\n";
  struct Case {
    const char* what;
    bool named;
    bool limitFileSize;  // writing fails part way through; otherwise the document is dropped
    bool callersThread;  // pages compressed and written without the writing thread
  };
  const Case cases[] = {
      {"write fails, named target", true, true, false},
      {"write fails, no target", false, true, false},
      {"dropped unsaved", true, false, false},
      {"write fails on the caller's thread", true, true, true},
      {"dropped unsaved on the caller's thread", true, false, true},
  };
  for (const Case& c : cases) {
    // The folder's name is built from the three flags, such as "fnwt", so no case meets another's
    // files.
    const std::string folder =
        dir_.File(std::string("f") + (c.named ? "n" : "u") + (c.limitFileSize ? "w" : "d") +
                  (c.callersThread ? "c" : "t"));
    std::filesystem::create_directory(folder);
    const std::string target = folder + "/Lista_OK_144.pdf";
    testing::WriteBytes(target, "old contents");
    std::string error;
    {
      // The document lives only in this block, so the checks after it see the folder as its
      // destructor leaves it.
      TJPFpdf doc;
      if (c.named) doc.NameTarget(target);
      if (c.callersThread) doc.WriteOnCallersThread();
      Start(doc);
      try {
        // The limit is held inside the try block, so it is gone before the test reads the files
        // again. RLIM_INFINITY leaves the cases that are only dropped without one.
        const FileSizeLimit limit(c.limitFileSize ? 64 * 1024 : RLIM_INFINITY);
        doc.MultiCell(0, 4, text);
        // The dropped cases never reach Output: the text is laid out and the document is
        // destroyed.
        if (c.limitFileSize) doc.Output(target);
      } catch (const PdfError& e) {
        error = e.what();
      }
      if (c.limitFileSize) {
        EXPECT_EQ(error.rfind("JPFPDF error: ", 0), 0u) << c.what << ": " << error;
        // The system's own reason must reach the message, so that a full or limited disk can be
        // told from other failures.
        EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << c.what << ": " << error;
        // Without a named target the writing may fail before Output has given a name, so only the
        // named cases must mention the file.
        if (c.named) {
          EXPECT_NE(error.find(target), std::string::npos) << c.what << ": " << error;
        }
        // The document stays broken: saving again gives the error again, never a half file.
        EXPECT_THROW(doc.Output(target), PdfError) << c.what;
      }
    }
    // The old file must be whole after the failure, so the new one may not be written over it in
    // place.
    EXPECT_EQ(testing::ReadBytes(target), "old contents") << c.what;
    EXPECT_EQ(EntriesIn(folder), 1u) << c.what << ": a temporary file was left behind";
  }
}

// A document as the reports make one: Greek flowing text, a line break inside a Write, and a
// MultiCell of `rows` lines with CR LF ends, an empty line and Greek, over several pages when long.
void WriteTwinSample(TJPFpdf& doc, int rows) {
  // A negative count is the sign for a document without text: it has neither a page nor a font
  // before it is saved.
  if (rows < 0) return;  // no text at all
  doc.AddPage();
  doc.SetFont(FontStyle::Bold, 10);
  doc.Write(6.5, Utf8ToCp1253("Έλεγχος QSO (Ω) — ") + "\r");
  doc.Write(6.5, "continued\nsame call");
  doc.Ln(0);
  doc.SetFont(FontStyle::Regular, 8);
  std::string text = "first\r\n\r\n" + Utf8ToCp1253("Γειά σου κόσμε €") + "\r\n";
  // The filling runs from no letter to 149, so some rows take two printed lines but must still be
  // one line in the twin.
  for (int i = 0; i < rows; ++i)
    text += "YO" + std::to_string(i) + " 144 " + std::string(static_cast<size_t>(i % 150), 'q') +
            " " + Utf8ToCp1253("λάθος") + "\r\n";
  doc.MultiCell(0, 4, text);
  doc.MultiCell(0, 4, "");
  doc.Ln(5);
  doc.Write(4.5, "end");
}

// Documents written on several threads at once compress their pages themselves: the file is the
// same, byte for byte, and the choice comes too late once a page is written.
TEST_F(PdfDocument, WritingOnTheCallersThreadGivesTheSameFile) {
  std::vector<std::string> files;
  for (const bool callersThread : {false, true}) {
    const std::string name = callersThread ? "callers.pdf" : "thread.pdf";
    TJPFpdf doc;
    doc.NameTarget(dir_.File(name));
    if (callersThread) doc.WriteOnCallersThread();
    WriteTwinSample(doc, 3000);
    // Many pages are needed for the comparison to cover the work of the writing thread.
    ASSERT_GT(doc.PageCount(), 20);
    files.push_back(testing::ReadBytes(Save(doc, name)));
  }
  // The two files have different names, so equal bytes also show that the name is not part of the
  // contents.
  EXPECT_EQ(files[0], files[1]);

  TJPFpdf late;
  late.NameTarget(dir_.File("late.pdf"));
  // Start opens a page, and from then on the way of writing can no longer be chosen.
  Start(late);
  EXPECT_THROW(late.WriteOnCallersThread(), PdfError);
}

TEST_F(PdfDocument, StreamedTwinHasTheBytesOfTheTwinFromTextLines) {
  struct Case {
    const char* what;
    int rows;
    int minPages;
  };
  // The long case crosses several of the twin's write-outs.
  const Case cases[] = {
      {"one page", 3, 1},
      {"several pages", 40000, 50},
      {"no text", -1, 1},
  };
  for (const Case& c : cases) {
    const std::string folder = dir_.File(std::to_string(c.rows));
    std::filesystem::create_directory(folder);
    // This document keeps its lines in memory and writes the twin from them when it is saved; it
    // is the pattern for the streamed one.
    TJPFpdf kept;
    WriteTwinSample(kept, c.rows);
    SaveDocument(kept, folder + "/kept.pdf", true);

    TJPFpdf streamed;
    streamed.NameTarget(folder + "/streamed.pdf");
    // Without kept lines the twin can only come from the stream, which the empty TextLines below
    // confirms. The stream is set up before any text is written.
    streamed.KeepTextLines(false);
    streamed.StreamTextTwin(folder + "/streamed.txt");
    WriteTwinSample(streamed, c.rows);
    SaveDocument(streamed, folder + "/streamed.pdf", true);

    EXPECT_GE(streamed.PageCount(), c.minPages) << c.what;
    EXPECT_TRUE(streamed.TextLines().empty()) << c.what;
    const std::string want = testing::ReadBytes(folder + "/kept.txt");
    // Only the case without text may give an empty twin; otherwise two empty files would pass as
    // equal.
    EXPECT_EQ(want.empty(), c.rows < 0) << c.what;
    // A plain comparison is tested, so a difference in the long case does not print both texts.
    EXPECT_TRUE(testing::ReadBytes(folder + "/streamed.txt") == want) << c.what;
    // Two documents and two twins make four entries.
    EXPECT_EQ(EntriesIn(folder), 4u) << c.what << ": a temporary file was left behind";
  }
  // The twin is UTF-8, one line per line written.
  EXPECT_EQ(testing::ReadBytes(dir_.File("3/streamed.txt")),
            "Έλεγχος QSO (Ω) — \ncontinued\nsame call\nfirst\n\nΓειά σου κόσμε €\n"
            "YO0 144  λάθος\nYO1 144 q λάθος\nYO2 144 qq λάθος\nend\n");

  TJPFpdf late;
  Start(late);
  late.Write(6.5, "x");
  // A line has been written already and would be absent from the twin, so the call is refused.
  EXPECT_THROW(late.StreamTextTwin(dir_.File("late.txt")), PdfError);
}

TEST_F(PdfDocument, TwinFailuresKeepTheOldTwinAndLeaveNoTemporaryFile) {
  // Long lines repeated: the pages compress far below the twin's size.
  std::string text;
  // 8,000 lines of 151 bytes in the twin are 1,208,000 bytes, more than the limit of 524,288,
  // while the repeated letters keep the PDF below it.
  for (int i = 0; i < 8000; ++i) text += std::string(150, 'e') + "\r\n";
  struct Case {
    const char* what;
    std::string twin;      // relative to the case's folder
    bool readOnlyOldTwin;  // otherwise an old twin is writable (when its folder exists)
    rlim_t fileSizeLimit;  // RLIM_INFINITY for none
    // How the case ends: a normal save, a save into a folder that does not exist, or no save at
    // all.
    enum { Save, SaveElsewhereFails, Drop } end;
    int error;  // the system's reason, 0 when nothing is thrown
    bool pdfWritten;
  };
  // In the first three rows the twin fails but the PDF is still written. In the fourth the PDF
  // fails, and the finished text must not replace the old twin either.
  const Case cases[] = {
      {"twin larger than the file size limit", "doc.txt", false, 512 * 1024, Case::Save, EFBIG,
       true},
      {"twin in a missing folder", "nowhere/doc.txt", false, RLIM_INFINITY, Case::Save, ENOENT,
       true},
      {"read-only twin", "doc.txt", true, RLIM_INFINITY, Case::Save, EACCES, true},
      {"document fails", "doc.txt", false, RLIM_INFINITY, Case::SaveElsewhereFails, ENOENT, false},
      {"dropped unsaved", "doc.txt", false, RLIM_INFINITY, Case::Drop, 0, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string folder = dir_.File("c" + std::to_string(n++));
    std::filesystem::create_directory(folder);
    const std::string pdf = folder + "/doc.pdf";
    const std::string twin = folder + "/" + c.twin;
    // The case with the missing folder can have no old twin, so the checks of its contents are
    // skipped there.
    const bool hasOld = std::filesystem::exists(std::filesystem::path(twin).parent_path());
    if (hasOld) testing::WriteBytes(twin, "old twin");
    if (c.readOnlyOldTwin) ::chmod(twin.c_str(), 0444);
    // The expected entries are the old twin and the PDF, as far as they exist: 2 in the first row,
    // 1 in the second, where there is only the PDF.
    const size_t entries = (hasOld ? 1u : 0u) + (c.pdfWritten ? 1u : 0u);
    std::string error;
    {
      TJPFpdf doc;
      doc.NameTarget(pdf);
      doc.KeepTextLines(false);
      try {
        const FileSizeLimit limit(c.fileSizeLimit);
        // The stream is opened before Start, as it is refused after text. It stands inside the try
        // block because a twin that cannot be opened may be reported here or only at the save.
        doc.StreamTextTwin(twin);
        Start(doc);
        doc.MultiCell(0, 4, text);
        if (c.end == Case::Save) SaveDocument(doc, pdf, true);
        if (c.end == Case::SaveElsewhereFails) SaveDocument(doc, folder + "/none/doc.pdf", true);
      } catch (const PdfError& e) {
        error = e.what();
      }
      // Gone as soon as the document has failed, not only when it is dropped.
      if (c.end != Case::Drop) {
        // The document still exists at this point, so its destructor cannot be what cleared the
        // folder.
        EXPECT_EQ(EntriesIn(folder), entries) << c.what << ": a temporary file was left behind";
      }
    }
    if (c.error == 0) {
      EXPECT_EQ(error, "") << c.what;
    } else {
      EXPECT_EQ(error.rfind("JPFPDF error: ", 0), 0u) << c.what << ": " << error;
      EXPECT_NE(error.find(std::strerror(c.error)), std::string::npos) << c.what << ": " << error;
      // Where the PDF was written the failure was the twin's, so the message must give the twin's
      // path in quotes.
      if (c.pdfWritten) {
        EXPECT_NE(error.find("\"" + twin + "\""), std::string::npos) << c.what << ": " << error;
      }
    }
    EXPECT_EQ(std::filesystem::exists(pdf), c.pdfWritten) << c.what;
    if (hasOld) {
      EXPECT_EQ(testing::ReadBytes(twin), "old twin") << c.what;
    }
    // Counted again after the document is destroyed, which for the dropped case is the only check
    // of the folder.
    EXPECT_EQ(EntriesIn(folder), entries) << c.what << ": a temporary file was left behind";
  }
}

}  // namespace
}  // namespace corvane
