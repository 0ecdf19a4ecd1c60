#include "publish/check_reports.h"

#include <stdexcept>

#include "crosscheck/analysis.h"
#include "platform/cp1253.h"
#include "platform/fs.h"
#include "ranking/document.h"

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

void WriteAnalysis(ProgramState& st, const BandAnalysis& analysis) {
  st.record.doing = "writing analysis/" + analysis.bandLabel + ".txt";
  const std::string folder = st.StagedPath("analysis");
  if (const Status made = MakeFolders(folder); !made)
    throw std::runtime_error("Cannot make the folder " + folder + ": " + made.Why());
  std::string text;
  for (const std::string& line : AnalysisLines(analysis)) {
    text += line;
    text += '\n';
  }
  const std::string path = JoinPath(folder, analysis.bandLabel + ".txt");
  WriteFileAtomically(path, Cp1253ToUtf8(text));
  st.record.writtenFiles.push_back(path);
}

}  // namespace corvane
