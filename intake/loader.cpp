#include "intake/loader.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "rules/text.h"
#include "state/texts.h"

namespace corvane {

namespace {

constexpr std::string_view kCallKey = "PCALL=";
constexpr std::string_view kLocatorKey = "PWWLO=";
constexpr std::string_view kSectionKey = "PSECT=";
constexpr size_t kKeyLength = 6;
constexpr size_t kValueLength = 20;
constexpr int kQsoFields = 12;

// Keys count only at the very start of the line; the caller has upper-cased it.
bool HasKey(std::string_view line, std::string_view key) {
  return line.substr(0, kKeyLength) == key;
}

// Characters 7 to 26 of a key line, trimmed: anything past them is dropped. The value goes into
// ";"-separated QSO records, so it ends at a ";" (one there would shift every field of the log's
// records); a callsign also names station records, so it ends at an "=" too.
std::string KeyValue(std::string_view line, std::string_view stops = ";") {
  std::string_view value = line.substr(kKeyLength, kValueLength);
  value = value.substr(0, value.find_first_of(stops));
  return Trim(value);
}
constexpr std::string_view kCallStops = ";=";

// Digits in the first five characters and room for the fields up to the QSO number received:
// five ";" at least (the count stops at the fifth).
bool IsQsoLine(std::string_view line) {
  if (!IsAllDigits(line.substr(0, 5))) return false;
  int separators = 0;
  for (const char c : line)
    if (c == ';' && ++separators == 5) return true;
  return false;
}

// The most a QSO line's record can take beyond the line itself: callsign and locator of at most
// kValueLength characters each, the category code and the separators.
constexpr size_t kRecordOverLine = 2 * kValueLength + 3 + kQsoFields;

// Appends fields 0 to 11 of a QSO line, each after a ";", as GetField gives them (trimmed, empty
// past the line's last field), walking the line once.
void AppendQsoFields(std::string& record, std::string_view line) {
  size_t start = 0;
  bool more = true;
  for (int f = 0; f < kQsoFields; ++f) {
    record += ';';
    if (!more) continue;
    const size_t sep = line.find(';', start);
    record += TrimView(
        line.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
    more = sep != std::string_view::npos;
    start = sep + 1;
  }
}

// Later words override earlier ones, so CHECK beats every other word and SOSB beats MOMB.
char CategoryCode(std::string_view section) {
  char code = '1';
  const std::pair<std::string_view, char> words[] = {
      {"MOMB", '4'}, {"SOMB", '2'}, {"MOSB", '3'}, {"SOSB", '1'}, {"CHECK", '0'}};
  for (const auto& [word, c] : words)
    if (section.find(word) != std::string_view::npos) code = c;
  return code;
}

// A "PCALL=" key in any mix of case.
bool HasCallKey(std::string_view line) {
  if (line.size() < kKeyLength) return false;
  for (size_t i = 0; i < kKeyLength; ++i)
    if (UpperAsciiChar(line[i]) != kCallKey[i]) return false;
  return true;
}

int ProgressMax(int names) {
  return names >= 2 ? names - 1 : 1;
}

// The band folder as the load reads it: upper-cased names in reading order, and for each the real
// names on disk that upper-case to it, in byte order. Only the first of those is read.
struct BandFolder {
  WorkList names{ListKind::Sorted};
  std::unordered_map<std::string, std::vector<std::string>> onDisk;

  const std::string& RealName(int i) const { return onDisk.at(names[i]).front(); }
};

void ScanFolder(ProgramState& st, const std::string& folder, BandFolder& out) {
  st.ports.window->SetCaption(Unscramble(texts::kScanning));
  for (FolderEntry& e : ListFolder(folder)) {
    if (e.onlyFolder) continue;
    std::string upper = UpperAscii(e.name);
    out.onDisk[upper].push_back(std::move(e.name));
    out.names.Add(std::move(upper));
  }
  for (auto& [upper, real] : out.onDisk) std::sort(real.begin(), real.end());
}

}  // namespace

void LoadLogs(ProgramState& st) {
  st.ports.window->ProcessPendingEvents();

  st.lists.LogRanges.Clear();
  st.lists.LogCalls.Clear();
  st.record.skippedFiles.clear();
  // Normally the cross-check has emptied it already; after a run that stopped before its
  // cross-check, the stations read then would stand twice in this band's ranking.
  st.lists.StationTable.Clear();
  BandFolder files;
  const std::string folder = st.LogFolder();
  ScanFolder(st, folder, files);
  st.lists.QsoList.Clear();  // QsoLookup is the same store

  const int n = files.names.Count();
  // Files whose first pass met a callsign; the others are not adjudicated.
  std::vector<char> hasCall(static_cast<size_t>(n), 0);
  size_t qsoLines = 0, qsoBytes = 0;

  st.ports.window->SetProgressMax(ProgressMax(n));
  for (int i = 0; i < n; ++i) {
    st.ports.window->SetProgressPosition(i);
    const std::string path = folder + files.RealName(i);
    // Folders, FIFOs, sockets and devices are never opened: a FIFO would block the read.
    if (!IsRegularFile(path)) continue;
    ReadLines(path, [&](std::string_view line) {
      if (IsQsoLine(line)) {
        ++qsoLines;
        qsoBytes += line.size() + kRecordOverLine;
        return;
      }
      if (!HasCallKey(line)) return;
      std::string call =
          KeyValue(UpperAscii(line.substr(0, kKeyLength + kValueLength)), kCallStops);
      // A blank callsign names no station: it would give a nameless station record that later
      // stages would score and rank.
      if (call.empty()) return;
      hasCall[static_cast<size_t>(i)] = 1;
      st.lists.StationTable.Add(NewStationRecord(call));
      if (st.lists.MultibandTable.IndexOfName(call) < 0)
        st.lists.MultibandTable.Add(NewStationRecord(call));
      st.lists.LogCalls.Add(std::move(call));
    });
  }

  for (int i = st.lists.LogCalls.Count() - 1; i >= 0; --i)
    if (Trim(st.lists.LogCalls[i]).empty()) st.lists.LogCalls.Delete(i);

  // All records in one block, sized once: growing it by doubling would hold the old and the new
  // block at once. Room that the records do not use is never touched.
  st.lists.QsoList.Reserve(qsoLines, qsoBytes);
  std::string upper, call, locator, section, record;
  st.ports.window->SetProgressMax(ProgressMax(n));
  for (int i = 0; i < n; ++i) {
    st.ports.window->SetProgressPosition(i);
    const std::vector<std::string>& real = files.onDisk.at(files.names[i]);
    const std::string path = folder + real.front();
    if (!IsRegularFile(path)) continue;
    // Names that differ from the read one only in case would otherwise vanish without a word.
    for (size_t k = 1; k < real.size(); ++k)
      if (IsRegularFile(folder + real[k])) st.record.skippedFiles.push_back(real[k]);
    if (!hasCall[static_cast<size_t>(i)]) {
      // Without a callsign the log's QSOs belong to nobody and its count has no record to go to.
      st.record.skippedFiles.push_back(real.front());
      continue;
    }

    call.clear();
    locator.clear();
    section.clear();
    char code = CategoryCode(section);
    const int first = st.lists.QsoList.Count();
    int fileCount = 0;
    ReadLines(path, [&](std::string_view line) {
      UpperAsciiInto(upper, line);
      if (HasKey(upper, kCallKey)) {
        std::string v = KeyValue(upper, kCallStops);
        if (!v.empty()) call = std::move(v);
      } else if (HasKey(upper, kLocatorKey)) {
        locator = KeyValue(upper);
      } else if (HasKey(upper, kSectionKey)) {
        section = KeyValue(upper);
        code = CategoryCode(section);
      }
      if (!IsQsoLine(upper)) return;
      record.clear();
      record += call;
      record += ';';
      record += code;
      record += ';';
      record += locator;
      AppendQsoFields(record, upper);
      st.lists.QsoList.Add(record);
      ++fileCount;
    });

    // A blank name would find no station, or a nameless one: never another station's record.
    if (!call.empty()) SetStationField(st.lists.StationTable, call, 1, std::to_string(fileCount));
    st.lists.LogRanges.Add(call + "=" + PadRight(std::to_string(first), 10) +
                           PadRight(std::to_string(st.lists.QsoList.Count()), 7));
  }
}

}  // namespace corvane
