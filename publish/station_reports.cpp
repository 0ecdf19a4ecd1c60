/*
 * Turns callsigns into report file names and keeps the JSON manifest that lists the files written,
 * overall and per band. The names listed by an earlier run are compared with those of the present
 * one, and the leftovers are deleted. Reading is lenient and yields an empty or partial manifest
 * on bad input, while failures to make the folder or to delete a report throw. The naming and
 * deleting halves share one alphabet, so a change to the characters allowed in names must suit
 * both.
 */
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

// The underscore is left out on purpose: StationFileNames adds it itself, so it marks what did not
// come from the callsign.
bool SafeByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// A name the manifest may give: one that StationFileNames made, with its extension. Anything
// else (a path, a name edited in) is never removed.
bool IsReportName(std::string_view name) {
  // Five bytes is the shortest possible name: one character and a four-byte extension. Slashes and
  // further dots fail the loop below, so a name cannot lead out of the folder.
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
    // Names are compared byte for byte, extension included, so a station whose report changed from
    // .txt to .pdf loses the old .txt.
    if (kept.count(name) || !IsReportName(name)) continue;
    const std::string path = JoinPath(folder, name);
    if (!IsPlainFile(path)) continue;
    // A failure stops the loop at this file; reports removed before it stay removed.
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
    // Text from a partial read, or from a file that changed while being read, is dropped whole, as
    // a shortened list can't be told from a full one.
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
    // The band gets its entry even when its fields are missing or of the wrong type; those simply
    // stay empty.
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
  // An empty run id is written as null, which the reader skips as no string, so it comes back
  // empty.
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
  // `first` is still true when no band was written, and the object then closes on the same line as
  // {}.
  out += first ? "}\n}\n" : "\n  }\n}\n";
  WriteFileAtomically(JoinPath(stationsFolder, kStationsManifestFile), out);
}

// The result runs parallel to `calls`, and the order matters: the first of two clashing callsigns
// keeps the plain name. "YO5BBB/P" followed by "YO5BBB-P" gives "YO5BBB-P" and "YO5BBB-P_2".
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
    // Names differing only in ASCII case count as the same, since some file systems would put both
    // reports in one file. Each try inserts its candidate, so the loop ends on a name that was
    // still free, and that name is taken from then on.
    for (int n = 2; !taken.insert(UpperAscii(name)).second; ++n)
      name = base + "_" + std::to_string(n);
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace corvane
