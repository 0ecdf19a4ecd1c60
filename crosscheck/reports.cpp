// The two check reports of a band.
#include "crosscheck/pass.h"
#include "platform/cp1253.h"
#include "platform/pdf.h"
#include "state/texts.h"

namespace corvane {

namespace {

// The list is emptied as soon as the document holds its text: a band of half a million QSOs
// makes lists of tens of megabytes, and the finished document needs as much again.
void WriteReport(ProgramState& st, RecordList& list, const std::string& name) {
  st.record.doing = "writing " + name;
  const std::string path = st.OutputPath(name);
  TJPFpdf doc;
  doc.NameTarget(path);
  // The twin goes to its file line by line: a copy of the text held till the end would double
  // the peak memory.
  doc.KeepTextLines(false);
  if (st.settings.textTwins) doc.StreamTextTwin(TextTwinPath(path));
  doc.ReportProgress(*st.ports.window, list.Text().size());
  doc.AddPage();
  doc.SetFont(FontStyle::Regular, 8);
  doc.MultiCell(0, 4, list.Text(), "0", "J", false);
  list.Clear();
  doc.Ln(5);
  doc.Write(4.5, Utf8ToCp1253(Unscramble(texts::kClosing)));
  SaveDocument(doc, path, st.settings.textTwins);
  st.record.writtenFiles.push_back(path);
}

}  // namespace

void WriteCheckReports(ProgramState& st, CheckLists& lists) {
  WriteReport(st, lists.confirmed, "Lista_OK_" + st.settings.bandLabel + ".pdf");
  WriteReport(st, lists.errors, "Lista_Erori_" + st.settings.bandLabel + ".pdf");
}

}  // namespace corvane
