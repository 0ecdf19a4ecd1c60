/*
 * Writes a band's check reports as PDF documents and its analysis as a text file. Both reports
 * take one path: a public function gives the file name and says whether the list may be emptied,
 * then WriteReport fills the document through WriteDocument. Each writer first notes its task in
 * st.record.doing, so the run's record names the file in hand when something throws.
 */
#include "publish/check_reports.h"

#include <stdexcept>
#include <utility>

#include "crosscheck/analysis.h"
#include "platform/cp1253.h"
#include "platform/fs.h"
#include "ranking/document.h"

namespace corvane {

namespace {

// `owned`, when given, is the list itself, emptied as soon as the document holds its text.
void WriteReport(ProgramState& st, const RecordList& list, const std::string& name,
                 RecordList* owned) {
  st.record.doing = "writing " + name;
  WriteDocument(st, st.OutputPath(name), list.Text().size(), [&](TJPFpdf& doc) {
    CheckReportPage(doc, list.Text());
    // `list` and `owned` are the same object, so nothing may read list.Text() from here on; its
    // size was taken before the callback ran.
    if (owned) owned->Clear();
    CheckReportClosing(doc);
  });
}

std::string ErrorReportName(const ProgramState& st) {
  return "Lista_Erori_" + st.settings.bandLabel + ".pdf";
}

}  // namespace

void WriteConfirmationReport(ProgramState& st, RecordList confirmed) {
  // The parameter is this function's own, so emptying it touches the caller's list only when that
  // was moved in.
  WriteReport(st, confirmed, "Lista_OK_" + st.settings.bandLabel + ".pdf", &confirmed);
}

void WriteErrorReport(ProgramState& st, RecordList&& errors) {
  WriteReport(st, errors, ErrorReportName(st), &errors);
}

void WriteErrorReport(ProgramState& st, const RecordList& errors) {
  WriteReport(st, errors, ErrorReportName(st), nullptr);
}

void WriteCheckReports(ProgramState& st, JudgedBand& band) {
  // The exchange leaves an empty list in the band, and its temporary result picks the consuming
  // overload for the errors.
  WriteConfirmationReport(st, std::exchange(band.confirmed, RecordList()));
  WriteErrorReport(st, std::exchange(band.errors, RecordList()));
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
  // Reached only when the write did not throw, so the record lists no file that failed.
  st.record.writtenFiles.push_back(path);
}

}  // namespace corvane
