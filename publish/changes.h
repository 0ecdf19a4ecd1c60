// What changed between two publications of a contest's results: the stations whose place, points
// or confirmed QSOs differ, and what made them differ. Each side is a digest of a results.json
// (read back from a file, or gathered by the run as it writes its own); the comparison keeps
// nothing of the documents it was made from.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One station's standing in a band, as a results.json gives it.
struct StandingFigures {
  std::string section;  // "sosb", "mosb", "check_logs"
  int place = 0;
  long long points = 0, confirmed = 0;
};

// A QSO as both runs name it: by station, band, date, time and worked call, never by file and
// line (a corrected log moves its lines).
struct QsoKey {
  std::string band, station, date, time, worked;
  bool operator<(const QsoKey& o) const;
};

// What one results.json says, as far as a comparison needs it.
struct ResultsDigest {
  std::string runId, contestDate, title;
  // band label -> callsign -> figures; a callsign standing twice keeps its first line.
  std::map<std::string, std::map<std::string, StandingFigures>> standings;
  struct File {
    std::string band, path, callsign, sha256;  // path: band folder and name
  };
  std::vector<File> files;  // logs read
  struct Decision {
    std::string id, content;            // content: its keys and values but its effect and use
    std::vector<std::string> stations;  // those it names, when known; empty: see effects
    std::string band;                   // "": every band
    std::string effects;                // what it changed, as texts naming the stations
  };
  std::vector<Decision> decisions;
  // Each QSO record in reading order: its name ("band\x1fstation\x1fdate\x1ftime\x1fworked") in
  // qsoNames, a hash of it, and its outcome's code. Half a million records of a big band are kept
  // as some 40 bytes each, and compared by sorting rather than by a table of strings.
  struct QsoEntry {
    uint64_t hash;
    uint32_t at, length;  // of its name in qsoNames
    uint8_t outcome;
  };
  std::vector<QsoEntry> qsos;
  std::string qsoNames;

  void AddQso(std::string_view band, std::string_view station, std::string_view date,
              std::string_view time, std::string_view worked, std::string_view outcome);
};

// Reads the digest of a results.json document; nullopt when it is no results.json (its reason in
// `why`).
std::optional<ResultsDigest> ParseResultsDigest(const std::string& text, std::string* why);
// Only the head: run id, contest date and title, read up to the QSO table.
std::optional<ResultsDigest> ParseResultsHead(const std::string& text);

struct ChangeCause {
  // "decision_added", "decision_changed", "decision_removed", "log_added", "log_removed",
  // "log_changed", "qso_outcome", "others_moved"
  std::string kind;
  std::string id;             // a decision's id; a log's path
  std::string sha256;         // a log's new digest ("" when removed)
  QsoKey qso;                 // qso_outcome
  std::string before, after;  // qso_outcome: the outcomes; "" when the record was not there
};

struct StationChange {
  std::string band, callsign;
  std::optional<StandingFigures> before, after;  // nullopt: not in that run's ranking
  std::vector<ChangeCause> causes;
  // How many places it moved up (negative: down); 0 when it was or is not ranked.
  int Moved() const;
};

struct Comparison {
  std::string baseRunId;
  std::vector<StationChange> changes;  // by band as `after` lists them, then the farthest moved
};

Comparison CompareResults(const ResultsDigest& before, const ResultsDigest& after);

// The one line for standard error: "12 stations changed place since run <id>".
std::string ChangesSummaryLine(const Comparison& c);

}  // namespace corvane
