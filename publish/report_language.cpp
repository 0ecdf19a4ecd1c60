/*
 * Reads the report language option and settles the language for one callsign.
 */
#include "publish/report_language.h"

#include "rules/text.h"

namespace corvane {

std::optional<ReportLanguageChoice> ParseReportLanguage(std::string_view text) {
  if (text == "auto") return ReportLanguageChoice::Auto;
  if (text == "ro") return ReportLanguageChoice::Romanian;
  if (text == "en") return ReportLanguageChoice::English;
  return std::nullopt;
}

ReportLanguage LanguageFor(ReportLanguageChoice choice, std::string_view call) {
  switch (choice) {
    case ReportLanguageChoice::Romanian:
      return ReportLanguage::Romanian;
    case ReportLanguageChoice::English:
      return ReportLanguage::English;
    case ReportLanguageChoice::Auto:
      break;
  }
  // Only Auto gets here. The callsign is upper-cased first, so that one written in small letters
  // gets the same language.
  return IsRomanianCall(UpperAscii(call)) ? ReportLanguage::Romanian : ReportLanguage::English;
}

}  // namespace corvane
