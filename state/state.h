// The program state every stage reads, the band table, and the two ways the state changes:
// band selection and contest date selection.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/charset.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/window_port.h"
#include "state/decisions.h"
#include "state/worklist.h"

namespace corvane {

struct BandInfo {
  const char* caption;  // band selector item
  int number;           // 1..7, the field of MultibandTable for the band's points
  const char* label;    // "144" .. "24200"
  const char* folder;   // relative to the program folder, ending with the separator
  int multiplier;       // distance x multiplier = points
};

inline constexpr int kBandCount = 7;
inline constexpr int kAllBandsItem = 7;  // "< Toate >"
inline constexpr int kNoItem = -1;

const std::array<BandInfo, kBandCount>& BandTable();
// The eight captions of the band selector, item 0 to 7.
const std::array<const char*, kBandCount + 1>& BandSelectorItems();

// What the adjudicator chose and what the chosen band implies: read by every stage.
struct RunSettings {
  std::string programFolder;                       // ends with the separator
  std::string bandFolder = BandTable()[0].folder;  // "Logs144/" ..
  std::string bandLabel;                           // empty until the first band selection
  int bandNumber = 1;
  int bandMultiplier = 1;
  std::string contestDate;  // YYMMDD of the first contest day; empty: no date chosen yet
  std::string secondDay;    // YYMMDD of the day after
  std::string contestYear;  // YY

  // The band selector's item as the stages see it (kNoItem when none); the cross-check re-applies
  // it.
  int bandItem = kAllBandsItem;
  // The minimum-YO rule: the check box minim_yo and the spin edit SpinEdit1.
  bool minimYo = true;
  int minimYoCount = 1;

  // Where the documents go: empty for the current folder.
  std::string outputFolder;
  // Also write a UTF-8 text twin beside every document.
  bool textTwins = false;
  // Also write each band's analysis (probable busted calls, uniques, clock offsets).
  bool analysis = false;
  // The character set of the logs' texts in the data files and the site (Auto: each log's own, as
  // its header shows it).
  LogCharset logCharset = LogCharset::Auto;
  // The band in progress was asked for by name (alone on the command line, or picked alone in the
  // window), not as one of all bands: a missing band folder is then worth a warning.
  bool bandNamed = false;
  // The committee's decisions (adjudication.toml); none when the run has no file.
  Decisions decisions;
  // Also take each log's SHA-256 as it is read (the data files name logs by their content).
  bool hashLogs = false;
  ContestInfo contest;
};

// The lists that carry all data between the stages.
// One station of the multi-band ranking, its figures as the ranking reads them.
struct MultibandStanding {
  std::string call;
  long long total = 0;
  std::array<long long, kBandCount> points{};  // by band number - 1 (BandInfo::number)
};

// The multi-band ranking's lists, built afresh from MultibandTable by each ranking run.
struct MultibandLists {
  WorkList lines;     // one multi-band line per station record, sorted ascending
  WorkList world;     // SOMB and MOMB lines of all stations, best first
  WorkList romanian;  // the same for Romanian callsigns only
  // The station behind each line of world and of romanian, in the same order.
  std::vector<MultibandStanding> worldStations, romanianStations;
};

// Where one log's QSO records lie in QsoList: [first, end).
struct LogRange {
  std::string call;  // as the log's records carry it
  int first = 0, end = 0;
};

struct WorkingLists {
  // Filled by the load.
  WorkList LogCalls{ListKind::Sorted};
  std::vector<LogRange> LogRanges;  // one per log, in reading order
  RecordList QsoList;
  RecordList& QsoLookup = QsoList;  // the same records position by position: one store serves both
  // The line of its file each QSO record came from, when the pass observer asks for matches (for
  // the account of a lost QSO); empty otherwise.
  std::vector<uint32_t> QsoLineNumbers;
  WorkList StationTable;
  WorkList MultibandTable;

  // Filled by the cross-check: the ranking list between summary and band result list, and the
  // seven band result lists in band-table order, best first.
  WorkList RankingList;
  std::array<WorkList, kBandCount> BandResults;
  // Filled by the ranking stage, for the rankings and whatever else shows them.
  MultibandLists Multiband;
};

// What the stages may reach outside the program state; never null.
struct Ports {
  WindowPort* window;
  Clock* clock;
};

// What became of one entry of a band folder at a load.
enum class FileFate {
  Read,           // adjudicated as a log
  NotAFile,       // a FIFO, socket, device or link to a folder: never opened
  LinkToNothing,  // a symbolic link whose target is gone
  LinkLoop,       // a symbolic link that leads round in a loop
  CaseTwin,       // another entry has the same name but for case, and only the first is read
  NoCallsign,     // read, but without a "PCALL=" line: nobody to adjudicate it for
  Gone,           // removed between the listing of the folder and its reading
  TooLarge,       // larger than kLogSizeCap: never read
  SetAside,       // a decision names another log of its station for the band as the one that counts
};

// Far above any real log (a log of a contest is some tens of kilobytes): a larger file is not
// read, so that a file that is no log cannot hold the run.
inline constexpr uint64_t kLogSizeCap = uint64_t{64} << 20;

// How a file without a "PCALL=" line looks, to tell the adjudicator what to do with it.
enum class FileLook { Text, Utf16, Binary };

struct FileRecord {
  std::string name;  // as on disk, without the folder
  FileFate fate = FileFate::Read;
  std::string callsign;            // Read: the log's callsign, as its records carry it
  int qsoLines = 0;                // Read: QSO lines taken from the file
  int linesBeforeCall = 0;         // Read: of those, the ones before its first "PCALL=" line
  FileLook look = FileLook::Text;  // NoCallsign only
  std::string detail;  // NotAFile: what it is ("a FIFO", ...); SetAside: the decision's id
  uint64_t size = 0;   // Read, TooLarge: its size in bytes when opened
  // Read: it grew or shrank while it was read (judged as it stood when opened, or as far as it
  // went).
  SizeChange sizeChange = SizeChange::None;
  int64_t modified = 0;      // Read: its modification time when listed, seconds since 1970 (UTC)
  std::string tdate;         // Read: the first day its "TDATE=" line gives, as written
  std::string claimedScore;  // Read: its "CTOSC=" value, as written
  std::string sha256;        // Read, when the settings ask for it: the bytes read, lowercase hex
  // Read: the header's texts for people as written, in the log's own character set.
  std::string callText, locatorText, sectionText, club, operatorName;
};

// One load of a band: every entry of its folder but plain subfolders, in reading order.
struct BandIntake {
  std::string bandLabel;
  std::string bandFolder;  // as in the settings, e.g. "Logs144/"
  std::vector<FileRecord> files;
  // The band folder is missing but another entry of the program folder differs from its name only
  // in case: that entry's name. The band was run as empty.
  std::string caseTwinFolder;
  bool folderMissing = false;  // nothing stood at the band folder's path
};

// Something that may make a published result wrong although every document is right for what
// it was given: a contest date the logs contradict, a station that sent two logs, ...
struct RunWarning {
  std::string kind;                // "contest_date", "second_log", ...
  std::string band;                // its band label; "" for the run as a whole
  std::vector<std::string> files;  // band folder and name of each file it is about
  std::string text;                // one line, names escaped
};

// What the runs did, for the front ends to report.
struct RunRecord {
  // One entry per load since a front end last emptied it: each front end empties it when a run
  // starts, so it holds the bands of the run in progress (or of the last run).
  std::vector<BandIntake> intake;
  // Documents written since the program started (full paths as given to the writer), in order.
  std::vector<std::string> writtenFiles;
  // The warnings of the run in progress (or of the last run): each front end empties it when a
  // run starts.
  std::vector<RunWarning> warnings;
  // The bands whose results the ranking documents hold: every band ranked since the program
  // started.
  std::array<bool, kBandCount> inRankings{};
  // The run's name (NewRunId), which the data files and the station reports' manifest carry.
  std::string runId;
  // The folder where the run builds its outputs (data files, analysis/, stations/, site/) until
  // they take their place whole; "" when they are written in place.
  std::string staging;
  // What the stage in progress is doing ("reading Logs144/YO2AAA.EDI", "writing
  // Lista_OK_144.pdf"), for the message of a failure that does not say it itself.
  std::string doing;
  // One mark per decision of the settings: it matched a log, a station or a QSO in this run.
  std::vector<char> decisionsUsed;
  // What each decision changed in this run, one line per change ("144 MHz: LZ3A read as MOSB").
  std::vector<std::vector<std::string>> decisionEffects;
  // For section words that give "SO" or "MO": how many band folders hold a log of each callsign,
  // counted once per run when first needed.
  std::vector<std::pair<std::string, int>> logBands;  // sorted by callsign
  bool logBandsCounted = false;
};

// Files of a load that were not adjudicated (every fate but Read).
bool NotAdjudicated(const FileRecord& file);
// Why a file was not adjudicated, or what was wrong with one that was ("" when nothing), in one
// line for a message: "it has no "PCALL=" line", ...
std::string FateText(const FileRecord& file);
// The warning for a band folder that was missing while another entry differs from it only in case.
std::string CaseTwinFolderText(const BandIntake& load);
// One line for each thing the loads leave to tell, in load and reading order, names escaped so that
// none can forge a line: "144 MHz: skipped Logs144/notes.txt: it has no "PCALL=" line".
std::vector<std::string> IntakeNotes(const std::vector<BandIntake>& loads);

struct ProgramState {
  ProgramState(WindowPort& window, Clock& clock) : ports{&window, &clock} {}
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;

  RunSettings settings;
  WorkingLists lists;
  Ports ports;
  RunRecord record;

  // Path of a document in the output folder.
  std::string OutputPath(const std::string& name) const;
  // Path of an output that the run builds aside (a data file, or analysis, stations, site): in
  // the staging folder while the run has one.
  std::string StagedPath(const std::string& name) const;
  // Where a path of the staging folder will stand once the outputs are in place; others as given.
  std::string LivePath(const std::string& path) const;
  // Program folder + band folder.
  std::string LogFolder() const;
};

// Notes in the run record that a decision of the settings matched something.
void MarkDecisionUsed(ProgramState& st, const Decision& d);
// Marks it used and notes what it changed (once for each distinct text).
void NoteDecisionEffect(ProgramState& st, const Decision& d, std::string effect);

// Sets band folder, multiplier, number and label from item 0..6; other items change nothing.
void ApplyBandItem(RunSettings& settings, int item);
// Sets the contest date, second contest day and contest year from a picked calendar date, and
// gives the text shown under the picker (the contest date).
std::string ApplyContestDate(RunSettings& settings, const CalendarDate& picked);
// The date as the process's short date format shows it: MM/DD/YYYY.
std::string FormatShortDate(const CalendarDate& d);

}  // namespace corvane
