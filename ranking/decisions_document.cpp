/*
 * Turns the committee's decisions into a plain text list and prints that list under the
 * letterhead. DecisionsText pairs each decision in the settings with the effects and the used flag
 * that the run's record holds at the same index, so the text is complete only once the run has
 * noted its effects. BuildDecisionsDocument adds the page, colours and title, then converts the
 * whole list to code page 1253 in one go.
 */
#include "ranking/decisions_document.h"

#include "platform/cp1253.h"
#include "ranking/documents.h"
#include "rules/text.h"

namespace corvane {

namespace {

constexpr double kDecisionsFontSize = 10;
constexpr double kDecisionsTitleHeight = 6.5;
constexpr double kDecisionsLineHeight = 4;

}  // namespace

std::string DecisionsText(const ProgramState& st) {
  const Decisions& all = st.settings.decisions;
  std::string text;
  for (size_t i = 0; i < all.list.size(); ++i) {
    const Decision& d = all.list[i];
    std::string head = d.id + "  " + DecisionKindName(d.kind);
    std::string stations;
    for (const std::string& s : d.stations) stations += (stations.empty() ? "" : ", ") + s;
    // The test is on the joined text, so "*" listed beside other names is printed as it stands.
    if (!stations.empty()) head += "  " + (stations == "*" ? "every station" : stations);
    if (!d.file.empty()) head += "  " + d.file;
    head += "  " + (d.band == 0 ? std::string("every band") : std::to_string(d.band) + " MHz");
    if (!d.decided.empty()) head += "  " + d.decided;
    text += EscapeControls(head) + "\n";
    text += "    " + EscapeControls(d.reason) + "\n";
    // The record's lists may be shorter than the decision list: an index past their end reads as
    // no effects and not used.
    const std::vector<std::string>* effects =
        i < st.record.decisionEffects.size() ? &st.record.decisionEffects[i] : nullptr;
    if (!effects || effects->empty()) {
      const bool used = i < st.record.decisionsUsed.size() && st.record.decisionsUsed[i];
      text += used ? "    -> nothing changed\n" : "    -> matched nothing in this run\n";
    } else {
      for (const std::string& e : *effects) text += "    -> " + EscapeControls(e) + "\n";
    }
    text += "\n";
  }
  return text;
}

void BuildDecisionsDocument(TJPFpdf& doc, const ProgramState& st) {
  doc.AddPage();
  doc.SetFont(FontStyle::Regular, kDecisionsFontSize);
  doc.SetDrawColor(255, 0, 0);
  doc.SetLineWidth(0.3);
  doc.SetFillColor(255, 255, 0);
  doc.Image(st.settings.programFolder + kLetterheadFile, 10, 10, 170, 40);
  doc.Ln(45);  // the text starts below the letterhead, as in the rankings
  const std::string& title = st.settings.contest.title;
  for (const std::string& line :
       {title.empty() ? std::string("    DRAVELEN") : "    " + TitleToCp1253(title, nullptr),
        std::string("                        - D E C I Z I I -")}) {
    doc.Write(kDecisionsTitleHeight, line);
    doc.Ln(0);
  }
  doc.Ln(8);
  doc.MultiCell(0, kDecisionsLineHeight, Utf8ToCp1253(DecisionsText(st)), "0", "L", false);
}

}  // namespace corvane
