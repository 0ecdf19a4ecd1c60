// What the station reports share: their file names, the manifest of the files a run wrote, and
// the most a report or page gives of a list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "crosscheck/account.h"
#include "crosscheck/analysis.h"
#include "crosscheck/judged_band.h"
#include "publish/station_account.h"
#include "publish/station_book.h"
#include "state/state.h"

namespace corvane {

// The file name (without extension) of each callsign, in the order given, for every file or page
// named after a callsign: letters, digits and "-" kept, every other byte "-", at most 64 of them; a
// name that would start with "-" starts with "_" before it, so that no command line reads it as an
// option; a name already taken, ignoring case, gets "_2", "_3", ... ("_" is in no plain name but
// at the start of one, so no later name can meet a suffixed one).
std::vector<std::string> StationFileNames(const std::vector<std::string>& calls);

// stations/manifest.json: the entrants' report files the last run named (in stations/), and for
// each band the per-band report files an earlier version wrote in stations/<band>/, with the name
// of the run that wrote them. The next run removes the reports of stations no longer in it by
// this list, so that it never removes a file the program did not name.
inline constexpr const char* kStationsManifestFile = "manifest.json";
inline constexpr int kStationsManifestVersion = 2;
inline constexpr uint64_t kManifestSizeCap = uint64_t{16} << 20;
struct StationManifest {
  struct Band {
    std::string runId;  // "" while a run is writing the band's reports (or was killed doing so)
    std::vector<std::string> files;
  };
  std::string runId;  // the last run that wrote station reports here ("" while it writes them)
  std::vector<std::string> files;  // the entrants' reports, in stations/
  std::map<std::string, Band> bands;
};
// An unreadable or malformed manifest reads as empty.
StationManifest ReadStationManifest(const std::string& stationsFolder);
void WriteStationManifest(const std::string& stationsFolder, const StationManifest& m);

// Removes the reports named in `before` but not in `now` from the folder: only plain files of
// names the program gives (StationFileNames with ".pdf" or ".txt"), never a link or another file.
void RemoveStaleReports(const std::string& folder, const std::vector<std::string>& before,
                        const std::vector<std::string>& now);

// The most a station's report or site page gives of each of its lists: lines of its part of each
// check report, QSOs of its account, QSO items of its analysis, QSOs of its page's tables and map.
// Far more than any real log holds (the largest of a 2016 contest has under 200 QSO lines, the
// generator's benchmark logs 250): only a log of tens of thousands of lines is cut, which would
// otherwise make a report and a page of hundreds of megabytes, each built whole in memory. What is
// left out is counted in a line of its own; the check reports, analysis/<band>.txt and
// results_qsos.csv hold every line.
inline constexpr size_t kStationListCap = 10000;

}  // namespace corvane
