#include "intake/edi_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "rules/text.h"

namespace corvane {

namespace {

constexpr std::string_view kCallKey = "PCALL=";
constexpr std::string_view kLocatorKey = "PWWLO=";
constexpr std::string_view kSectionKey = "PSECT=";
constexpr size_t kKeyLength = 6;
constexpr size_t kValueLength = 20;
constexpr int kQsoFields = 12;
constexpr int kQsoSeparators = 5;
// What the look of a file is judged on.
constexpr size_t kLookSample = 4096;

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

// Later words override earlier ones, so CHECK beats every other word and SOSB beats MOMB.
char CategoryCode(std::string_view section) {
  char code = '1';
  const std::pair<std::string_view, char> words[] = {
      {"MOMB", '4'}, {"SOMB", '2'}, {"MOSB", '3'}, {"SOSB", '1'}, {"CHECK", '0'}};
  for (const auto& [word, c] : words)
    if (section.find(word) != std::string_view::npos) code = c;
  return code;
}

// Digits in the first five characters, trimmed: the first half of the QSO-line test.
bool HasQsoStart(std::string_view line) { return IsAllDigits(line.substr(0, 5)); }

int CountSeparators(std::string_view text, int enough) {
  int n = 0;
  for (const char c : text)
    if (c == ';' && ++n == enough) break;
  return n;
}

// Appends fields 0 to 11 of a QSO line, each after a ";", upper-cased and trimmed as GetField
// gives them (empty past the line's last field), walking the line once.
void AppendQsoFields(std::string& record, std::string_view line) {
  size_t start = 0;
  bool more = true;
  for (int f = 0; f < kQsoFields; ++f) {
    record += ';';
    if (!more) continue;
    const size_t sep = line.find(';', start);
    const std::string_view field =
        TrimView(line.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
    for (const char c : field) record += UpperAsciiChar(c);
    more = sep != std::string_view::npos;
    start = sep + 1;
  }
}

}  // namespace

void EdiReader::Look(std::string_view first) {
  looked_ = true;
  const std::string_view sample = first.substr(0, kLookSample);
  if (sample.size() >= 2 && ((sample[0] == '\xFF' && sample[1] == '\xFE') || (sample[0] == '\xFE' && sample[1] == '\xFF'))) {
    out_.look = FileLook::Utf16;
    return;
  }
  size_t zeros[2] = {0, 0}, controls = 0;
  for (size_t i = 0; i < sample.size(); ++i) {
    const auto c = static_cast<unsigned char>(sample[i]);
    if (c == 0) ++zeros[i % 2];
    else if (c < 32 && c != '\t' && c != '\r' && c != '\n' && c != '\f') ++controls;
  }
  // Text in UTF-16 has a zero byte beside nearly every ASCII character, all on one side.
  const size_t half = sample.size() / 2;
  if (half > 0 && std::max(zeros[0], zeros[1]) * 3 >= half && std::min(zeros[0], zeros[1]) * 10 <= half)
    out_.look = FileLook::Utf16;
  else if (zeros[0] + zeros[1] > 0 || controls * 10 > sample.size())
    out_.look = FileLook::Binary;
}

void EdiReader::Line(std::string_view kept, std::string_view whole, int knownSeparators) {
  const char first = kept.empty() ? '\0' : UpperAsciiChar(kept.front());
  if (first == 'P') {
    if (HasKey(kept, kCallKey)) {
      std::string call = KeyValue(kept, kCallStops);
      // A blank callsign names no station: it would give a nameless station record.
      if (!call.empty()) {
        out_.calls.push_back(call);
        out_.call = std::move(call);
      }
    } else if (HasKey(kept, kLocatorKey)) {
      locator_ = KeyValue(kept);
    } else if (HasKey(kept, kSectionKey)) {
      section_ = KeyValue(kept);
      code_ = CategoryCode(section_);
    }
    return;
  }
  if (!HasQsoStart(kept)) return;
  const int separators = knownSeparators >= 0 ? knownSeparators : CountSeparators(whole, kQsoSeparators);
  if (separators < kQsoSeparators) return;
  record_.assign(out_.call);
  record_ += ';';
  record_ += code_;
  record_ += ';';
  record_ += locator_;
  AppendQsoFields(record_, kept);
  records_.Add(record_);
  ++out_.qsoLines;
  if (out_.call.empty()) ++out_.linesBeforeCall;
}

void EdiReader::Feed(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!looked_) Look(bytes);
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
    const size_t lfAt = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) : bytes.size();
    const void* cr = std::memchr(data + at, '\r', lfAt - at);
    const size_t end = cr ? static_cast<size_t>(static_cast<const char*>(cr) - data) : lfAt;
    const std::string_view piece = bytes.substr(at, end - at);
    if (end == bytes.size()) {
      // The line goes on in the next piece: keep its start and count its separators.
      if (!inLine_) {
        inLine_ = true;
        pending_.clear();
        pendingSeparators_ = 0;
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
  return std::move(out_);
}

LogReading ReadEdi(std::string_view bytes, RecordList& records) {
  EdiReader reader(records);
  reader.Feed(bytes);
  return reader.Finish();
}

}  // namespace corvane
