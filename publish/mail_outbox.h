// The committee's outbox: what to send to whom (the plan), one .eml file per message, and a
// journal of what became of each. The outbox holds addresses: it never lies in the output folder.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "intake/entrant_address.h"
#include "publish/station_reports.h"

namespace corvane {

// One report file to attach, as the run in the output folder wrote it.
struct ReportFile {
  std::string path;            // relative to the stations folder
  std::string attachmentName;  // letters, digits, "-", "_" and "." only
};

// The report files of a station, named by its file name (StationFileNames), in band order: each
// band's report the manifest names and that stands as a plain file. A band whose reports hold
// another station of the same file name ("_2" after it) gives none: the two cannot be told apart.
std::vector<ReportFile> BandReports(const StationManifest& manifest,
                                    const std::string& stationsFolder, const std::string& name);
// The one report of a station covering every band, stations/<name>.pdf, when it stands there.
std::vector<ReportFile> WholeReport(const std::string& stationsFolder, const std::string& name);
// The files an entrant's message carries.
std::vector<ReportFile> EntrantReports(const StationManifest& manifest,
                                       const std::string& stationsFolder, const std::string& call);

struct PlannedMail {
  std::string call, address;
  std::string file;  // in the outbox: "<station file name>.<8 hex digits of the address>.eml"
  std::vector<ReportFile> reports;
};
struct MailPlan {
  std::vector<PlannedMail> mails;      // by callsign, then address in the order the logs give
  std::vector<std::string> noAddress;  // callsigns with a report whose logs give no address
  std::vector<std::string> noReport;   // callsigns with an address but no report in the run
};
// One message per station and address (compared ignoring case) of its logs.
MailPlan PlanEntrantMail(const std::vector<LogAddress>& logs, const StationManifest& manifest,
                         const std::string& stationsFolder);

// The journal, journal.tsv in the outbox: one line per event, appended and flushed to disk before
// the program goes on, never rewritten: "<UTC time> TAB <event> TAB <file> TAB <address> TAB
// <detail>". Events: composed (detail: the reports' run), sending, sent, refused, unknown, failed
// (detail: the server's reply or the reason). A line cut short by a crash is no event.
inline constexpr const char* kMailJournalFile = "journal.tsv";

// What the journal says of one message.
enum class MailState {
  New,       // not yet composed
  Composed,  // written, never handed to a server, or failed before it was whole: to send
  Sent,
  Refused,  // the server said no; tried again by the next run
  Unknown,  // the server's answer lost, or the run ended while sending: may have arrived
  Failed,   // nothing delivered; tried again by the next run
};

class MailJournal {
 public:
  // Reads the outbox's journal (none yet: every message New). Throws std::runtime_error naming a
  // journal that cannot be read.
  explicit MailJournal(std::string outbox);

  MailState StateOf(const std::string& file) const;
  // The reports' run the outbox's messages were composed from; empty before the first.
  const std::string& ReportsRun() const { return reportsRun_; }
  // Appends one event and flushes it to disk. Tabs and control bytes of the texts become blanks.
  void Record(std::string_view event, const std::string& file, const std::string& address,
              std::string_view detail);

 private:
  std::string path_;
  bool cut_ = false;  // the file ends inside a line
  std::map<std::string, MailState> states_;
  std::string reportsRun_;
};

}  // namespace corvane
