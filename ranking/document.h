// How every document of a run is written: one life for the check reports, the rankings and the
// station reports, and the page the check reports and station reports share.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/pdf.h"
#include "state/state.h"

namespace corvane {

// Writes the document at `path`: named so that its pages stream to disk as they finish, its text
// twin streamed beside it when the run asks for twins, shown to the window with its progress over
// `progressBytes` of printed text (when given), built by `build`, saved whole in place, and
// recorded among the run's written files. Throws PdfError naming the file.
void WriteDocument(ProgramState& st, const std::string& path, std::optional<uint64_t> progressBytes,
                   const std::function<void(TJPFpdf&)>& build);
// The same without progress and without recording it, its pages compressed on the calling thread,
// and without a flush to disk of its own: for documents written on several threads at once, which
// the caller records in its own order and flushes together (SyncFileSystemOf).
void WriteDocumentUnrecorded(const ProgramState& st, const std::string& path,
                             const std::function<void(TJPFpdf&)>& build);

// The check reports' page: their text in 8-point Courier flowing justified down the pages, then
// the closing line.
void CheckReportPage(TJPFpdf& doc, std::string_view text);
// The closing line alone, after the text (for a text that goes while the document is written).
void CheckReportClosing(TJPFpdf& doc);

}  // namespace corvane
