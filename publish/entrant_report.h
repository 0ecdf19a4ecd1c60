// The entrant's report: one document per callsign over every band of the run, in the entrant's
// language, written as stations/<name>.pdf once the last band is done.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "pdf/letter.h"
#include "publish/entrant_book.h"
#include "publish/entrant_texts.h"
#include "state/state.h"

namespace corvane {

// What other parts of a run may add to every report; each empty part prints nothing.
struct ReportAdditions {
  std::string contestName;  // empty: the contest's built-in title
  // Per callsign, in UTF-8: the committee's decisions about it, and what changed since the last
  // publication, a paragraph each.
  std::map<std::string, std::vector<std::string>, std::less<>> decisions, changes;
};

// The letter of one callsign: letterhead, title, its standings, then each band's QSOs not counted.
void BuildEntrantReport(PdfLetter& letter, const ProgramState& st, const std::string& call,
                        const std::vector<EntrantBand>& bands, const ReportTexts& t,
                        const ReportAdditions& additions);

// The bands whose folders hold files but that this run did not adjudicate (labels): a report of
// such a run would show part of a station's contest.
std::vector<std::string> BandsLeftOut(const ProgramState& st, const std::vector<std::string>& done);

// Writes stations/<name>.pdf for every callsign of the book (names as StationFileNames gives
// them), removes the reports an earlier run named that this one did not (the per-band reports of
// earlier versions too), and writes stations/manifest.json. A run that left out bands with logs
// writes none, and says so in a warning.
void WriteEntrantReports(ProgramState& st, const EntrantBook& book, ReportLanguageChoice lang,
                         const ReportAdditions& additions = {});

}  // namespace corvane
