/*
 * Runs WriteRankings on a prepared run state and reads back the national and the world ranking PDF
 * with poppler's tools. The fixture sets up a program folder with the letterhead, an output
 * folder, a clock and a window; each test fills the band and multi-band lists, calls
 * WriteRankings, and checks text, positions, pages or the record of written files. PDF text is
 * compared with blanks collapsed, while the text twins are compared to the last blank. The last
 * two tests make one of the documents fail and check what is left on disk and in the record.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "pdf/pdf.h"
#include "ranking/ranking.h"
#include "ranking_fixture.h"
#include "tests/support/poppler.h"
#include "tests/support/quiet_state.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using fixture::MultibandRecord;
using fixture::RankingLine;
using testing::Poppler;
using testing::ReadBytes;
using testing::RunPoppler;
using testing::SplitLines;
using testing::TempFolder;

// The headers keep their full spacing because the text twins must match it exactly; comparisons
// with PDF text pass them through Squeeze first.
const std::string kBandHeader = "Loc    Scor   Call        qso:  Tot  Vld   YO";
const std::string kCheckHeader = " Nr    Scor   Call        qso:  Tot  Vld   YO";
const std::string kMultiHeader =
    "Loc    Scor   Indicativ         144    432   1296   2300   5700  10300  24200 MHz";
// Six band columns, each seven characters wide, for an entrant with points on 144 MHz only.
const std::string kNoOtherBands = "      0      0      0      0      0      0";

// Blanks collapsed and trimmed: the text extractor only approximates runs of blanks.
std::string Squeeze(const std::string& s) {
  // Leading blanks vanish because a blank is added only once there is text. The form feed counts
  // as a blank since pdftotext puts one at page ends, where it would otherwise stick to the next
  // page's first line.
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == '\f' || c == '\r') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The non-empty lines of a document (or of one page), as pdftotext lays them out.
std::vector<std::string> PdfLines(const std::string& pdf, int page = 0) {
  // Page 0 means the whole document; any higher number is given as both first and last page. The
  // final "-" sends the text to standard output.
  std::vector<std::string> args{"-layout"};
  if (page > 0) args.insert(args.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
  args.insert(args.end(), {pdf, "-"});
  std::vector<std::string> out;
  for (const auto& line : SplitLines(RunPoppler(Poppler::PdfToText, args).out))
    if (!Squeeze(line).empty()) out.push_back(Squeeze(line));
  return out;
}

// Gives -1 when pdfinfo prints no page count, so a missing or unreadable PDF fails a minimum-pages
// check instead of passing it.
int PageCount(const std::string& pdf) {
  std::smatch m;
  const std::string info = RunPoppler(Poppler::PdfInfo, {pdf}).out;
  return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

// Section titles and column headers in document order, squeezed.
std::vector<std::string> Outline(const std::vector<std::string>& lines) {
  // Expects squeezed lines: the check log header begins with a blank in its full form and matches
  // "Nr " only after trimming. "Loc " catches both the band and the multi-band header.
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.rfind("Categoria", 0) == 0 || l.rfind("Checklogs", 0) == 0 || l.rfind("Loc ", 0) == 0 ||
        l.rfind("Nr ", 0) == 0)
      out.push_back(l);
  return out;
}

struct PlacedLine {
  int page;
  double top;  // points from the top edge
  std::string text;
};

// Lines rebuilt from the word boxes: words sharing a page and a top edge.
std::vector<PlacedLine> PlacedLines(const std::string& pdf) {
  // The pattern matches either a page tag or a word. Words join the previous line only when they
  // directly follow it in the output, on the same page and within half a point of its top, so two
  // lines of equal height on different pages stay apart.
  const std::string html = RunPoppler(Poppler::PdfToText, {"-bbox", pdf, "-"}).out;
  const std::regex tag(R"re(<page |<word xMin="[^"]*" yMin="([^"]*)"[^>]*>([^<]*)</word>)re");
  std::vector<PlacedLine> out;
  int page = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), tag); it != std::sregex_iterator();
       ++it) {
    // Only the word alternative fills group 1, so an unmatched group means a page tag. Counting
    // here makes the first page number 1.
    if (!(*it)[1].matched) {
      ++page;
      continue;
    }
    const double top = std::stod((*it)[1]);
    if (!out.empty() && out.back().page == page && std::abs(out.back().top - top) < 0.5)
      out.back().text += " " + (*it)[2].str();
    else
      out.push_back({page, top, (*it)[2].str()});
  }
  return out;
}

// The leading "::" is needed: inside corvane, plain "testing" finds the project's own support
// namespace, not GoogleTest's.
class RankingDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "prog" / "_Res");
    fs::create_directories(root_ / "out");
    fs::copy_file(CORVANE_LETTERHEAD, root_ / "prog" / "_Res" / "Antet_VLQ.png");
    // The program folder must end in a slash because Letterhead() appends "_Res/" directly to it;
    // the output folder is stored without one.
    st_.settings.programFolder = (root_ / "prog").string() + "/";
    st_.settings.outputFolder = (root_ / "out").string();
    st_.settings.contestYear = "23";
    st_.ports.clock = &clock_;
    st_.ports.window = &window_;
  }

  std::string Out(const std::string& name) const { return (root_ / "out" / name).string(); }
  std::string Letterhead() const { return st_.settings.programFolder + "_Res/Antet_VLQ.png"; }
  std::vector<std::string> Twin(const std::string& name) const {
    return SplitLines(ReadBytes(Out(name)));
  }
  // Adds to the band's list without clearing it. The index follows the columns of the multi-band
  // header: 0 is 144 MHz, 1 is 432, 3 is 2300, 4 is 5700 and 6 is 24200.
  void SetBand(int index, const std::vector<std::string>& lines) {
    for (const auto& l : lines) st_.lists.BandResults[static_cast<size_t>(index)].Add(l);
  }

  // The order of these members matters: root_ is initialised from folder_, and st_ holds pointers
  // to clock_ and window_, so it comes last and is destroyed before them.
  TempFolder folder_;
  const fs::path root_ = folder_.Path();
  ManualClock clock_;
  NullWindowPort window_;
  testing::QuietState st_;
};

TEST_F(RankingDocuments, EmptyRunPrintsOnlyTheAlwaysPrintedSections) {
  const auto start = clock_.Now();
  WriteRankings(st_);

  // The national document is written before the world one; the two failure tests below depend on
  // this order.
  EXPECT_EQ(st_.record.writtenFiles,
            (std::vector<std::string>{Out("CLASAMENT-YO.pdf"), Out("CLASAMENT-WW.pdf")}));
  EXPECT_EQ(window_.documents_, st_.record.writtenFiles);  // the window follows each
  EXPECT_EQ(clock_.Now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(window_.max_, 1);

  const std::string mh = Squeeze(kMultiHeader), bh = Squeeze(kBandHeader);
  EXPECT_EQ(
      PdfLines(Out("CLASAMENT-YO.pdf")),
      (std::vector<std::string>{"DRAVELEN", "Editia 2023", "- C L A S A M E N T -",
                                "Categoria Seniori (SOMB)", mh, "Categoria Echipe (MOMB)", mh}));
  const auto world = PdfLines(Out("CLASAMENT-WW.pdf"));
  ASSERT_GE(world.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(world.begin(), world.begin() + 3),
            (std::vector<std::string>{"DRAVELEN", "KELD VHF-UHF-SHF Editia 2023",
                                      "- C L A S A M E N T -"}));
  // The 144 and 432 MHz sections and both multi-band sections are printed even when empty. The
  // five higher bands and the check logs leave no title at all.
  EXPECT_EQ(Outline(world),
            (std::vector<std::string>{"Categoria SOSB 144 MHz", bh, "Categoria MOSB 144 MHz", bh,
                                      "Categoria SOSB 432 MHz", bh, "Categoria MOSB 432 MHz", bh,
                                      "Categoria SOMB", mh, "Categoria MOMB", mh}));
}

TEST_F(RankingDocuments, LineFeedsBetweenBlocks) {
  // Five empty bands still move the position by their opening and closing.
  WriteRankings(st_);
  struct Case {
    const char* file;
    std::string from, to;
    double mm;
  };
  // Distances in millimetres between the tops of two titles. The five empty bands after 432 MHz
  // print nothing but add 11 mm each, so the world's SOMB title stands 31 + 55 = 86 mm below the
  // last band title.
  const Case cases[] = {
      {"CLASAMENT-YO.pdf", "DRAVELEN", "Categoria Seniori (SOMB)", 27.5},
      {"CLASAMENT-YO.pdf", "Categoria Seniori (SOMB)", "Categoria Echipe (MOMB)", 22},
      {"CLASAMENT-WW.pdf", "DRAVELEN", "Categoria SOSB 144 MHz", 27.5},
      {"CLASAMENT-WW.pdf", "Categoria SOSB 144 MHz", "Categoria MOSB 144 MHz", 22},
      {"CLASAMENT-WW.pdf", "Categoria MOSB 144 MHz", "Categoria SOSB 432 MHz", 31},
      {"CLASAMENT-WW.pdf", "Categoria MOSB 432 MHz", "Categoria SOMB", 31 + 5 * 11},
      {"CLASAMENT-WW.pdf", "Categoria SOMB", "Categoria MOMB", 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    const auto lines = PlacedLines(Out(c.file));
    const PlacedLine *from = nullptr, *to = nullptr;
    // The texts must match a whole rebuilt line, its words joined by single blanks. If a text
    // occurred twice, the last one would be measured.
    for (const auto& l : lines) {
      if (l.text == c.from) from = &l;
      if (l.text == c.to) to = &l;
    }
    ASSERT_TRUE(from && to);
    // Tops are counted afresh on each page, so the difference means something only within one
    // page.
    EXPECT_EQ(from->page, to->page);
    // PDF points are 1/72 inch: a gap of 22 mm reads as about 62.4 points.
    EXPECT_NEAR((to->top - from->top) * 25.4 / 72, c.mm, 0.1);
  }
}

TEST_F(RankingDocuments, SectionsInBandOrderWithTheirStandings) {
  // YO5XYZ is entered both in SOSB and as a check log, so it must appear in the 144 MHz standings
  // and again under Checklogs, with places counted separately.
  SetBand(0, {RankingLine("SOSB", 1480, "YO5XYZ", 57, 40, 3),
              RankingLine("SOSB", 900, "YO2AAA", 31, 20, 5),
              RankingLine("MOSB", 2210, "YO8KZZ", 80, 66, 12), RankingLine("CL", 0, "YO5XYZ")});
  SetBand(1, {RankingLine("SOSB", 660, "YO5XYZ", 20, 15, 2)});
  SetBand(3, {RankingLine("CL", 0, "YO7CL", 4, 2, 1)});        // 2300: check logs only
  SetBand(4, {RankingLine("MOSB", 1200, "YO8KZZ", 3, 2, 2)});  // 5700: multi-operator only
  SetBand(6, {RankingLine("SOSB", 30, "YO5XYZ", 1, 1, 1)});    // 24200
  // The records are added out of ranking order on purpose. Code 2 is SOMB and 4 is MOMB; YO2AAA
  // with code 1 must appear in no multi-band section, and DL1XX only in the world document.
  st_.lists.MultibandTable.Add(
      MultibandRecord("YO5XYZ", "2", {"1480", "660", "0", "0", "0", "0", "30"}));
  st_.lists.MultibandTable.Add(
      MultibandRecord("DL1XX", "2", {"5000", "0", "0", "0", "0", "0", "0"}));
  st_.lists.MultibandTable.Add(
      MultibandRecord("YO8KZZ", "4", {"2210", "0", "0", "0", "1200", "0", "0"}));
  st_.lists.MultibandTable.Add(
      MultibandRecord("YO2AAA", "1", {"900", "0", "0", "0", "0", "0", "0"}));
  st_.settings.textTwins = true;
  WriteRankings(st_);

  const std::string title1 = "    DRAVELEN",
                    title3 = "                        - C L A S A M E N T -";
  // The text twins hold exactly what was written, blanks included.
  EXPECT_EQ(Twin("CLASAMENT-YO.txt"),
            (std::vector<std::string>{
                title1, "                             Editia 2023", title3,
                "Categoria Seniori (SOMB)", kMultiHeader,
                "  1    2170   YO5XYZ           1480    660      0      0      0      0     30",
                "Categoria Echipe (MOMB)", kMultiHeader,
                "  1    3410   YO8KZZ           2210      0      0      0   1200      0      0"}));
  // From 1296 MHz up, only sections with entries appear: 2300 has just its check logs, 5700 just
  // MOSB, and 1296 and 10300 are missing. MOSB 432 MHz is empty yet keeps its title and header.
  // Multi-band totals are the sums of the columns, such as 1480 + 660 + 30 = 2170.
  const std::vector<std::string> worldTwin = {
      title1,
      "                     KELD VHF-UHF-SHF Editia 2023",
      title3,
      "Categoria SOSB 144 MHz",
      kBandHeader,
      "  1    1480   YO5XYZ             57   40    3",
      "  2     900   YO2AAA             31   20    5",
      "Categoria MOSB 144 MHz",
      kBandHeader,
      "  1    2210   YO8KZZ             80   66   12",
      "Checklogs 144 MHz",
      kCheckHeader,
      "  1       0   YO5XYZ              0    0    0",
      "Categoria SOSB 432 MHz",
      kBandHeader,
      "  1     660   YO5XYZ             20   15    2",
      "Categoria MOSB 432 MHz",
      kBandHeader,
      "Checklogs 2300 MHz",
      kCheckHeader,
      "  1       0   YO7CL               4    2    1",
      "Categoria MOSB 5700 MHz",
      kBandHeader,
      "  1    1200   YO8KZZ              3    2    2",
      "Categoria SOSB 24200 MHz",
      kBandHeader,
      "  1      30   YO5XYZ              1    1    1",
      "Categoria SOMB",
      kMultiHeader,
      "  1    5000   DL1XX            5000" + kNoOtherBands,
      "  2    2170   YO5XYZ           1480    660      0      0      0      0     30",
      "Categoria MOMB",
      kMultiHeader,
      "  1    3410   YO8KZZ           2210      0      0      0   1200      0      0"};
  EXPECT_EQ(Twin("CLASAMENT-WW.txt"), worldTwin);

  // The PDF itself carries the same lines in the same order.
  std::vector<std::string> squeezed;
  // Runs of blanks do not survive text extraction exactly, so both sides are squeezed before
  // comparing.
  for (const auto& l : worldTwin) squeezed.push_back(Squeeze(l));
  EXPECT_EQ(PdfLines(Out("CLASAMENT-WW.pdf")), squeezed);
}

TEST_F(RankingDocuments, LongRankingContinuesOnPagesWithoutTitles) {
  std::vector<std::string> band;
  for (int i = 0; i < 150; ++i)
    band.push_back(RankingLine("SOSB", 20000 - i, "YO" + std::to_string(1000 + i), 9, 8, 7));
  SetBand(0, band);
  WriteRankings(st_);

  const std::string pdf = Out("CLASAMENT-WW.pdf");
  ASSERT_GE(PageCount(pdf), 3);
  const auto second = PdfLines(pdf, 2);
  ASSERT_FALSE(second.empty());
  // The first line of page two must already be a standing, which shows that neither title nor
  // column header is repeated there.
  EXPECT_TRUE(std::regex_match(second.front(), std::regex(R"(\d+ \d+ YO\d+ 9 8 7)")))
      << second.front();
  // The letterhead and the title lines stand on the first page only.
  EXPECT_EQ(SplitLines(RunPoppler(Poppler::PdfImages, {"-list", pdf}).out).size(),
            3u);  // two header rows
  int places = 0, titles = 0;
  for (const auto& l : PdfLines(pdf)) {
    titles += l == "DRAVELEN";
    std::smatch m;
    if (std::regex_match(l, m, std::regex(R"((\d+) \d+ YO\d+ 9 8 7)"))) {
      // Counting up inside the comparison demands places 1, 2, 3 and so on without a gap or repeat
      // across page breaks, not just 150 matching lines.
      EXPECT_EQ(std::stoi(m[1]), ++places);
    }
  }
  EXPECT_EQ(places, 150);
  EXPECT_EQ(titles, 1);
}

TEST_F(RankingDocuments, MissingLetterheadEndsTheStageBeforeTheNationalDocument) {
  st_.lists.MultibandTable.Add(
      MultibandRecord("YO5XYZ", "2", {"1480", "0", "0", "0", "0", "0", "0"}));
  fs::remove(Letterhead());
  // A plain try block is used because the message is checked too: it must start with the PDF error
  // prefix and name the picture's full path.
  try {
    WriteRankings(st_);
    FAIL() << "no error";
  } catch (const PdfError& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("JPFPDF error: ", 0), 0u) << what;
    EXPECT_NE(what.find(Letterhead()), std::string::npos) << what;
  }
  // The failure comes in the first document, so neither file may exist and nothing may be recorded
  // as written.
  EXPECT_FALSE(fs::exists(Out("CLASAMENT-YO.pdf")));
  EXPECT_FALSE(fs::exists(Out("CLASAMENT-WW.pdf")));
  EXPECT_TRUE(st_.record.writtenFiles.empty());

  // Once the picture is back, the next run starts from clean sections.
  fs::copy_file(CORVANE_LETTERHEAD, Letterhead());
  // The same state is used again. Standings kept from the failed run would print YO5XYZ twice, so
  // the count below must be exactly one.
  WriteRankings(st_);
  const auto national = PdfLines(Out("CLASAMENT-YO.pdf"));
  EXPECT_EQ(
      std::count_if(national.begin(), national.end(),
                    [](const std::string& l) { return l.find("YO5XYZ") != std::string::npos; }),
      1);
}

TEST_F(RankingDocuments, FailedWorldDocumentLeavesACompleteNationalOne) {
  st_.lists.MultibandTable.Add(
      MultibandRecord("YO5XYZ", "2", {"1480", "0", "0", "0", "0", "0", "0"}));
  fs::create_directories(
      Out("CLASAMENT-WW.pdf"));  // a folder in the way: the world file cannot be written
  EXPECT_THROW(WriteRankings(st_), std::exception);
  // Only a document that was completed enters the record; the world file that failed must not be
  // listed.
  EXPECT_EQ(st_.record.writtenFiles, std::vector<std::string>{Out("CLASAMENT-YO.pdf")});
  const auto national = PdfLines(Out("CLASAMENT-YO.pdf"));
  ASSERT_FALSE(national.empty());
  // The header of the empty MOMB section is the last thing the national document prints, so
  // finding it at the end shows that the file was not cut short.
  EXPECT_EQ(national.back(), Squeeze(kMultiHeader));
  EXPECT_NE(std::find(national.begin(), national.end(),
                      Squeeze("  1    1480   YO5XYZ           1480" + kNoOtherBands)),
            national.end());
}

}  // namespace
}  // namespace corvane
