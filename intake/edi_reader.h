// The EDI reader: one read of a log gives everything the load takes from it, whether the bytes
// come from a file in pieces or from memory at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "state/state.h"
#include "state/worklist.h"

namespace corvane {

class BandDecisions;

// The most bytes of a header text for people that a read keeps; a longer one is cut there, which
// may be inside a character.
inline constexpr size_t kHeaderTextMax = 60;

// What one read of a log gives the load besides its QSO records.
struct LogReading {
  std::vector<std::string> calls;  // every callsign its "PCALL=" lines name, in order (if kept)
  std::string call;                // the callsign in force at its end: the last of calls, or empty
  int qsoLines = 0;                // QSO records appended for it
  int linesBeforeCall = 0;         // of those, the ones appended while no callsign was in force
  FileLook look = FileLook::Text;  // what its first bytes look like
  std::string tdate;               // the first day its first "TDATE=" line gives, as written
  std::string claimedScore;        // the value of its first "CTOSC=" line, as written
  // The header's texts for people, as written (case kept, trimmed, at most kHeaderTextMax bytes):
  // the first
  // "PCALL=", "PWWLO=", "PSECT=", "PCLUB=" and "RNAME=" values.
  std::string callText, locatorText, sectionText, club, operatorName;
};

// What the reader made of one line.
enum class LineKind {
  Callsign,  // a "PCALL=" line
  Locator,   // a "PWWLO=" line
  Section,   // a "PSECT=" line
  Qso,       // a QSO line: its record was appended
  NotQso,    // digits in its first five characters, but too few ";" to be a QSO line
  Other,     // every other line, ignored
};

struct LineSeen {
  int number = 0;  // from 1
  LineKind kind = LineKind::Other;
  std::string_view text;   // the line as it stands in the file (its kept start), not upper-cased
  std::string_view value;  // the value taken from a key line; the record of a QSO line
  int separators = 0;      // NotQso: the ";" the line holds
};

// Told every line the reader reads, for a check of a log line by line; the load needs none.
class LineWatcher {
 public:
  virtual ~LineWatcher() = default;
  virtual void Seen(const LineSeen& line) = 0;
};

// Reads one log in pieces of any size. Lines end at CR, LF or CR LF and are upper-cased (ASCII
// letters only) before anything is taken from them. Each QSO line (digits in its first five
// characters, trimmed, and five ";" at least) becomes a QSO record appended to `records`:
// callsign, category code and locator in force, then the line's fields 0 to 11, trimmed.
class EdiReader {
 public:
  // Of a line longer than this only the start is kept: a log's lines are some tens of bytes, and
  // a file that is one enormous line must not take as much memory. A line's kind (QSO line or
  // not) is still judged on the whole line.
  static constexpr size_t kMaxLineKept = size_t{1} << 16;

  explicit EdiReader(RecordList& records, LineWatcher* watcher = nullptr)
      : records_(records), watcher_(watcher) {}

  // Keeps only the callsign in force, not every one: for a check of a log, which must not grow
  // with a file of a million "PCALL=" lines.
  void KeepOnlyTheLastCallsign() { keepCalls_ = false; }
  // Notes the line number (from 1) of each QSO record appended, for an account of a QSO that
  // names the line in its file.
  void NoteLineNumbers(std::vector<uint32_t>* lines) { lineNumbers_ = lines; }
  // Reads the log as the committee's decisions say it should have been written (the file named
  // `fileName` of the band folder); null: as it stands. Before the first Feed.
  void Decide(BandDecisions* decisions, std::string_view fileName);

  void Feed(std::string_view bytes);
  // Ends the last line (a log need not end with a line end) and gives what was read.
  LogReading Finish();

  // Bytes held for a line that continues in the next piece; never more than kMaxLineKept.
  size_t BufferedBytes() const { return pending_.capacity(); }

 private:
  // The header texts for people, taken from a line that may hold one.
  void NoteHeaderText(std::string_view kept);
  // One line: its kept start, and the whole line for the separator count unless already known.
  void Line(std::string_view kept, std::string_view whole, int knownSeparators);

  void Tell(LineKind kind, std::string_view text, std::string_view value, int separators = 0) {
    if (watcher_) watcher_->Seen({lines_, kind, text, value, separators});
  }

  RecordList& records_;
  LineWatcher* watcher_;
  bool keepCalls_ = true;
  std::vector<uint32_t>* lineNumbers_ = nullptr;
  BandDecisions* decisions_ = nullptr;
  std::string decidedCall_, decidedLocator_;
  bool codeStale_ = false;  // decided: the category is worked out again at the next QSO line
  int lines_ = 0;           // lines read so far
  LogReading out_;
  std::string locator_, section_;
  char code_ = '1';
  std::string start_;  // the first bytes, to tell what a file without a callsign is
  // A line begun in an earlier piece: its kept start, and what the QSO-line test needs of all of
  // it.
  std::string pending_;
  bool inLine_ = false;
  int pendingSeparators_ = 0;
  bool lastWasCr_ = false;  // the previous piece ended a line with CR: a leading LF belongs to it
  std::string record_;      // the record being built, a buffer kept for the whole log
};

// The category code ("0" check log ... "4" MOMB) of an upper-cased "PSECT=" value.
char CategoryCode(std::string_view section);
// True when the upper-cased "PSECT=" value holds a word CategoryCode knows; otherwise it reads as
// single operator, single band.
bool NamesACategory(std::string_view section);

// A whole log held in memory.
LogReading ReadEdi(std::string_view bytes, RecordList& records);

}  // namespace corvane
