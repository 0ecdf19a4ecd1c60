// What the site says about the results themselves rather than the contest: their status, when and
// by which run each page was made, the run's warnings, and what changed since earlier results.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "publish/changes.h"
#include "publish/site/words.h"
#include "state/state.h"

namespace corvane::site {

// The page of what changed, linked from the index.
inline constexpr const char* kChangesPage = "changes.html";

// The banner every page shows first: "Rezultate preliminare — contestații până la 2016-05-31" or
// "Rezultate finale"; "" without a status.
std::string StatusBanner(const Words& w, const ContestInfo& contest);
// Every page's last line: the time the run was made (UTC, as its id gives it) and the run's id.
std::string PageFooter(const Words& w, const std::string& runId);
// The index's banner of the run's warnings, each with what to do; "" without warnings.
std::string WarningsBanner(const Words& w, const std::vector<RunWarning>& warnings);
// The page of the stations whose place, points or confirmed QSOs changed, farthest moved first;
// `pages`: "144/CALL" -> the station's page under its band folder.
std::string ChangesPage(const Words& w, const Comparison& changes, const std::string& banner,
                        const std::string& footer, const std::map<std::string, std::string>& pages);

}  // namespace corvane::site
