// The committee's decisions, read from adjudication.toml: what each says and where it stands in
// the file. Read once before a run and held by the run settings for the whole run; the load and
// the ranking read them, and the run record marks which of them matched something.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace corvane {

// Whether the run's results are published as preliminary (appeals still open) or final.
enum class ResultStatus { None, Preliminary, Final };

// The contest as its committee names it. Empty (the default): the built-in title, no status, and
// every document as without it. Filled from the decisions file's [contest] table.
struct ContestInfo {
  std::string title;     // the championship title; "" for the built-in one
  std::string subtitle;  // the world ranking's second title line, before the edition
  ResultStatus status = ResultStatus::None;
  std::optional<CalendarDate> appealsUntil;  // the last day of appeals (preliminary results)
};

enum class DecisionKind {
  Category,        // a station's category
  SectionWords,    // words of free-text sections and their category
  UseLog,          // of several logs of a station for a band, the one that counts
  Header,          // a log's callsign or locator corrected
  ReceivedSerial,  // how a log's received serial numbers are read
  Qso,             // one QSO accepted or refused
  Penalty,         // points off a total
  Disqualify,      // out of the rankings
};

// "category", "section_words", ... as the file names them.
const char* DecisionKindName(DecisionKind kind);

enum class SerialRule {
  StripSuffix,      // "143/" -> "143": what follows the digits goes
  ReportAndSerial,  // "59001" -> report 59 and serial 001
};

// Line and column (from 1, columns in characters) of a place in the file.
struct FilePlace {
  int line = 0, column = 0;
};

struct Decision {
  std::string id;
  DecisionKind kind = DecisionKind::Category;
  std::string reason;
  std::string decided;  // YYYY-MM-DD, or "" when not given
  FilePlace at;         // its [[decision]] line

  // Callsigns as the logs' records carry them (upper case); "*" alone for every log of the band.
  std::vector<std::string> stations;
  int band = 0;  // 144 ... 24200; 0 for every band

  char category = 0;  // Category: its code, '0' check log ... '4' MOMB
  // SectionWords: each word (upper case) with what it gives: "SO", "MO", "SOSB", "SOMB", "MOSB",
  // "MOMB" or "CHECK".
  std::vector<std::pair<std::string, std::string>> words;
  std::string file;               // UseLog, Header: a file name of the band folder
  std::string callsign, locator;  // Header: the corrected values ("" when not corrected)
  SerialRule rule = SerialRule::StripSuffix;  // ReceivedSerial
  std::string worked, date, time;             // Qso: as the station's log has them (upper case)
  bool accept = true;                         // Qso: accept, or refuse
  int points = 0, percent = 0;                // Penalty: one of them, the other 0

  bool AppliesToBand(int bandMhz) const { return band == 0 || band == bandMhz; }
  bool Names(std::string_view call) const;  // the station is one of stations, or stations is "*"
};

struct Decisions {
  std::string source;  // the file as given, for messages; "" when the run has no file
  std::string sha256;  // of the file's bytes, lowercase hex
  std::vector<Decision> list;
  ContestInfo contest;  // its [contest] table

  bool Any() const { return !list.empty(); }
  // "adjudication.toml:12:1"
  std::string Where(const Decision& d) const;
};

// A file read: its decisions, or what is wrong with it as "file:line:column: what is wrong".
struct DecisionsRead {
  Decisions decisions;
  std::string error;
};

// Reads the text of a decisions file. `source` names it in the messages. Unknown kinds and keys,
// values of the wrong form, a repeated id and two decisions that contradict each other are errors.
[[nodiscard]] DecisionsRead ParseDecisions(std::string_view text, const std::string& source);

// The category code a section word's category gives: "SO"/"MO" depend on whether the station
// sent logs for several bands.
char CodeOfWordCategory(std::string_view category, bool severalBands);

// Where in an upper-cased section text the word stands as a whole word (its neighbours neither
// letters nor digits); npos when it does not.
size_t FindWholeWord(std::string_view text, std::string_view word);

}  // namespace corvane
