// qpdf's view of a written file.
#pragma once

#include <string>

namespace corvane {

// qpdf --check: the file's objects, cross-reference table, page tree and streams. Gives its report
// (written to `reportFile`) when it finds anything, empty when the file is sound.
std::string QpdfFindings(const std::string& pdf, const std::string& reportFile);

}  // namespace corvane
