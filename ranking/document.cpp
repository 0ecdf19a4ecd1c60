/*
 * Gives each PDF of a run the same life: set up, filled by the caller's build function, then
 * saved. BuildAndSave does the work for both public writers, which differ in threading, progress
 * and whether the path is recorded.
 */
#include "ranking/document.h"

#include "platform/cp1253.h"
#include "state/texts.h"

namespace corvane {

namespace {

// The target name, threading and twin settings all come before build, because pages and text may
// leave for disk while it runs.
void BuildAndSave(const ProgramState& st, const std::string& path,
                  std::optional<uint64_t> progressBytes, bool onCallersThread,
                  const std::function<void(TJPFpdf&)>& build) {
  TJPFpdf doc;
  doc.NameTarget(path);
  if (onCallersThread) {
    doc.WriteOnCallersThread();
    doc.SkipSyncToDisk();
  }
  // The twin goes to its file line by line: a copy of the text held till the end would double
  // the peak memory.
  doc.KeepTextLines(false);
  if (st.settings.textTwins) doc.StreamTextTwin(TextTwinPath(path));
  if (progressBytes) doc.ReportProgress(*st.ports.window, *progressBytes);
  build(doc);
  SaveDocument(doc, path, st.settings.textTwins);
}

}  // namespace

void WriteDocument(ProgramState& st, const std::string& path, std::optional<uint64_t> progressBytes,
                   const std::function<void(TJPFpdf&)>& build) {
  BuildAndSave(st, path, progressBytes, false, build);
  // Reached only when the save did not throw, so a failed document is never listed as written.
  st.record.writtenFiles.push_back(path);
}

void WriteDocumentUnrecorded(const ProgramState& st, const std::string& path,
                             const std::function<void(TJPFpdf&)>& build) {
  BuildAndSave(st, path, std::nullopt, true, build);
}

void CheckReportPage(TJPFpdf& doc, std::string_view text) {
  doc.AddPage();
  doc.SetFont(FontStyle::Regular, 8);
  doc.MultiCell(0, 4, text, "0", "J", false);
}

void CheckReportClosing(TJPFpdf& doc) {
  // A local static is converted once, on first use, even if several threads arrive together.
  static const std::string closing = Utf8ToCp1253(Unscramble(texts::kClosing));
  doc.Ln(5);
  doc.Write(4.5, closing);
}

}  // namespace corvane
