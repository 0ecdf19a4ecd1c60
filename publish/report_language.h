// The language of what an entrant receives: its report and the message that brings it.
#pragma once

#include <optional>
#include <string_view>

namespace corvane {

enum class ReportLanguage { Romanian, English };
// What --report-lang asks for.
enum class ReportLanguageChoice { Auto, Romanian, English };
// "ro", "en" or "auto"; nullopt for anything else.
std::optional<ReportLanguageChoice> ParseReportLanguage(std::string_view text);
// Auto: Romanian for a Romanian callsign (YO, YP, YQ, YR), English for the others.
ReportLanguage LanguageFor(ReportLanguageChoice choice, std::string_view call);

}  // namespace corvane
