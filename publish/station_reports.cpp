#include "publish/station_reports.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>

#include "pdf/pdf.h"
#include "platform/cp1253.h"
#include "platform/fs.h"
#include "platform/share_out.h"
#include "platform/temp_files.h"
#include "publish/encode.h"
#include "publish/station_account.h"
#include "ranking/document.h"
#include "ranking/documents.h"
#include "ranking/sections.h"
#include "rules/text.h"
#include "state/texts.h"

namespace corvane {

namespace {

constexpr size_t kNameMax = 64;  // far below any file system's limit, suffix and extension added

bool SafeByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// The lines [first, end) of a report list, each followed by CR LF as the report prints them.
void AppendLines(std::string& out, const RecordList& list, int first, int end) {
  const std::string_view text = list.Text();
  out += text.substr(list.Offset(first), list.Offset(end) - list.Offset(first));
}

void AppendLine(std::string& out, std::string_view line) {
  out += line;
  out += "\r\n";
}

// Where the part at `i` of a list ends: where the next part begins, or the list's end.
int PartEnd(const std::vector<ListPart>& parts, size_t i, const RecordList& list) {
  return i + 1 < parts.size() ? parts[i + 1].first : list.Count();
}

// A station's parts (`which`, positions in `parts`) of a check report's list: each part's two
// lines of framing, and at most `maxLines` entries of them all, then a line counting the rest.
void AppendParts(std::string& out, const RecordList& list, const std::vector<ListPart>& parts,
                 const std::vector<size_t>& which, size_t maxLines, const std::string& document) {
  size_t left = maxLines, cut = 0;
  for (const size_t i : which) {
    const int first = parts[i].first, end = PartEnd(parts, i, list);
    const int framing = std::min(2, end - first);
    const size_t entries = static_cast<size_t>(end - first - framing);
    const size_t shown = std::min(entries, left);
    AppendLines(out, list, first, first + framing + static_cast<int>(shown));
    left -= shown;
    cut += entries - shown;
  }
  if (cut > 0)
    AppendLine(out, "... and " + std::to_string(cut) + (cut == 1 ? " more line" : " more lines") +
                        " left out here: " + document + " holds every one");
}

// The band's station folder, made if missing. Reports are written only into plain folders: a link
// there could lead them anywhere, so each level is checked before anything is made inside it.
std::string StationFolder(const ProgramState& st) {
  const std::string stations = st.StagedPath("stations");
  const std::string folder = JoinPath(stations, st.settings.bandLabel);
  for (const std::string& f : {stations, folder}) {
    if (const Status made = MakeFolders(f); !made)
      throw std::runtime_error("Cannot make the folder \"" + f + "\": " + made.Why());
    if (!IsPlainFolder(f))
      throw std::runtime_error("Cannot write station reports into \"" + f +
                               "\": it is a symbolic link, not a plain folder");
  }
  // What a killed run left half written; the batch command holds the output folder's lock.
  RemoveLeftoverTempFiles(folder);
  return folder;
}

// A name the manifest may give: one that StationFileNames made, with its extension. Anything
// else (a path, a name edited in) is never removed.
bool IsReportName(std::string_view name) {
  if (name.size() < 5) return false;
  const std::string_view ext = name.substr(name.size() - 4);
  if (ext != ".pdf" && ext != ".txt") return false;
  for (const char c : name.substr(0, name.size() - 4))
    if (!SafeByte(c) && c != '_') return false;
  return true;
}

}  // namespace

// The reports an earlier run wrote that this run did not: only plain files of names the program
// gave, never a link or another's file.
void RemoveStaleReports(const std::string& folder, const std::vector<std::string>& before,
                        const std::vector<std::string>& now) {
  if (!IsPlainFolder(folder)) return;
  const std::set<std::string> kept(now.begin(), now.end());
  for (const std::string& name : before) {
    if (kept.count(name) || !IsReportName(name)) continue;
    const std::string path = JoinPath(folder, name);
    if (!IsPlainFile(path)) continue;
    if (const Status removed = RemoveFile(path); !removed)
      throw std::runtime_error("Cannot remove the stale report \"" + path + "\": " + removed.Why());
  }
}

StationManifest ReadStationManifest(const std::string& stationsFolder) {
  StationManifest m;
  std::string text;
  try {
    const FileReading r = ReadFileChunks(
        JoinPath(stationsFolder, kStationsManifestFile),
        [&](std::string_view piece) { text.append(piece); }, kManifestSizeCap);
    if (r.outcome != ReadOutcome::Read || r.change != SizeChange::None) return m;
  } catch (const std::exception&) {
    return m;
  }
  // A manifest edited by hand or cut short names nothing: no report is then removed as stale.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object()) return m;
  if (doc.contains("run_id") && doc["run_id"].is_string()) m.runId = doc["run_id"];
  if (doc.contains("files") && doc["files"].is_array())
    for (const nlohmann::json& f : doc["files"])
      if (f.is_string()) m.files.push_back(f);
  if (!doc.contains("bands") || !doc["bands"].is_object()) return m;
  for (const auto& [label, band] : doc["bands"].items()) {
    if (!band.is_object()) continue;
    StationManifest::Band& b = m.bands[label];
    if (band.contains("run_id") && band["run_id"].is_string()) b.runId = band["run_id"];
    if (band.contains("files") && band["files"].is_array())
      for (const nlohmann::json& f : band["files"])
        if (f.is_string()) b.files.push_back(f);
  }
  return m;
}

void WriteStationManifest(const std::string& stationsFolder, const StationManifest& m) {
  if (const Status made = MakeFolders(stationsFolder); !made)
    throw std::runtime_error("Cannot make the folder \"" + stationsFolder + "\": " + made.Why());
  if (!IsPlainFolder(stationsFolder))
    throw std::runtime_error("Cannot write station reports into \"" + stationsFolder +
                             "\": it is a symbolic link, not a plain folder");
  std::string out =
      "{\n  \"schema_version\": " + std::to_string(kStationsManifestVersion) + ",\n  \"run_id\": ";
  if (m.runId.empty())
    out += "null";
  else
    AppendJsonString(out, m.runId);
  out += ",\n  \"files\": [";
  for (size_t i = 0; i < m.files.size(); ++i) {
    out += i ? ",\n    " : "\n    ";
    AppendJsonString(out, NameToUtf8(m.files[i]));
  }
  out += m.files.empty() ? "]" : "\n  ]";
  out += ",\n  \"bands\": {";
  bool first = true;
  for (const auto& [label, band] : m.bands) {
    out += first ? "\n    " : ",\n    ";
    first = false;
    AppendJsonString(out, label);
    out += ": {\"run_id\": ";
    if (band.runId.empty())
      out += "null";
    else
      AppendJsonString(out, band.runId);
    out += ", \"files\": [";
    for (size_t i = 0; i < band.files.size(); ++i) {
      if (i) out += ", ";
      AppendJsonString(out, NameToUtf8(band.files[i]));
    }
    out += "]}";
  }
  out += first ? "}\n}\n" : "\n  }\n}\n";
  WriteFileAtomically(JoinPath(stationsFolder, kStationsManifestFile), out);
}

std::vector<std::string> StationFileNames(const std::vector<std::string>& calls) {
  std::vector<std::string> names;
  names.reserve(calls.size());
  std::set<std::string> taken;  // lower-cased
  for (const std::string& call : calls) {
    std::string base;
    for (const char c : call.substr(0, kNameMax)) base += SafeByte(c) ? c : '-';
    if (base.empty()) base = "-";
    // A name read as an option by "lpr *" or "rm *" in the folder: never one that starts with "-".
    if (base.front() == '-') base.insert(0, 1, '_');
    std::string name = base;
    for (int n = 2; !taken.insert(UpperAscii(name)).second; ++n)
      name = base + "_" + std::to_string(n);
    names.push_back(std::move(name));
  }
  return names;
}

std::string StationReportText(const std::string& bandLabel, const JudgedBand& lists,
                              const std::vector<int>& places, const StationEntry& station,
                              const StationLines& lines, size_t maxLines) {
  std::string text;
  for (const size_t i : station.share.ranked) {
    const std::string& line = lists.ranked[i].line;
    const Section section = SectionOf(line);
    if (section == Section::None) continue;
    AppendLine(text, BandSectionTitle(section, bandLabel));
    AppendLine(text, BandSectionHeader(section));
    AppendLine(text, StandingLine(places[i], line));
  }
  AppendParts(text, lists.confirmed, lists.confirmedParts, station.share.confirmedParts, maxLines,
              "Lista_OK_" + bandLabel + ".pdf");
  AppendParts(text, lists.errors, lists.errorParts, station.share.errorParts, maxLines,
              "Lista_Erori_" + bandLabel + ".pdf");
  // Blocks that further analyses of the band give a station go here, after its check entries.
  for (const std::string& line : lines.account) AppendLine(text, line);
  for (const std::string& line : lines.analysis) AppendLine(text, line);
  return text;
}

void WriteStationReports(ProgramState& st, const JudgedBand& lists, const StationBook& book,
                         size_t maxLines) {
  const std::vector<StationEntry>& stations = book.Stations();
  st.record.doing = "writing the station reports";
  const std::string stationsFolder = st.StagedPath("stations");
  const std::string& band = st.settings.bandLabel;
  StationManifest manifest = ReadStationManifest(stationsFolder);
  const std::vector<std::string> before = manifest.bands[band].files;
  if (stations.empty()) {
    // A band without logs gets no folder; the reports of an earlier run of it go.
    if (before.empty()) return;
    RemoveStaleReports(JoinPath(stationsFolder, band), before, {});
    manifest.bands[band] = {st.record.runId, {}};
    manifest.runId = st.record.runId;
    WriteStationManifest(stationsFolder, manifest);
    return;
  }
  const std::string folder = StationFolder(st);
  std::vector<std::string> files;
  for (const StationEntry& s : stations) {
    files.push_back(s.fileName + ".pdf");
    if (st.settings.textTwins) files.push_back(s.fileName + ".txt");
  }
  // Noted before a report is written, so that a run killed half way still has every report it
  // may have left named, for the next run to remove when it is stale.
  std::vector<std::string> both = before;
  both.insert(both.end(), files.begin(), files.end());
  manifest.bands[band] = {"", both};
  WriteStationManifest(stationsFolder, manifest);

  // The reports only read what the pass left, so both cores write them, a few stations at a time;
  // they are recorded in station order once all are written.
  std::vector<char> written(stations.size(), 0);
  const auto record = [&] {
    for (size_t i = 0; i < stations.size(); ++i)
      if (written[i])
        st.record.writtenFiles.push_back(JoinPath(folder, stations[i].fileName + ".pdf"));
  };
  try {
    ShareOut(stations.size(), 8, [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) {
        // The page style of the check reports.
        WriteDocumentUnrecorded(
            st, JoinPath(folder, stations[i].fileName + ".pdf"), [&](TJPFpdf& doc) {
              CheckReportPage(doc, StationReportText(st.settings.bandLabel, lists, book.Places(),
                                                     stations[i], book.Lines(i), maxLines));
              CheckReportClosing(doc);
            });
        book.Done(i);
        written[i] = 1;
      }
    });
  } catch (...) {
    record();
    throw;
  }
  record();
  // One flush to disk for the band's reports, not one a report.
  if (const Status synced = SyncFileSystemOf(folder); !synced)
    throw std::runtime_error(synced.Why());
  RemoveStaleReports(folder, before, files);
  manifest.bands[band] = {st.record.runId, files};
  manifest.runId = st.record.runId;
  WriteStationManifest(stationsFolder, manifest);
}

}  // namespace corvane
