// corvane-batch mail-reports: each entrant its report by e-mail, from the run in an output folder
// and the addresses of the logs.
#pragma once

#include <cstdio>
#include <string>

namespace CLI {
class App;
}

namespace corvane::batch {

struct MailReportsOptions {
  std::string out;          // the output folder of a run with --station-reports
  std::string outbox;       // where the messages and the journal go; never inside out
  std::string base = ".";   // the program folder whose logs give the addresses
  std::string smtp;         // smtp:// or smtps:// URL; empty only with dryRun
  std::string from;         // the committee's address
  std::string credentials;  // a file: the user on its first line, the password on its second
  std::string caFile;       // certificates to trust instead of the system's store
  std::string reportLang = "auto";
  bool dryRun = false;         // write the messages, send none
  bool resendUnknown = false;  // send again a message whose server answer was lost
};

// Adds the subcommand, filling `o` when it is given; gives the subcommand.
CLI::App* AddMailReportsCommand(CLI::App& app, MailReportsOptions& o);

// Exit status: 0 every message is sent (or written, with dryRun), 1 some was refused, is unknown
// or left unsent, or the run could not start (the reason on err), 2 a usage error (an outbox
// inside the output folder, a missing server or sender). One line per message on out; the
// stations without an address and the count on err.
int MailReports(const MailReportsOptions& o, std::FILE* out, std::FILE* err);

}  // namespace corvane::batch
