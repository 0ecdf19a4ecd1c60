// The account block of a station report: the other side of each QSO not counted, what the
// station's copying errors cost others, its claimed score against the checked one, and why it
// stands at 0 points when it does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "crosscheck/account.h"
#include "crosscheck/judged_band.h"
#include "publish/lost_qso.h"
#include "state/state.h"

namespace corvane {

// Where each QSO record of the band came from, and the lines the accounts show as they stand in
// their files: read again, each file once, only for the lines asked for.
class LogLines {
 public:
  // The band just loaded: its intake record, and the line number of each of its records.
  LogLines(const ProgramState& st, const std::vector<uint32_t>& lineNumbers);

  // The file name of a record ("YO5BBB.EDI", in the band's folder) and its line (0 when unknown).
  std::string FileOf(int record) const;
  uint32_t LineOf(int record) const;

  void Want(int record);
  // Reads every file holding a wanted line, each once. Lines are counted as the load counts them
  // (ended by CR, LF or CR LF). Throws std::runtime_error naming a file that cannot be read.
  void Read();
  // The wanted line as it stands in the file (cut to 120 bytes), or "" when not read.
  std::string_view Text(int record) const;

 private:
  size_t FileIndex(int record) const;
  // Reads the wanted lines from..to (whole files).
  void ReadFiles(size_t from, size_t to);

  std::string folder_;              // the band folder under the program folder
  std::vector<std::string> names_;  // of the files read, in reading order
  std::vector<int> starts_;         // the first record of each
  const std::vector<uint32_t>& lineNumbers_;
  std::vector<int> wanted_;         // records, sorted and each once after Read
  std::vector<std::string> texts_;  // their lines, once read
};

// The account blocks of a band's stations, made once per band.
class AccountText {
 public:
  // Reads again the lines of the band's logs that the blocks show.
  AccountText(const ProgramState& st, const JudgedBand& lists, const BandAccount& account,
              size_t maxQsos = SIZE_MAX);
  // The block of one station (a blank line and a header first), in the report's character set;
  // none for a callsign without QSO records. It gives the other side of the station's first
  // `maxQsos` QSOs with remarks (the lines of other logs are read again only for those), then a
  // line saying how many more the error report holds.
  std::vector<std::string> Lines(const std::string& call) const;
  // The same QSOs as typed items for the entrant's report, each QSO not counted once, in UTF-8.
  LostQsos Lost(const std::string& call) const;

 private:
  LostQso Item(int record, std::string_view entry) const;
  QuotedLine Quote(int record) const;
  // For each QSO not found that is shown: the worked log's line naming the station nearest in
  // time, within 60 minutes, its date read in six or eight digits; an explanation only.
  void FindTrueNearest(const std::vector<bool>& shown);
  void Other(std::vector<std::string>& out, int record, std::string_view entry) const;
  void Figures(std::vector<std::string>& out, const StationAccount& s) const;

  const ProgramState& st_;
  const JudgedBand& lists_;
  const BandAccount& account_;
  LogLines lines_;
  // The records of each station that have entries in the error report, in order: the first
  // maxQsos, and how many there are.
  struct WithErrors {
    std::vector<int> shown;
    size_t all = 0;
  };
  std::unordered_map<std::string_view, WithErrors> withErrors_;
  std::unordered_map<uint32_t, const OtherLine*> doubles_;
  std::unordered_map<uint32_t, OtherLine> trueNearest_;
};

}  // namespace corvane
