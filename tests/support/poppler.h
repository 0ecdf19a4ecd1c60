// poppler's command-line tools, run from the paths the build found, to read documents back as a
// reader of the reports would.
#pragma once

#include <string>
#include <vector>

namespace corvane::testing {

enum class Poppler { PdfToText, PdfInfo, PdfFonts, PdfImages, PdfToPpm };

struct ToolRun {
  int status = -1;  // the exit status; -1 when the tool could not run or was killed
  std::string out, err;
};

// Runs the tool without a shell: each argument reaches it exactly as given.
ToolRun RunPoppler(Poppler tool, const std::vector<std::string>& args);

// The text of a PDF laid out as on the page ("pdftotext -layout"); empty when it cannot be read.
std::string PdfText(const std::string& pdf);

}  // namespace corvane::testing
