/*
 * Lays out the two ranking documents from lists that are already ranked. Each builder prints a
 * title block, has SplitSections number the lines of a list by section, and hands each section to
 * SectionBlock, which prints title, column header and lines. The world document does this for
 * every band and then for the multi-band list, while the national one prints multi-band sections
 * alone. Nothing is saved here: the caller owns the document and writes it out.
 */
#include "ranking/documents.h"

#include <string>
#include <string_view>

#include "platform/cp1253.h"
#include "ranking/sections.h"

namespace corvane {

namespace {

constexpr double kFontSize = 10;
constexpr double kTitleLineHeight = 6.5;
constexpr double kListLineHeight = 4;

constexpr const char* kBandHeader = "Loc    Scor   Call        qso:  Tot  Vld   YO";
constexpr const char* kCheckLogHeader = " Nr    Scor   Call        qso:  Tot  Vld   YO";
// Spaced to match a multi-band standing line: the place fills columns 1 to 3, the total ends in
// column 11 under "Scor", the callsign starts in column 15, and the band points end in columns 35,
// 42 and so on to 77, under the last digit of each heading. A change to the widths in
// MultibandLine or StandingLine needs the same change here.
constexpr const char* kMultibandHeader =
    "Loc    Scor   Indicativ         144    432   1296   2300   5700  10300  24200 MHz";

void FlowingLine(TJPFpdf& doc, std::string_view text) {
  doc.Write(kTitleLineHeight, Utf8ToCp1253(text));
  doc.Ln(0);
}

// Opens the page, so it must run before any section is printed. The font and colours it sets stay
// in force for what follows.
void TitleBlock(TJPFpdf& doc, const ProgramState& st, const std::string& editionLine) {
  doc.AddPage();
  doc.SetFont(FontStyle::Regular, kFontSize);
  doc.SetDrawColor(255, 0, 0);
  doc.SetLineWidth(0.3);
  doc.SetFillColor(255, 255, 0);
  doc.Image(st.settings.programFolder + kLetterheadFile, 10, 10, 170, 40);
  doc.Ln(45);  // the text starts below the letterhead
  const std::string& title = st.settings.contest.title;
  FlowingLine(doc,
              title.empty() ? std::string("    DRAVELEN") : "    " + TitleToCp1253(title, nullptr));
  FlowingLine(doc, editionLine);
  FlowingLine(doc, "                        - C L A S A M E N T -");
  doc.Ln(8);
}

// An empty section still gets its title and column header; a caller that wants it left out has to
// test for that first.
void SectionBlock(TJPFpdf& doc, const std::string& title, const char* header,
                  const WorkList& section, double feedAfter) {
  doc.SetFont(FontStyle::Bold, kFontSize);
  FlowingLine(doc, title);
  doc.SetFont(FontStyle::Regular, kFontSize);
  FlowingLine(doc, header);
  doc.SetFont(FontStyle::Regular, kFontSize);
  doc.MultiCell(0, kListLineHeight, section.Text(), "0", "J", false);
  doc.Ln(feedAfter);
}

// Before every band after the first, and before the multi-band sections.
void BandOpening(TJPFpdf& doc) {
  doc.SetFont(FontStyle::Regular, kFontSize);
  doc.SetDrawColor(255, 0, 0);
  doc.SetLineWidth(0.3);
  doc.Ln(0);
  doc.Ln(3);
}

// The sections of one band, already split into the section lists. The two lowest bands always
// show their SOSB and MOSB sections, so the document keeps its shape early in a contest.
void BandSections(TJPFpdf& doc, const SectionLists& sections, int bandIndex) {
  // The index is not checked, so it must lie between 0 and kBandCount - 1.
  const std::string label = BandTable()[static_cast<size_t>(bandIndex)].label;
  const bool alwaysShown = bandIndex <= 1;
  if (alwaysShown || !sections.singleOp.Empty())
    SectionBlock(doc, BandSectionTitle(Section::SingleOp, label), kBandHeader, sections.singleOp,
                 bandIndex == 0 ? 5 : 3);
  if (alwaysShown || !sections.multiOp.Empty())
    SectionBlock(doc, BandSectionTitle(Section::MultiOp, label), kBandHeader, sections.multiOp, 3);
  // Check logs appear only when there are some, even on the two lowest bands.
  if (!sections.checkLog.Empty())
    SectionBlock(doc, BandSectionTitle(Section::CheckLog, label), kCheckLogHeader,
                 sections.checkLog, 3);
  doc.Ln(0);  // band closing, printed or not
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators will point here
// when Section grows. None yields an empty title.
std::string BandSectionTitle(Section section, const std::string& bandLabel) {
  switch (section) {
    case Section::SingleOp:
      return "Categoria SOSB " + bandLabel + " MHz";
    case Section::MultiOp:
      return "Categoria MOSB " + bandLabel + " MHz";
    case Section::CheckLog:
      return "Checklogs " + bandLabel + " MHz";
    case Section::None:
      break;
  }
  return {};
}

const char* BandSectionHeader(Section section) {
  return section == Section::CheckLog ? kCheckLogHeader : kBandHeader;
}

void BuildNationalDocument(TJPFpdf& doc, const ProgramState& st,
                           const WorkList& romanianMultiband) {
  const SectionLists sections = SplitSections(romanianMultiband, false);
  // The literal supplies the century, so contestYear must hold just the last two digits: "16"
  // prints "Editia 2016".
  TitleBlock(doc, st, "                             Editia 20" + st.settings.contestYear);
  SectionBlock(doc, "Categoria Seniori (SOMB)", kMultibandHeader, sections.singleOp, 5);
  SectionBlock(doc, "Categoria Echipe (MOMB)", kMultibandHeader, sections.multiOp, 5);
}

void BuildWorldDocument(TJPFpdf& doc, const ProgramState& st, const WorkList& worldMultiband) {
  const std::string& subtitle = st.settings.contest.subtitle;
  TitleBlock(
      doc, st,
      "                     " +
          (subtitle.empty() ? std::string("KELD VHF-UHF-SHF") : TitleToCp1253(subtitle, nullptr)) +
          " Editia 20" + st.settings.contestYear);
  // The first band follows the title block directly, so it stands outside the loop and gets no
  // BandOpening.
  BandSections(doc, SplitSections(st.lists.BandResults[0], true), 0);
  for (int band = 1; band < kBandCount; ++band) {
    const SectionLists bandSections =
        SplitSections(st.lists.BandResults[static_cast<size_t>(band)], true);
    BandOpening(doc);
    BandSections(doc, bandSections, band);
  }
  // Split without check logs: these two sections are printed even when empty, and a "CL" line
  // would be dropped.
  const SectionLists sections = SplitSections(worldMultiband, false);
  BandOpening(doc);
  SectionBlock(doc, "Categoria SOMB", kMultibandHeader, sections.singleOp, 3);
  SectionBlock(doc, "Categoria MOMB", kMultibandHeader, sections.multiOp, 5);
}

}  // namespace corvane
