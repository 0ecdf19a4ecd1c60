// Guards against publishing a wrong result: warnings of a run whose documents are right for what
// they were given, but where what they were given is probably not what the committee meant.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/state.h"

namespace corvane {

// After a band's load, into st.record.warnings: the logs or their QSO lines contradict the
// contest date (contest_date); a callsign sent more than one log (second_log); a band asked for
// by name has no folder (missing_band_folder).
void WarnAfterLoad(ProgramState& st, const BandIntake& intake);

// After a run: the ranking documents hold fewer bands than the program folder has band folders
// with files in them (partial_rankings). Decided from the folders' listings alone. `advice` ends
// the text ("run with --band all").
std::optional<RunWarning> PartialRankingsWarning(const ProgramState& st, const std::string& advice);

// The YYMMDD of a "TDATE=" first day written as 8 digits, with or without separators ("20160507",
// "2016-05-07"); empty when it is no such date.
std::string TdateFirstDay(std::string_view written);

// The files of a band that the warnings name, and the kinds that name each ("second_log").
std::vector<std::string> WarningKindsOf(const std::vector<RunWarning>& warnings,
                                        const std::string& band, const std::string& file);

}  // namespace corvane
