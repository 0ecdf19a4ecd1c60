// Placeholder until the libharu writer lands.
#include "platform/pdf.h"

namespace corvane {

struct TJPFpdf::Impl {
  std::vector<std::string> lines;
};

TJPFpdf::TJPFpdf() : impl_(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is a complete type, as deleting it through impl_ requires.
TJPFpdf::~TJPFpdf() = default;
void TJPFpdf::AddPage() {}
void TJPFpdf::SetFont(FontStyle, double) {}
void TJPFpdf::SetDrawColor(int, int, int) {}
void TJPFpdf::SetLineWidth(double) {}
void TJPFpdf::SetFillColor(int, int, int) {}
void TJPFpdf::Image(const std::string&, double, double, double, double) {}
void TJPFpdf::Write(double, std::string_view) {}
void TJPFpdf::Ln(double) {}
void TJPFpdf::MultiCell(double, double, std::string_view, std::string_view, std::string_view, bool) {}
// Throws rather than returning, so a caller cannot take the silent drawing calls above for a saved
// document.
void TJPFpdf::Output(const std::string&) { throw PdfError("writer not available"); }
int TJPFpdf::PageCount() const { return 0; }
double TJPFpdf::GetX() const { return 10; }
double TJPFpdf::GetY() const { return 10; }
// The reference points into impl_ and must not outlive this object.
const std::vector<std::string>& TJPFpdf::TextLines() const { return impl_->lines; }
// The unnamed flag has no effect, and Output's PdfError passes straight to the caller.
void SaveDocument(TJPFpdf& doc, const std::string& file, bool) { doc.Output(file); }

}  // namespace corvane
