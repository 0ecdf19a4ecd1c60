#include "intake/edi_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "intake/decided_logs.h"
#include "rules/text.h"

namespace corvane {

namespace {

constexpr std::string_view kCallKey = "PCALL=";
constexpr std::string_view kLocatorKey = "PWWLO=";
constexpr std::string_view kSectionKey = "PSECT=";
constexpr std::string_view kDateKey = "TDATE=";
constexpr std::string_view kScoreKey = "CTOSC=";
constexpr std::string_view kClubKey = "PCLUB=";
constexpr std::string_view kNameKey = "RNAME=";
constexpr size_t kKeyLength = 6;
constexpr size_t kValueLength = 20;
constexpr int kQsoFields = 12;
constexpr int kQsoSeparators = 5;
// What the look of a file is judged on.
constexpr size_t kLookSample = 1024;

// A key counts only at the very start of the line, in any mix of case.
bool HasKey(std::string_view line, std::string_view key) {
  if (line.size() < kKeyLength) return false;
  for (size_t i = 0; i < kKeyLength; ++i)
    if (UpperAsciiChar(line[i]) != key[i]) return false;
  return true;
}

// Characters 7 to 26 of a key line, upper-cased and trimmed: anything past them is dropped. The
// value goes into ";"-separated QSO records, so it ends at a ";" (one there would shift every field
// of the log's records); a callsign also names station records, so it ends at an "=" too.
std::string KeyValue(std::string_view line, std::string_view stops = ";") {
  std::string_view value = line.substr(std::min(line.size(), kKeyLength), kValueLength);
  value = TrimView(value.substr(0, value.find_first_of(stops)));
  return UpperAscii(value);
}
constexpr std::string_view kCallStops = ";=";

// Digits in the first five characters, trimmed: the first half of the QSO-line test. Most lines
// of a log start with a digit; the others are told apart at their first byte.
bool HasQsoStart(std::string_view line) {
  if (line.empty() || (!IsBlank(line.front()) && (line.front() < '0' || line.front() > '9')))
    return false;
  return IsAllDigits(line.substr(0, 5));
}

int CountSeparators(std::string_view text, int enough) {
  int n = 0;
  for (const char c : text)
    if (c == ';' && ++n == enough) break;
  return n;
}

// The top bit of each of eight bytes that is an ASCII letter a..z.
uint64_t LowerLetters(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  const uint64_t low = x & ~kHigh;                        // each byte without its top bit
  const uint64_t fromA = low + (0x80 - 'a') * kOnes;      // top bit set: byte >= 'a'
  const uint64_t pastZ = low + (0x80 - 'z' - 1) * kOnes;  // top bit set: byte > 'z'
  return fromA & ~pastZ & ~x & kHigh;                     // a..z, never a byte >= 0x80
}

bool HasLowerLetters(std::string_view text) {
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t x;
    std::memcpy(&x, text.data() + i, 8);
    any |= LowerLetters(x);
  }
  for (; i < text.size(); ++i) any |= static_cast<uint64_t>(text[i] >= 'a' && text[i] <= 'z');
  return any != 0;
}

// Appends a text upper-cased (ASCII letters only). A band's load does this to every byte of half a
// million records, nearly all of them upper case already: those are copied as they stand.
void AppendUpper(std::string& out, std::string_view text) {
  const size_t at = out.size();
  out.append(text);
  if (!HasLowerLetters(text)) return;
  for (char *p = out.data() + at, *end = out.data() + out.size(); p != end; ++p)
    *p = UpperAsciiChar(*p);
}

// Appends fields 0 to 11 of a QSO line, each after a ";", upper-cased and trimmed as GetField
// gives them (empty past the line's last field). Gives the number of ";" in the line, counted up
// to the twelfth.
int AppendQsoFields(std::string& record, std::string_view line) {
  size_t starts[kQsoFields + 1], ends[kQsoFields];
  int separators = 0;
  starts[0] = 0;
  ForEachByte(line, ';', [&](size_t i) {
    ends[separators] = i;
    starts[++separators] = i + 1;
    return separators < kQsoFields;
  });
  const char* const d = line.data();
  const int present = std::min(separators + 1, kQsoFields);  // fields the line has, up to 12
  const size_t spanEnd = separators >= kQsoFields ? ends[kQsoFields - 1] : line.size();
  bool trimmed = true;
  for (int f = 0; f < present && trimmed; ++f) {
    const size_t end = f < separators ? ends[f] : line.size();
    trimmed = end == starts[f] || (!IsBlank(d[starts[f]]) && !IsBlank(d[end - 1]));
  }
  if (trimmed) {
    // Nearly every line: its fields need no trimming, so they are copied as they stand, at once.
    record += ';';
    AppendUpper(record, line.substr(0, spanEnd));
    record.append(static_cast<size_t>(kQsoFields - present), ';');
  } else {
    for (int f = 0; f < kQsoFields; ++f) {
      record += ';';
      if (f >= present) continue;
      const size_t end = f < separators ? ends[f] : line.size();
      AppendUpper(record, TrimView(line.substr(starts[f], end - starts[f])));
    }
  }
  return separators;
}

}  // namespace

char CategoryCode(std::string_view section) {
  // Later words override earlier ones, so CHECK beats every other word and SOSB beats MOMB.
  char code = '1';
  const std::pair<std::string_view, char> words[] = {
      {"MOMB", '4'}, {"SOMB", '2'}, {"MOSB", '3'}, {"SOSB", '1'}, {"CHECK", '0'}};
  for (const auto& [word, c] : words)
    if (section.find(word) != std::string_view::npos) code = c;
  return code;
}

bool NamesACategory(std::string_view section) {
  for (const std::string_view word : {"MOMB", "SOMB", "MOSB", "SOSB", "CHECK"})
    if (section.find(word) != std::string_view::npos) return true;
  return false;
}

// What a file's first bytes look like; only asked of a file without a callsign.
static FileLook LookOf(std::string_view sample) {
  if (sample.size() >= 2 && ((sample[0] == '\xFF' && sample[1] == '\xFE') ||
                             (sample[0] == '\xFE' && sample[1] == '\xFF'))) {
    return FileLook::Utf16;
  }
  size_t zeros[2] = {0, 0}, controls = 0;
  for (size_t i = 0; i < sample.size(); ++i) {
    const auto c = static_cast<unsigned char>(sample[i]);
    if (c == 0)
      ++zeros[i % 2];
    else if (c < 32 && c != '\t' && c != '\r' && c != '\n' && c != '\f')
      ++controls;
  }
  // Text in UTF-16 has a zero byte beside nearly every ASCII character, all on one side.
  const size_t half = sample.size() / 2;
  if (half > 0 && std::max(zeros[0], zeros[1]) * 3 >= half &&
      std::min(zeros[0], zeros[1]) * 10 <= half)
    return FileLook::Utf16;
  if (zeros[0] + zeros[1] > 0 || controls * 10 > sample.size()) return FileLook::Binary;
  return FileLook::Text;
}

void EdiReader::NoteHeaderText(std::string_view kept) {
  const std::pair<std::string_view, std::string*> keys[] = {{kCallKey, &out_.callText},
                                                            {kLocatorKey, &out_.locatorText},
                                                            {kSectionKey, &out_.sectionText},
                                                            {kClubKey, &out_.club},
                                                            {kNameKey, &out_.operatorName}};
  for (const auto& [key, text] : keys)
    if (text->empty() && HasKey(kept, key)) {
      *text = std::string(TrimView(kept.substr(kKeyLength)).substr(0, kHeaderTextMax));
      return;
    }
}

void EdiReader::Line(std::string_view kept, std::string_view whole, int knownSeparators) {
  ++lines_;
  const char first = kept.empty() ? '\0' : UpperAsciiChar(kept.front());
  if (first == 'P' || first == 'R') NoteHeaderText(kept);
  if (first == 'P') {
    if (HasKey(kept, kCallKey)) {
      std::string call = KeyValue(kept, kCallStops);
      Tell(LineKind::Callsign, kept, call);
      if (!decidedCall_.empty()) return;  // the decided callsign stands from the start
      codeStale_ = decisions_ != nullptr;
      // A blank callsign names no station: it would give a nameless station record.
      if (!call.empty()) {
        if (keepCalls_) out_.calls.push_back(call);
        out_.call = std::move(call);
      }
    } else if (HasKey(kept, kLocatorKey)) {
      locator_ = decidedLocator_.empty() ? KeyValue(kept) : decidedLocator_;
      Tell(LineKind::Locator, kept, locator_);
    } else if (HasKey(kept, kSectionKey)) {
      section_ = KeyValue(kept);
      code_ = CategoryCode(section_);
      codeStale_ = decisions_ != nullptr;
      Tell(LineKind::Section, kept, section_);
    } else {
      Tell(LineKind::Other, kept, {});
    }
    return;
  }
  if (first == 'T' && out_.tdate.empty() && HasKey(kept, kDateKey)) {
    // "TDATE=20230506;20230507": the first day, for a check of the run's contest date.
    const std::string_view value = kept.substr(kKeyLength);
    out_.tdate = std::string(TrimView(value.substr(0, value.find(';'))).substr(0, kValueLength));
  } else if (first == 'C' && out_.claimedScore.empty() && HasKey(kept, kScoreKey)) {
    // The score the station claims, set beside the checked one in its account.
    out_.claimedScore = std::string(TrimView(kept.substr(kKeyLength)).substr(0, kValueLength));
  }
  if (!HasQsoStart(kept)) {
    Tell(LineKind::Other, kept, {});
    return;
  }
  if (codeStale_) {
    code_ = decisions_->Category(out_.call, section_);
    codeStale_ = false;
  }
  std::string& record = record_;
  record.clear();
  record += out_.call;
  record += ';';
  record += code_;
  record += ';';
  record += locator_;
  int separators = AppendQsoFields(record, kept);
  // The line's kind is judged on the whole line; its kept start may not hold the fifth ";".
  if (knownSeparators >= 0)
    separators = knownSeparators;
  else if (separators < kQsoSeparators && whole.size() > kept.size())
    separators += CountSeparators(whole.substr(kept.size()), kQsoSeparators - separators);
  if (separators < kQsoSeparators) {  // not a QSO line after all
    Tell(LineKind::NotQso, kept, {}, separators);
    return;
  }
  if (decisions_) decisions_->ReadReceived(out_.call, record);
  records_.Add(record);
  if (lineNumbers_) lineNumbers_->push_back(static_cast<uint32_t>(lines_));
  ++out_.qsoLines;
  if (out_.call.empty()) ++out_.linesBeforeCall;
  Tell(LineKind::Qso, kept, record);
}

void EdiReader::Decide(BandDecisions* decisions, std::string_view fileName) {
  decisions_ = decisions;
  if (!decisions) return;
  codeStale_ = true;
  decidedCall_ = decisions->Callsign(fileName);
  decidedLocator_ = decisions->Locator(fileName);
  if (!decidedLocator_.empty()) locator_ = decidedLocator_;
  if (!decidedCall_.empty()) {
    if (keepCalls_) out_.calls.push_back(decidedCall_);
    out_.call = decidedCall_;
  }
}

void EdiReader::Feed(std::string_view bytes) {
  if (bytes.empty()) return;
  if (start_.size() < kLookSample) start_.append(bytes.substr(0, kLookSample - start_.size()));
  size_t at = 0;
  if (lastWasCr_) {
    lastWasCr_ = false;
    if (bytes.front() == '\n') at = 1;  // the LF of a CR LF pair split between two pieces
  }
  const char* const data = bytes.data();
  while (at < bytes.size()) {
    // The next line end: CR or LF, whichever comes first.
    const size_t rest = bytes.size() - at;
    const void* lf = std::memchr(data + at, '\n', rest);
    const size_t lfAt =
        lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) : bytes.size();
    const void* cr = std::memchr(data + at, '\r', lfAt - at);
    const size_t end = cr ? static_cast<size_t>(static_cast<const char*>(cr) - data) : lfAt;
    const std::string_view piece = bytes.substr(at, end - at);
    if (end == bytes.size()) {
      // The line goes on in the next piece: keep its start and count its separators.
      if (!inLine_) {
        inLine_ = true;
        pending_.clear();
        pendingSeparators_ = 0;
        // Room for the most a line keeps, once: growing by doubling would pass it.
        if (pending_.capacity() < kMaxLineKept) pending_.reserve(kMaxLineKept);
      }
      const size_t room = kMaxLineKept - pending_.size();
      pending_.append(piece.substr(0, room));
      if (pendingSeparators_ < kQsoSeparators)
        pendingSeparators_ += CountSeparators(piece, kQsoSeparators - pendingSeparators_);
      return;
    }
    if (inLine_) {
      pending_.append(piece.substr(0, kMaxLineKept - pending_.size()));
      if (pendingSeparators_ < kQsoSeparators)
        pendingSeparators_ += CountSeparators(piece, kQsoSeparators - pendingSeparators_);
      inLine_ = false;
      Line(pending_, pending_, pendingSeparators_);
    } else {
      Line(piece.substr(0, kMaxLineKept), piece, -1);
    }
    at = end + 1;
    if (data[end] == '\r') {
      if (at == bytes.size())
        lastWasCr_ = true;
      else if (data[at] == '\n')
        ++at;
    }
  }
}

LogReading EdiReader::Finish() {
  if (inLine_) {
    inLine_ = false;
    Line(pending_, pending_, pendingSeparators_);
  }
  std::string().swap(pending_);
  if (out_.call.empty()) out_.look = LookOf(start_);
  return std::move(out_);
}

LogReading ReadEdi(std::string_view bytes, RecordList& records) {
  EdiReader reader(records);
  reader.Feed(bytes);
  return reader.Finish();
}

}  // namespace corvane
