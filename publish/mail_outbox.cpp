/*
 * Plans the messages that carry reports to the entrants and keeps a journal of what became of
 * each. PlanEntrantMail gathers the addresses per callsign, asks EntrantReports for the files to
 * attach and names each message after its callsign and address. That file name is the key under
 * which MailJournal keeps a state, so it must come out the same in a later run. The journal is
 * replayed by its constructor and then kept in step by Record.
 */
#include "publish/mail_outbox.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/fs.h"
#include "publish/entrant_mail.h"
#include "rules/text.h"
#include "state/state.h"

namespace corvane {

namespace {

// "sending" maps to Unknown: if the run ends before a later event is written, the replay leaves
// the message as one that may have arrived, not as one still to send.
constexpr std::pair<std::string_view, MailState> kEvents[] = {
    {"composed", MailState::Composed}, {"sending", MailState::Unknown},
    {"sent", MailState::Sent},         {"refused", MailState::Refused},
    {"unknown", MailState::Unknown},   {"failed", MailState::Failed},
};

// Without this a tab or line break in a text would shift the fields that the constructor splits
// on. The cast to unsigned char keeps bytes from 128 up from comparing as negative, so they pass
// unchanged.
std::string JournalField(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    out += u < 32 || u == 127 ? ' ' : c;
  }
  return out;
}

// Splits seconds since 1970 into a calendar day and a time of day: 86461 gives
// 1970-01-02T00:01:01Z.
std::string UtcTime(int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds t{std::chrono::seconds{seconds}};
  const sys_days day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss<std::chrono::seconds> time{t - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

}  // namespace

std::vector<ReportFile> BandReports(const StationManifest& manifest,
                                    const std::string& stationsFolder, const std::string& name) {
  std::vector<ReportFile> files;
  for (const BandInfo& band : BandTable()) {
    const auto it = manifest.bands.find(band.label);
    if (it == manifest.bands.end() || it->second.runId.empty()) continue;
    const std::vector<std::string>& listed = it->second.files;
    const auto has = [&](const std::string& f) {
      return std::find(listed.begin(), listed.end(), f) != listed.end();
    };
    if (!has(name + ".pdf") || has(name + "_2.pdf")) continue;
    const std::string path = std::string(band.label) + "/" + name + ".pdf";
    if (!IsPlainFile(JoinPath(stationsFolder, path))) continue;
    // A callsign of some length still gives a name that fits its header line.
    files.push_back({path, name.substr(0, 24) + "_" + band.label + "MHz.pdf"});
  }
  return files;
}

std::vector<ReportFile> WholeReport(const std::string& stationsFolder, const std::string& name) {
  if (!IsPlainFile(JoinPath(stationsFolder, name + ".pdf"))) return {};
  return {{name + ".pdf", name.substr(0, 32) + ".pdf"}};
}

std::vector<ReportFile> EntrantReports(const StationManifest& manifest,
                                       const std::string& stationsFolder, const std::string& call) {
  const std::string name = StationFileNames({call}).front();
  // The one report over every band where the run wrote it; reports of an earlier version, one
  // per band, otherwise.
  if (std::find(manifest.files.begin(), manifest.files.end(), name + ".pdf") !=
      manifest.files.end())
    return WholeReport(stationsFolder, name);
  return BandReports(manifest, stationsFolder, name);
}

MailPlan PlanEntrantMail(const std::vector<LogAddress>& logs, const StationManifest& manifest,
                         const std::string& stationsFolder) {
  // Each callsign's addresses, once each ignoring case, in the order its logs give them.
  std::map<std::string, std::vector<std::string>> addresses;
  for (const LogAddress& log : logs) {
    // Indexing makes the entry even for a log without an address, so that its callsign can still
    // reach noAddress below.
    std::vector<std::string>& list = addresses[log.call];
    if (log.address.empty()) continue;
    if (std::none_of(list.begin(), list.end(),
                     [&](const std::string& a) { return SameTextCI(a, log.address); }))
      list.push_back(log.address);
  }
  MailPlan plan;
  for (const auto& [call, list] : addresses) {
    std::vector<ReportFile> reports = EntrantReports(manifest, stationsFolder, call);
    if (reports.empty()) {
      // A callsign with neither a report nor an address goes into no list.
      if (!list.empty()) plan.noReport.push_back(call);
      continue;
    }
    if (list.empty()) plan.noAddress.push_back(call);
    const std::string name = StationFileNames({call}).front();
    // The hash is of the upper-cased address, so the same address in another case gives the same
    // file name and the journal knows it again.
    for (const std::string& a : list)
      plan.mails.push_back(
          {call, a, name + "." + HexHash(UpperAscii(a)).substr(0, 8) + ".eml", reports});
  }
  return plan;
}

// Replays the events from the top. A later event of a file overwrites an earlier one, so composed,
// sending, sent ends as Sent.
MailJournal::MailJournal(std::string outbox) : path_(JoinPath(outbox, kMailJournalFile)) {
  std::string text;
  const FileReading r = ReadFileChunks(path_, [&](std::string_view piece) { text.append(piece); });
  if (r.outcome == ReadOutcome::Gone) return;
  if (r.outcome != ReadOutcome::Read)
    throw std::runtime_error("The journal \"" + path_ + "\" is not a file");
  size_t from = 0;
  while (true) {
    const size_t end = text.find('\n', from);
    // Text after the last line break is not replayed; `from` stays at its start, which sets cut_
    // below.
    if (end == std::string::npos) break;
    const std::string_view line = std::string_view(text).substr(from, end - from);
    from = end + 1;
    std::vector<std::string> f;
    size_t at = 0;
    while (true) {
      const size_t tab = line.find('\t', at);
      // For the last field `tab` is npos; the count is then larger than what is left, and substr
      // stops at the end of the line.
      f.emplace_back(line.substr(at, tab - at));
      if (tab == std::string_view::npos) break;
      at = tab + 1;
    }
    // A shorter line has no f[4] to read below.
    if (f.size() < 5) continue;
    for (const auto& [name, state] : kEvents)
      if (f[1] == name) states_[f[2]] = state;
    if (f[1] == "composed") reportsRun_ = f[4];
  }
  cut_ = from < text.size();
}

MailState MailJournal::StateOf(const std::string& file) const {
  const auto it = states_.find(file);
  return it == states_.end() ? MailState::New : it->second;
}

// Appends first and changes the states after, so an append that throws leaves states_ as it was.
void MailJournal::Record(std::string_view event, const std::string& file,
                         const std::string& address, std::string_view detail) {
  // Ends the cut line first; otherwise this event would be joined to it and misread.
  std::string line = cut_ ? "\n" : "";
  line += UtcTime(UtcSecondsNow()) + "\t" + JournalField(event) + "\t" + JournalField(file) + "\t" +
          JournalField(address) + "\t" + JournalField(detail) + "\n";
  AppendToFileSynced(path_, line);
  cut_ = false;
  for (const auto& [name, state] : kEvents)
    if (event == name) states_[file] = state;
  if (event == "composed") reportsRun_ = std::string(detail);
}

}  // namespace corvane
