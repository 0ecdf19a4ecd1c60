// The two check reports of a band.
#include "crosscheck/pass.h"
#include "state/document.h"

namespace corvane {

namespace {

// The list is emptied as soon as the document holds its text: a band of half a million QSOs
// makes lists of tens of megabytes, and the finished document needs as much again.
void WriteReport(ProgramState& st, RecordList& list, const std::string& name, bool keep) {
  st.record.doing = "writing " + name;
  WriteDocument(st, st.OutputPath(name), list.Text().size(), [&](TJPFpdf& doc) {
    CheckReportPage(doc, list.Text());
    if (!keep) list.Clear();
    CheckReportClosing(doc);
  });
}

}  // namespace

void WriteCheckReports(ProgramState& st, CheckLists& lists, bool keepErrors) {
  WriteReport(st, lists.confirmed, "Lista_OK_" + st.settings.bandLabel + ".pdf", false);
  WriteReport(st, lists.errors, "Lista_Erori_" + st.settings.bandLabel + ".pdf", keepErrors);
}

}  // namespace corvane
