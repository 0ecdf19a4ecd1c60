#include "intake/log_check.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "intake/edi_reader.h"
#include "intake/guards.h"
#include "intake/pband.h"
#include "platform/cp1253.h"
#include "platform/fs.h"
#include "rules/text.h"
#include "rules/validators.h"

namespace corvane {

namespace {

constexpr size_t kCheckedKeyLength = 6;     // "PCALL=" and its kin
constexpr size_t kCheckedValueLength = 20;  // what the load keeps of a key's value

// The QSO lines seen, each as a 64-bit hash with the number of its first line: 12 bytes a slot,
// open addressing, at most three quarters full. A log of a million distinct lines costs some
// 16 MB, not the lines themselves.
class LineHashes {
 public:
  // The line first seen with this hash, or 0 after noting `line` as the first.
  uint32_t FirstOrNote(std::string_view text, uint32_t line) {
    if ((used_ + 1) * 4 > hashes_.size() * 3) Grow();
    const uint64_t h = Hash(text);
    for (size_t i = h & (hashes_.size() - 1);; i = (i + 1) & (hashes_.size() - 1)) {
      if (hashes_[i] == h) return lines_[i];
      if (hashes_[i] == 0) {
        hashes_[i] = h;
        lines_[i] = line;
        ++used_;
        return 0;
      }
    }
  }

 private:
  static uint64_t Hash(std::string_view text) {
    const uint64_t h = std::hash<std::string_view>{}(text);
    return h == 0 ? 1 : h;  // 0 marks a free slot
  }
  void Grow() {
    std::vector<uint64_t> hashes(std::max<size_t>(64, hashes_.size() * 2), 0);
    std::vector<uint32_t> lines(hashes.size(), 0);
    for (size_t k = 0; k < hashes_.size(); ++k) {
      if (hashes_[k] == 0) continue;
      size_t i = hashes_[k] & (hashes.size() - 1);
      while (hashes[i] != 0) i = (i + 1) & (hashes.size() - 1);
      hashes[i] = hashes_[k];
      lines[i] = lines_[k];
    }
    hashes_.swap(hashes);
    lines_.swap(lines);
  }
  std::vector<uint64_t> hashes_;
  std::vector<uint32_t> lines_;
  size_t used_ = 0;
};

// Told every line of one log; gathers what the adjudication will read and tells the findings.
// Values it quotes are read in the log's character set: the one forced, else each value's own,
// the callsign deciding what the bytes cannot.
class Checker : public LineWatcher {
 public:
  Checker(LogCheck& c, const RecordJudge& judge, std::string contestDay,
          const std::function<void(const Finding&)>& onFinding, LogCharset forced)
      : c_(c),
        judge_(judge),
        onFinding_(onFinding),
        contestDay_(std::move(contestDay)),
        forced_(forced) {}

  void Seen(const LineSeen& l) override {
    switch (l.kind) {
      case LineKind::Callsign:
        KeyLine(l, ";=");
        if (l.value.empty()) break;
        if (!c_.callsign.empty() && l.value != c_.callsign)
          Add(l.number, Severity::Warning, "callsign_changes",
              "a second callsign " + Quoted(l.value) + " after " + Quoted(c_.callsign) +
                  ": the QSO lines from here on are judged for it");
        c_.callsign = l.value;
        break;
      case LineKind::Locator:
        KeyLine(l, ";");
        c_.locator = l.value;
        c_.hasLocator = true;
        locatorLine_ = l.number;
        break;
      case LineKind::Section:
        KeyLine(l, ";");
        c_.section = l.value;
        c_.hasSection = true;
        sectionLine_ = l.number;
        c_.category = CategoryCode(l.value);
        break;
      case LineKind::Other:
        if (!l.text.empty() && l.text.front() == '[')
          inRemarks_ = UpperAscii(l.text.substr(0, 9)) == "[REMARKS]" ||
                       UpperAscii(l.text.substr(0, 9)) == "[REMARKS;";
        if (!c_.pband)
          if (const auto value = PbandValue(l.text)) {
            c_.pband = std::string(*value);
            pbandLine_ = l.number;
          }
        break;
      case LineKind::NotQso:
        // Free text ("73 and thanks") starts with digits as often as not.
        if (inRemarks_) break;
        Add(l.number, Severity::Problem, "not_a_qso_line",
            "starts like a QSO line but holds " + std::to_string(l.separators) +
                " \";\" of the 5 a QSO line needs: it is not read");
        break;
      case LineKind::Qso:
        if (inRemarks_)
          Add(l.number, Severity::Warning, "remarks_qso",
              "a line of the [Remarks] block has the shape of a QSO line: the adjudication reads "
              "it as one, and judges it");
        Qso(l);
        break;
    }
  }

  // What only the whole log tells, then how many findings of each kind were left untold.
  void Finish(const LogReading& read, const FileReading& reading) {
    if (c_.pband) c_.bandItem = BandItemOfPband(*c_.pband);
    tdate_ = read.tdate;
    c_.charset = forced_ != LogCharset::Auto
                     ? forced_
                     : DetectHeaderCharset({read.callText, read.sectionText, read.club,
                                            read.operatorName, read.locatorText},
                                           kHeaderTextMax, read.call);
    if (reading.change != SizeChange::None)
      Add(0, Severity::Warning, "size_changed",
          reading.change == SizeChange::Grew
              ? "the file grew while being read (is a program still writing it?): checked as it "
                "stood when opened, " +
                    std::to_string(reading.size) + " bytes"
              : "the file shrank while being read (is a program still writing it?): checked as "
                "far as it went");
    if (read.call.empty()) {
      // Not a log, or not one the load can read: what else its header lacks says nothing more.
      FileRecord f;
      f.fate = FileFate::NoCallsign;
      f.look = read.look;
      Add(0, Severity::Problem, "no_callsign", "not adjudicated: " + FateText(f));
    } else {
      Header();
    }
    for (const auto& [key, told] : told_) {
      if (told.count <= kFindingsShownPerKind) continue;
      Finding more{
          told.lastLine, key.second, key.first, "", "", told.count - kFindingsShownPerKind};
      more.text = "... and " + std::to_string(more.more) + " more like it";
      onFinding_(more);
    }
  }

  // A file larger than any log: the only finding.
  void TooLarge(uint64_t size) {
    FileRecord f;
    f.fate = FileFate::TooLarge;
    f.size = size;
    Add(0, Severity::Problem, "too_large", "not adjudicated: " + FateText(f));
  }

 private:
  void Header() {
    if (!c_.hasLocator)
      Add(0, Severity::Problem, "no_locator",
          "no \"PWWLO=\" line: the own locator is empty, and a QSO is confirmed only where the "
          "other log holds no locator either (\"Qth mismatch\")");
    else if (!IsLocator6(c_.locator))
      Add(locatorLine_, Severity::Problem, "own_locator",
          "own locator " + Quoted(c_.locator) +
              " is not a six-character locator: a QSO is confirmed only where the other log holds "
              "this same text (\"Qth mismatch\")");
    if (!c_.hasSection)
      Add(0, Severity::Warning, "no_section", "no \"PSECT=\" line: the log is entered as SOSB");
    else if (!NamesACategory(c_.section))
      Add(sectionLine_, Severity::Warning, "unknown_section",
          "section " + Quoted(c_.section) +
              " names none of SOSB, SOMB, MOSB, MOMB or CHECK: the log is entered as " +
              CategoryName(c_.category));
    if (!c_.pband)
      Add(0, Severity::Warning, "no_band", "no \"PBAND=\" line: the band folder is up to you");
    else if (c_.bandItem == kNoItem)
      Add(pbandLine_, Severity::Warning, "unknown_band",
          "\"PBAND=\" value " + Quoted(*c_.pband) + " names no band of the contest");
    if (c_.qsoLines == 0) Add(0, Severity::Warning, "no_qso_lines", "no QSO lines");
    if (!contestDay_.empty() && !tdate_.empty() && TdateFirstDay(tdate_) != contestDay_)
      Add(0, Severity::Warning, "contest_date",
          "its \"TDATE=\" line gives " + Quoted(tdate_) +
              " as the first contest day, not the --date given: check the contest date");
  }

  void Add(int line, Severity severity, std::string kind, std::string text,
           std::string errorReport = {}) {
    ++(severity == Severity::Problem ? c_.problems : c_.warnings);
    Told& told = told_[{kind, severity}];
    if (++told.count > kFindingsShownPerKind) return;
    told.lastLine = line;
    onFinding_({line, severity, std::move(kind), std::move(text), std::move(errorReport)});
  }

  // A key's value longer than the load keeps, or holding a byte that ends it early.
  void KeyLine(const LineSeen& l, std::string_view stops) {
    const std::string_view key = l.text.substr(0, kCheckedKeyLength);
    const std::string_view written =
        TrimView(l.text.substr(std::min(l.text.size(), kCheckedKeyLength)));
    if (UpperAscii(written) == l.value) return;
    const size_t stop = written.substr(0, kCheckedValueLength).find_first_of(stops);
    const bool stopped = stop != std::string_view::npos;
    // Nothing but the stop itself lost ("PCALL=YO2AAA;"): nothing to tell.
    if (stopped && written.size() <= kCheckedValueLength &&
        TrimView(written.substr(stop + 1)).empty())
      return;
    // A section cut elsewhere may still give the same category.
    const bool harmless =
        l.kind == LineKind::Section && CategoryCode(UpperAscii(written)) == CategoryCode(l.value);
    Add(l.number, harmless ? Severity::Warning : Severity::Problem, "value_cut",
        "\"" + Cp1253ToUtf8(key) + "\" value " + Quoted(written) +
            (stopped ? " ends at its \"" + std::string(1, written[stop]) + "\""
                     : " is longer than 20 characters") +
            ": read as " + Quoted(l.value));
  }

  void Qso(const LineSeen& l) {
    ++c_.qsoLines;
    const QsoRecord r(l.value);
    const std::string worked = Quoted(r[kWorkedCall]);
    if (r[kOwnCall].empty())
      Add(l.number, Severity::Problem, "before_callsign",
          "QSO line before the \"PCALL=\" line: it belongs to no station and is not judged");

    RecordVerdict verdict = judge_(r);
    if (!verdict.errorReport.empty())
      Add(l.number, Severity::Problem, "never_confirmed",
          "QSO with " + worked + " can never be confirmed: " + verdict.explanation,
          std::move(verdict.errorReport));

    if (!IsLocator6(r[kRcvdLocator]))
      Add(l.number, Severity::Warning, "locator",
          (r[kRcvdLocator].empty()
               ? "no locator"
               : "locator " + Quoted(r[kRcvdLocator]) + " is not a six-character locator") +
              ": the QSO with " + worked + " scores as 1 km");
    // A number with anything but digits in it never equals the digits the other side logs.
    if (!r[kRcvdNumber].empty() && !IsAllDigits(r[kRcvdNumber]))
      Add(l.number, Severity::Problem, "serial_not_a_number",
          "received serial number " + Quoted(r[kRcvdNumber]) + " is not a number: the QSO with " +
              worked + " can never be confirmed (\"Serial mismatch\")");
    if (!r[kSentNumber].empty() && !IsAllDigits(r[kSentNumber]))
      Add(l.number, Severity::Problem, "serial_not_a_number",
          "sent serial number " + Quoted(r[kSentNumber]) + " is not a number: " + worked +
              " logged the number it received as digits, so its QSO fails (\"Serial mismatch\" "
              "in its part of the error report) and this one with it");
    const bool noSent = r[kSentNumber].empty(), noReceived = r[kRcvdNumber].empty();
    if (noSent || noReceived)
      Add(l.number, Severity::Warning, "empty_serial",
          std::string(noSent && noReceived ? "empty sent and received serial numbers"
                      : noSent             ? "empty sent serial number"
                                           : "empty received serial number") +
              " in the QSO with " + worked);
    if (const uint32_t first = seen_.FirstOrNote(l.value, static_cast<uint32_t>(l.number)))
      Add(l.number, Severity::Warning, "duplicate_line",
          "the same QSO line as line " + std::to_string(first) + ": the QSO with " + worked +
              " counts once at most");
  }

  struct Told {
    long long count = 0;
    int lastLine = 0;  // of the last one told
  };

  std::string Quoted(std::string_view value) const {
    constexpr size_t kShown = 60;
    std::string text = LogTextToUtf8(value.substr(0, kShown), forced_, c_.callsign);
    if (value.size() > kShown) text += "...";
    return "\"" + text + "\"";
  }

  LogCheck& c_;
  const RecordJudge& judge_;
  const std::function<void(const Finding&)>& onFinding_;
  int locatorLine_ = 0, pbandLine_ = 0, sectionLine_ = 0;
  bool inRemarks_ = false;  // between a "[Remarks]" line and the next "[" line
  std::string contestDay_;  // YYMMDD of --date, or empty
  std::string tdate_;       // the first day the log's "TDATE=" line gives, as written
  LogCharset forced_;
  LineHashes seen_;  // QSO records read, by the line of their first
  std::map<std::pair<std::string, Severity>, Told> told_;
};

}  // namespace

LogCheck CheckLogFile(const std::string& path, const RecordJudge& judge,
                      const std::string& contestDay,
                      const std::function<void(const Finding&)>& onFinding, LogCharset charset) {
  LogCheck c;
  c.path = path;
  RecordList records;
  Checker checker(c, judge, contestDay, onFinding, charset);
  EdiReader reader(records, &checker);
  reader.KeepOnlyTheLastCallsign();
  FileReading reading;
  try {
    reading = ReadFileChunks(
        path,
        [&](std::string_view bytes) {
          reader.Feed(bytes);
          records.Clear();  // the checker has seen every record when its line was read
        },
        kLogSizeCap);
    if (reading.outcome == ReadOutcome::Gone) c.error = "no file \"" + path + "\"";
    if (reading.outcome == ReadOutcome::NotAFile) c.error = "\"" + path + "\" is not a file";
  } catch (const std::exception& e) {
    c.error = e.what();
  }
  if (!c.error.empty()) return c;
  if (reading.outcome == ReadOutcome::TooLarge)
    checker.TooLarge(reading.size);
  else
    checker.Finish(reader.Finish(), reading);
  return c;
}

const char* CategoryName(char code) {
  switch (code) {
    case '0':
      return "check log";
    case '2':
      return "SOMB";
    case '3':
      return "MOSB";
    case '4':
      return "MOMB";
    default:
      return "SOSB";
  }
}

}  // namespace corvane
