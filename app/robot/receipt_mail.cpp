/*
 * Writes a reception as plain English text: the facts, a blank line, then the findings. Nothing is
 * escaped, because the text is not HTML, and lines end in a bare LF, which ReceiptMessage turns
 * into CR LF.
 */
#include "app/robot/receipt_mail.h"

namespace corvane::robot {

std::string ReceiptText(const Reception& r) {
  const Submission& s = r.submission;
  std::string out = "Receipt " + std::to_string(s.receipt.value) + "\n";
  out += "Received: " + UtcText(s.received) + "\n";
  out += "Callsign: " + s.callsign + "\n";
  out += "Band: " + (s.band.empty() ? std::string("unknown") : s.band + " MHz") + "\n";
  out += "Section: " + s.section + " (" + s.category + ")\n";
  out += "QSO lines: " + std::to_string(s.qsoLines) + "\n";
  out += "SHA-256: " + s.sha256 + "\n";
  if (r.replaced) out += "Replaces receipt " + std::to_string(r.replaced->receipt.value) + "\n";
  if (!s.note.empty()) out += s.note + "\n";
  out += "\n";
  if (r.findings.empty()) out += "Nothing found.\n";
  for (const Finding& f : r.findings) {
    out += f.line > 0 ? "line " + std::to_string(f.line) + ": " : std::string();
    out += f.severity == Severity::Problem ? "problem: " : "warning: ";
    out += f.text;
    if (f.more > 0) out += " (and " + std::to_string(f.more) + " more of this kind)";
    out += "\n";
  }
  return out;
}

}  // namespace corvane::robot
