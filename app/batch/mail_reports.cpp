/*
 * Turns the station reports of a finished run into one e-mail per planned entrant and sends them
 * by SMTP. MailReports checks the arguments, takes a lock on the outbox, plans the messages from
 * the log addresses and the station manifest, then calls Compose for the whole plan before Send
 * starts. The outbox files and the journal beside them carry the state from one run to the next:
 * both steps ask the journal about a message before touching it, so a run that was cut short can
 * be repeated. An exception anywhere in that work ends the run with status 1.
 */
#include "app/batch/mail_reports.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <string>
#include <vector>

#include "app/batch/sort_logs.h"
#include "intake/entrant_address.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/smtp.h"
#include "platform/temp_files.h"
#include "publish/entrant_mail.h"
#include "publish/mail_outbox.h"
#include "publish/station_reports.h"
#include "rules/text.h"

namespace corvane::batch {

namespace {

// A report is some hundred kilobytes; far more is no report of ours.
constexpr uint64_t kAttachmentCap = uint64_t{64} << 20;

// Gives the file's bytes or throws, never a part: a read that did not complete and a file whose
// size changed meanwhile are both errors. The message gives the cap in MiB, so a cap of 64 << 20
// bytes reads as 64.
std::string ReadWhole(const std::string& path, uint64_t cap) {
  std::string bytes;
  const FileReading r = ReadFileChunks(
      path, [&](std::string_view piece) { bytes.append(piece); }, cap);
  if (r.outcome != ReadOutcome::Read || r.change != SizeChange::None)
    throw std::runtime_error("Cannot read \"" + path + "\": not a whole file of at most " +
                             std::to_string(cap >> 20) + " MiB");
  return bytes;
}

// Why the outbox cannot be where it is asked to be; empty when it can. The output folder is
// published as it stands, so the outbox, which holds addresses, never lies in it, also through a
// link: the part of its path that exists already is judged with links followed.
std::string OutboxRefusal(const std::string& outbox, const std::string& out) {
  // Trailing separators go first, or the last component would come out empty below; a lone "/" is
  // kept.
  std::string existing = outbox;
  while (existing.size() > 1 && existing.back() == kPathSeparator) existing.pop_back();
  // Climbs to the nearest part that exists: for "a/b/c" where only "a" exists, it tries "a/b" and
  // then "a". A relative path with nothing left ends at ".", an absolute one at "/".
  while (IsGone(existing)) {
    const size_t slash = existing.rfind(kPathSeparator);
    const std::string last = slash == std::string::npos ? existing : existing.substr(slash + 1);
    // Cutting off the last name gives the parent only if that name is not "..". For "new/../out/x"
    // without a folder "new", going on would end at "." and miss that the outbox would lie in
    // "out".
    if (last == "..") return "its path climbs out of a folder that does not exist yet";
    existing = slash == std::string::npos ? "." : slash == 0 ? "/" : existing.substr(0, slash);
  }
  if (IsSameOrInsideFolder(existing, out))
    return "it lies inside the output folder " + out + ", which is published as it is";
  return {};
}

// The message's id: the start of the mail run's id (its time), a hash of that id and the file's
// name, which tell the message from every other, and the committee's domain; short enough for one
// header line.
std::string MessageId(const std::string& runId, const std::string& file, const std::string& from) {
  std::string id;
  // Only ASCII letters and digits pass and the rest become "-", which keeps this part valid in a
  // message id. The hash below takes the whole run id, so what is cut or replaced here still
  // counts in it.
  for (const char c : runId.substr(0, 16))
    id += (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? c : '-';
  return id + "." + HexHash(runId + "/" + file) + "@" + from.substr(from.find('@') + 1);
}

// What became of each planned message; every one is counted exactly once. "already" went out in an
// earlier run, "left" was not tried because the server had failed, and "failed" is at most 1,
// since the first failure stops the sending. "unknown" covers both answers lost now and older ones
// held back.
struct Tally {
  size_t sent = 0, already = 0, refused = 0, unknown = 0, failed = 0, left = 0;
};

// Writes each planned message that is not in the outbox yet; one already there stays as it is
// (the committee may have read it, it may have gone out).
void Compose(const MailReportsOptions& o, const MailPlan& plan, MailJournal& journal,
             const std::string& reportsRun, std::FILE* out) {
  // Dereferenced without a test: the option's check admits only ro, en and auto, so a caller that
  // fills the options in another way must keep to these.
  const ReportLanguageChoice lang = *ParseReportLanguage(o.reportLang);
  // One id and one date for all messages of this run; the file name is what makes their message
  // ids differ.
  const std::string runId = NewRunId();
  const int64_t date = RunIdTime(runId).value_or(UtcSecondsNow());
  const std::string stations = JoinPath(o.out, "stations");
  for (const PlannedMail& m : plan.mails) {
    const std::string path = JoinPath(o.outbox, m.file);
    // One that went out stays as the journal has it, even when its file was removed since.
    const MailState state = journal.StateOf(m.file);
    if (state == MailState::Sent || state == MailState::Unknown) continue;
    // Anything but a plain file under this name, such as a folder, stops the run here rather than
    // when the message is to be read for sending.
    if (!IsGone(path)) {
      if (!IsPlainFile(path))
        throw std::runtime_error("\"" + path + "\" stands in the outbox and is no plain file");
      continue;
    }
    EntrantMail mail{
        o.from, m.address, m.call, LanguageFor(lang, m.call), MessageId(runId, m.file, o.from),
        date,   {}};
    for (const ReportFile& r : m.reports)
      mail.attachments.push_back(
          {r.attachmentName, ReadWhole(JoinPath(stations, r.path), kAttachmentCap)});
    // The file is written before the journal entry, so a message recorded as composed has been
    // written in full.
    WriteFileAtomically(path, ComposeEntrantMail(mail));
    journal.Record("composed", m.file, m.address, reportsRun);
    std::fprintf(out, "written %s (%s to %s)\n", EscapeControls(path).c_str(),
                 EscapeControls(m.call).c_str(), m.address.c_str());
  }
}

// Sends each message the journal does not show as gone out. A server that cannot be reached ends
// the run: the messages left wait for the next.
Tally Send(const MailReportsOptions& o, const MailPlan& plan, MailJournal& journal,
           const SmtpLogin& login, std::FILE* out) {
  Tally t;
  SmtpSender sender({o.smtp, login.user, login.password, o.caFile});
  bool stopped = false;
  for (const PlannedMail& m : plan.mails) {
    const std::string shown = m.file + " (" + EscapeControls(m.call) + " to " + m.address + ")";
    const MailState state = journal.StateOf(m.file);
    if (state == MailState::Sent) {
      ++t.already;
      continue;
    }
    // A lost answer may mean a delivered message, so by default it is held back to spare the
    // entrant a second copy. With --resend-unknown it falls through and is sent like a new one.
    if (state == MailState::Unknown && !o.resendUnknown) {
      ++t.unknown;
      std::fprintf(out,
                   "unknown %s: sent before, the server's answer was lost; it may have "
                   "arrived (--resend-unknown sends it again)\n",
                   shown.c_str());
      continue;
    }
    // Tested after the two states above, so that messages sent earlier or unknown are still
    // counted as such once the server has failed.
    if (stopped) {
      ++t.left;
      continue;
    }
    // The limit is 128 MiB, twice that of an attachment, because a message is larger than the
    // report it carries.
    const std::string bytes = ReadWhole(JoinPath(o.outbox, m.file), kAttachmentCap * 2);
    // Recorded before the server is contacted: if the program dies during the sending, the journal
    // still shows that the message may have gone out.
    journal.Record("sending", m.file, m.address, "");
    const SmtpResult r = sender.Send(bytes, o.from, m.address);
    const char* event = "failed";
    switch (r.outcome) {
      case SmtpResult::Outcome::Sent:
        event = "sent", ++t.sent;
        break;
      case SmtpResult::Outcome::Refused:
        event = "refused", ++t.refused;
        break;
      case SmtpResult::Outcome::Unknown:
        event = "unknown", ++t.unknown;
        break;
      case SmtpResult::Outcome::Failed:
        // Only this outcome stops the run. A refusal or a lost answer concerns the one message,
        // and the next is still tried.
        event = "failed", ++t.failed, stopped = true;
        break;
    }
    journal.Record(event, m.file, m.address, r.reply);
    std::fprintf(out, "%s %s: %s\n", event, shown.c_str(), EscapeControls(r.reply).c_str());
    // Flushed per message, so that the list can be followed during a long run and survives if it
    // is cut short.
    std::fflush(out);
  }
  return t;
}

}  // namespace

// The options store into o during the parse, so o must outlive it. --smtp is not marked as
// required because a dry run works without it, and --outbox is not checked for existence because
// it is made when missing; MailReports judges both.
CLI::App* AddMailReportsCommand(CLI::App& app, MailReportsOptions& o) {
  CLI::App* sub = app.add_subcommand(
      "mail-reports",
      "Sends each entrant its station report by e-mail, to the address its logs give: written "
      "first as .eml files into the outbox, then sent by SMTP");
  sub->add_option("--out", o.out, "The output folder of a run with --station-reports")
      ->required()
      ->type_name("DIR")
      ->check(CLI::ExistingDirectory.description(""));
  sub->add_option("--outbox", o.outbox,
                  "Folder for the messages and their journal, outside the output folder (made "
                  "if missing)")
      ->required()
      ->type_name("DIR");
  sub->add_option("--base", o.base, "Folder holding Logs144/ ... Logs24200/ (default: .)")
      ->type_name("DIR")
      ->check(CLI::ExistingDirectory.description(""));
  sub->add_option("--smtp", o.smtp,
                  "The mail server: smtp://HOST[:PORT] (STARTTLS; required with a login) or "
                  "smtps://HOST[:PORT]")
      ->type_name("URL");
  sub->add_option("--from", o.from, "The committee's address, the messages' sender")
      ->required()
      ->type_name("ADDR");
  sub->add_option("--smtp-login", o.credentials,
                  "File with the server's user on its first line and the password on its "
                  "second (default: CORVANE_SMTP_USER and CORVANE_SMTP_PASSWORD)")
      ->type_name("FILE");
  sub->add_option("--smtp-ca", o.caFile,
                  "Certificates (PEM) to trust instead of the system's store: a committee's own "
                  "server's, or its authority's")
      ->type_name("FILE")
      ->check(CLI::ExistingFile.description(""));
  sub->add_option("--report-lang", o.reportLang,
                  "The messages' language: ro, en or auto (default: Romanian for Romanian "
                  "callsigns, English for the others)")
      ->type_name("LANG")
      ->check(CLI::IsMember({"ro", "en", "auto"}));
  sub->add_flag("--dry-run", o.dryRun, "Write the messages into the outbox, send none");
  sub->add_flag("--resend-unknown", o.resendUnknown,
                "Send again the messages whose server answer was lost (they may have arrived)");
  sub->footer(
      "One line per message on standard output. Exit status: 0 every message sent (or written, "
      "with --dry-run), 1 some refused, unknown or left unsent, or the run could not start, 2 a "
      "usage error.");
  return sub;
}

int MailReports(const MailReportsOptions& o, std::FILE* out, std::FILE* err) {
  const auto usage = [&](const std::string& why) {
    std::fprintf(err, "corvane-batch: mail-reports: %s\n", EscapeControls(why).c_str());
    return 2;
  };
  // The address found in the text must be the whole text, so a name or blanks around it are
  // refused. MessageId later takes its domain from what follows the "@".
  if (MailAddressIn(o.from) != o.from) return usage("--from is no e-mail address: " + o.from);
  // rfind with position 0 only tests whether the text starts with the prefix.
  if (!o.dryRun && o.smtp.rfind("smtp://", 0) != 0 && o.smtp.rfind("smtps://", 0) != 0)
    return usage("--smtp smtp://HOST or smtps://HOST is needed to send (or --dry-run)");
  // Judged before anything is created, so a refused outbox leaves no folder behind.
  if (const std::string why = OutboxRefusal(o.outbox, o.out); !why.empty())
    return usage("the outbox " + o.outbox + " cannot be used: " + why);

  // Declared outside the try block because the closing report reads both after it.
  MailPlan plan;
  Tally t;
  try {
    const std::string stations = JoinPath(o.out, "stations");
    const StationManifest manifest = ReadStationManifest(stations);
    if (manifest.runId.empty())
      throw std::runtime_error("no station reports in " + o.out +
                               " (adjudicate with --station-reports first)");
    // A dry run reads no login, so it needs neither the file nor the environment variables.
    const SmtpLogin login = o.dryRun ? SmtpLogin{} : ReadSmtpLogin(o.credentials);
    if (const Status made = MakeFolders(o.outbox); !made)
      throw std::runtime_error("cannot make the outbox " + o.outbox + ": " + made.Why());
    // Judged again now that the folder exists: the first test saw only the part of the path that
    // was there then, and did not ask whether the outbox itself is a link.
    if (!IsPlainFolder(o.outbox) || IsSameOrInsideFolder(o.outbox, o.out))
      throw std::runtime_error("the outbox " + o.outbox +
                               " is a link or lies in the output folder");
    // Lives to the end of the try block and so covers the journal, Compose and Send. Without it
    // two runs could both find a message unsent and send it twice.
    FolderLock lock;
    if (const Status locked = lock.Take(o.outbox, FolderLock::Wait::No); !locked)
      throw std::runtime_error("another mail-reports run is using the outbox " + o.outbox);

    plan = PlanEntrantMail(ReadLogAddresses(o.base), manifest, stations);
    MailJournal journal(o.outbox);
    // Compose leaves files already in the outbox as they are, so with newer reports the old
    // messages would go out in their place. An outbox without a recorded run passes.
    if (!journal.ReportsRun().empty() && journal.ReportsRun() != manifest.runId)
      throw std::runtime_error("the outbox " + o.outbox + " holds the messages of the reports of " +
                               "run " + journal.ReportsRun() + ", and " + o.out + " now those of " +
                               manifest.runId + ": use a new outbox for the new reports");
    // All messages are written before the first is sent, so a missing or oversized report stops
    // the run while nothing has gone out.
    Compose(o, plan, journal, manifest.runId, out);
    if (!o.dryRun) t = Send(o, plan, journal, login, out);
  } catch (const std::exception& e) {
    // The lines for messages already handled go out before the error, which keeps their order when
    // both streams share a terminal.
    std::fflush(out);
    std::fprintf(err, "corvane-batch: error: %s\n", EscapeControls(e.what()).c_str());
    return 1;
  }
  std::fflush(out);
  for (const std::string& call : plan.noAddress)
    std::fprintf(err, "corvane-batch: no address: %s (none of its logs gives one)\n",
                 EscapeControls(call).c_str());
  for (const std::string& call : plan.noReport)
    std::fprintf(err,
                 "corvane-batch: no report: %s (its logs give an address, the run no report)\n",
                 EscapeControls(call).c_str());
  // The count is that of the plan, so it includes messages that an earlier run had written.
  // Stations without an address do not change the status.
  if (o.dryRun) {
    std::fprintf(err, "corvane-batch: %s in %s (dry run: none sent)\n",
                 Plural(plan.mails.size(), "message", "messages").c_str(), o.outbox.c_str());
    return 0;
  }
  std::string summary = Plural(t.sent, "message", "messages") + " sent";
  if (t.already) summary += ", " + std::to_string(t.already) + " sent before";
  if (t.refused) summary += ", " + std::to_string(t.refused) + " refused (tried again next run)";
  if (t.unknown) summary += ", " + std::to_string(t.unknown) + " unknown";
  // Adds the message that met the failure to those not tried: with 5 planned, 2 sent and the third
  // failed, failed is 1 and left is 2, so the line says 3.
  if (t.failed + t.left)
    summary += ", " + std::to_string(t.failed + t.left) +
               " not sent: the server could not be reached (run again to send them)";
  std::fprintf(err, "corvane-batch: %s; %s without an address\n", summary.c_str(),
               Plural(plan.noAddress.size(), "station", "stations").c_str());
  // Messages sent in an earlier run and stations without an address or report do not count as
  // failures, so repeating a completed run gives 0.
  return t.refused + t.unknown + t.failed + t.left > 0 ? 1 : 0;
}

}  // namespace corvane::batch
