// The adjudicator's analysis of a band as data: what the rules do not count and what most likely
// explains it. The cross-check makes it (crosscheck/analysis.h); the outputs made from a pass's
// lists read it.
#pragma once

#include <string>
#include <vector>

namespace corvane {

// The analysis's rules, as the README writes them down.
inline constexpr int kTimeTolerance = 5;    // minutes, as the date/time check allows
inline constexpr int kClockFlag = 2;        // a median further off than this flags the clock
inline constexpr int kClockLeastPairs = 3;  // a median of fewer pairs says nothing of a clock

enum class Confidence { High, Medium, Low };
// "high", "medium", "low".
inline const char* ConfidenceText(Confidence c) {
  return c == Confidence::High ? "high" : c == Confidence::Medium ? "medium" : "low";
}

// The QSOs of a band by what became of them, as the account of each log adds them up.
struct BandSummary {
  int qsos = 0;       // records judged
  int checkable = 0;  // of those, with a worked station that sent a log
  int confirmed = 0;
  int notInLog = 0;  // "No such qso found"
  int busted = 0;    // lost to a near match: one or two items copied wrong
  int doubles = 0;
  int noLog = 0;
  int unique = 0;  // of noLog, worked calls that only one log of the band holds
};

// A log that may be the station a busted call stood for, with its QSO with the logger.
struct BustCandidate {
  std::string call;
  int record = -1;         // its QSO with the logger: position in the band's QSO list
  std::string date, time;  // as it logged them
  int minutes = 0;         // the logger's time minus its time
  int corrected = 0;       // the same with the flagged clocks of both logs corrected
  std::string sentNr, rcvdNr, ownLocator, rcvdLocator;  // as it logged them
  // The logger's copy of each item against the candidate's.
  bool rcvdNrAgrees = false;      // the number the logger received is the one it sent
  bool sentNrAgrees = false;      // the number the logger sent is the one it received
  bool locatorAgrees = false;     // the locator the logger received is its own
  bool ownLocatorAgrees = false;  // the logger's own locator is the one it received
  bool ExchangeAgrees() const { return rcvdNrAgrees && sentNrAgrees && locatorAgrees; }
  int Agreements() const { return rcvdNrAgrees + sentNrAgrees + locatorAgrees + ownLocatorAgrees; }
};

// A QSO not counted because the worked call sent no log, or its log lacks the QSO, while a log one
// edit away holds a QSO with the logger at that time.
struct BustedCall {
  int record = -1;  // position in the band's QSO list
  std::string logger, date, time, loggedCall;
  std::string sentNr, rcvdNr, ownLocator, rcvdLocator;  // as the logger logged them
  bool noLog = false;  // the logged call sent no log (else its log lacks the QSO)
  Confidence confidence = Confidence::Low;
  std::vector<BustCandidate> candidates;  // the probable call first
};

// A worked call that only one log of the band holds and that sent no log of its own.
struct UniqueCall {
  std::string call, logger;
  int record = -1;         // the first of the logger's QSOs with it: position in the QSO list
  int qsos = 0;            // the logger's QSOs with it
  std::string date, time;  // of the first of them
  int busted = -1;         // the first QSO's probable call: its BandAnalysis::busted entry, or -1
};

// A log's clock, measured against its partners.
struct ClockOffset {
  std::string call;
  int pairs = 0;         // its QSOs matched with a line of the partner's log on both callsigns
  int median = 0;        // minutes: its time minus the partner's
  bool flagged = false;  // off by more than the tolerance allows for a clock
  int failures = 0;      // its QSOs not counted for the date/time check
  int explained = 0;     // of them, those that would pass with the flagged clocks corrected
};

// A fault of one log that its partners' logs show by agreeing with each other.
enum class FindingKind {
  HeaderLocator,     // its own locator in the header: the partners logged another one
  HeaderCall,        // its own callsign in the header: the partners logged another one
  SentSerialOffset,  // its sent serial numbers: one constant off what the partners logged
  SentReport,        // its sent reports: not what most partners logged
  DateNotAdvanced,   // its QSOs after midnight keep the first day's date
  ClockJump,         // its clock's offset changes at one point of the log
  ClockDrift,        // its clock's offset grows steadily
};
inline constexpr FindingKind kFindingKinds[] = {
    FindingKind::HeaderLocator, FindingKind::HeaderCall,      FindingKind::SentSerialOffset,
    FindingKind::SentReport,    FindingKind::DateNotAdvanced, FindingKind::ClockJump,
    FindingKind::ClockDrift};
// "header_locator", "header_call", "sent_serial_offset", "sent_report", "date_not_advanced",
// "clock_jump", "clock_drift".
inline const char* FindingKindText(FindingKind k) {
  switch (k) {
    case FindingKind::HeaderLocator:
      return "header_locator";
    case FindingKind::HeaderCall:
      return "header_call";
    case FindingKind::SentSerialOffset:
      return "sent_serial_offset";
    case FindingKind::SentReport:
      return "sent_report";
    case FindingKind::DateNotAdvanced:
      return "date_not_advanced";
    case FindingKind::ClockJump:
      return "clock_jump";
    case FindingKind::ClockDrift:
      return "clock_drift";
  }
  return "";
}

struct StationFinding {
  std::string callsign;  // the log's header call
  std::string file;      // the log's file name
  FindingKind kind = FindingKind::HeaderLocator;
  // What the partners show: the locator or callsign they logged; the offset to add to the sent
  // serial numbers ("+1"); the report most of them logged; the date they logged ("230507"); the
  // later segment's first QSO and its offset ("230507 0312 +25"); the drift ("+1.2 min/h").
  std::string suggested;
  int agreeing = 0;     // partners whose logs show the suggested value
  int partners = 0;     // partners whose logs could show it
  int qsos = 0;         // QSOs of this log the finding explains
  int partnerQsos = 0;  // QSOs of its partners' logs the finding explains
  // header_call: the probable busted calls it explains, taken out of the band's list.
  std::vector<BustedCall> bustedCalls;
};

// QSOs not counted for one of the error report's reasons.
struct ReasonCount {
  std::string reason;
  int qsos = 0;
  int explained = 0;  // with a probable explanation of that reason
};

struct BandAnalysis {
  std::string bandLabel, contestDate;
  std::vector<BustedCall> busted;               // in QSO list order
  std::vector<UniqueCall> uniques;              // in QSO list order
  std::vector<ClockOffset> clocks;              // by callsign
  std::vector<ReasonCount> reasons;             // in the order the error report's texts are checked
  std::vector<StationFinding> stationFindings;  // by kind, then callsign
  int notCounted = 0, explained = 0;
  BandSummary summary;
};

}  // namespace corvane
