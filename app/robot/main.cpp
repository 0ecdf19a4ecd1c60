// corvane-robot: the log robot's service, and `passwd` to set the committee's password.
#include <pthread.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "app/robot/config.h"
#include "app/robot/http_server.h"
#include "app/robot/receipt_mailer.h"
#include "app/robot/robot.h"
#include "crosscheck/record_alone.h"
#include "platform/digest.h"
#include "platform/fs.h"
#include "platform/smtp.h"
#include "rules/text.h"
#include "state/state.h"

namespace {

using namespace corvane;
using namespace corvane::robot;

// Reads one line from standard input, which keeps the password out of the argument list and the
// shell's history. Returns 2 when there is no line or an empty one, and leaves the file untouched
// then.
int SetPassword(const std::string& configPath) {
  (void)LoadConfig(configPath);  // a file that does not read is not written to
  std::string password;
  if (!std::getline(std::cin, password) || password.empty()) {
    std::fprintf(stderr, "corvane-robot: give the password on standard input\n");
    return 2;
  }
  // getline strips only "\n", so input with Windows line ends would otherwise make "\r" part of
  // the password that is hashed.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  StoreCommitteePassword(configPath, HashPassword(password));
  std::fprintf(stderr, "corvane-robot: the committee's password is set in %s\n",
               EscapeControls(configPath).c_str());
  return 0;
}

// Builds the service from the inside out, runs it until SIGINT or SIGTERM, then stops it. Each
// object is used by those declared after it, so the order of the declarations is also the order of
// safe teardown.
int Serve(const std::string& configPath) {
  const RobotConfig config = LoadConfig(configPath);
  // The check's date rules, as check-log applies them with --date.
  // TODO(adjudication.toml): the committee's decisions file of `base` joins the check here.
  std::optional<ContestDays> contest;
  if (config.date) contest = ContestDaysOf(*config.date);
  // The contest days are captured by value, so the judge does not depend on this function's local
  // variable.
  const RecordJudge judge = [contest](const QsoRecord& r) {
    NeverConfirmed v = JudgeRecordAlone(r, contest);
    return RecordVerdict{std::move(v.errorReport), std::move(v.explanation)};
  };
  // Ending signals are waited for on this thread only; every thread started after inherits the
  // mask.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  // Must come before the mailer and the server are built: a thread with the signals unblocked
  // could receive one, and its default action would end the process without the orderly stop
  // below.
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  // A client that closes early would otherwise raise SIGPIPE on the next write to its socket and
  // end the whole service.
  std::signal(SIGPIPE, SIG_IGN);

  SubmissionDesk desk(config.desk, judge);
  // Runs before the server starts, so no upload arrives while the desk is being mended, and what
  // it reports is printed first.
  for (const std::string& line : desk.Mend())
    std::fprintf(stderr, "corvane-robot: %s\n", line.c_str());
  // Receipts are mailed when a mail server is configured.
  std::optional<ReceiptMailer> mailer;
  if (config.smtp) {
    const SmtpLogin login = ReadSmtpLogin(config.smtp->loginFile);
    mailer.emplace(
        ReceiptMailSettings{{config.smtp->url, login.user, login.password, config.smtp->caFile},
                            config.smtp->from,
                            config.smtp->receiptsPerHour},
        [&desk](const Submission& s) {
          // A read that fails halfway leaves the first pieces in bytes, so the handler clears them
          // and an incomplete log is not passed on.
          std::string bytes;
          try {
            (void)ReadFileChunks(
                desk.StorePath(s), [&](std::string_view piece) { bytes.append(piece); },
                kLogSizeCap);
          } catch (const std::exception&) {
            bytes.clear();  // no address, no mail
          }
          return bytes;
        });
  }
  // Without a mailer the robot gets an empty ReceiptSender.
  Robot robot(config, desk, mailer ? mailer->Sender() : ReceiptSender());
  ServerSettings server;
  server.host = config.listen.host;
  server.port = config.listen.port;
  server.trustedProxy = config.trustedProxy;
  // Bounds the uploaded file itself; the server allows the whole body a little more for the
  // multipart framing.
  server.maxBodyBytes = config.limits.maxUploadBytes;
  server.maxConnections = config.limits.maxConnections;
  server.connectionsPerAddress = config.limits.connectionsPerAddress;
  server.requestSeconds = config.limits.requestSeconds;
  server.idleSeconds = config.limits.idleSeconds;
  // Declared last and so destroyed first: its threads call into robot through the references
  // below, and they have to end before robot, mailer and desk go, also when an exception leaves
  // this function.
  HttpServer http;
  http.Start(server, Handlers{[&](const HttpRequest& r) { return robot.Admit(r); },
                              [&](const HttpRequest& r) { return robot.Handle(r); },
                              [&](unsigned status) { return robot.Refusal(status); }});
  // Prints the port asked of the server, not the configured one, which may be 0.
  std::printf("corvane-robot: listening on http://%s:%u/\n", config.listen.host.c_str(),
              static_cast<unsigned>(http.Port()));
  // Standard output is buffered in blocks when it is not a terminal, so without the flush a
  // process reading it would wait for this line as long as the service runs.
  std::fflush(stdout);
  int signal = 0;
  // Blocks this thread until one of the two signals is pending and takes it without any handler,
  // so the shutdown below runs as ordinary code.
  sigwait(&ending, &signal);
  http.Stop();
  return 0;
}

}  // namespace

// Serves when no subcommand is given. Returns 2 when an input is missing and 1 after an exception,
// whose text is escaped because it can hold characters from paths or the file.
int main(int argc, char** argv) {
  CLI::App app{
      "corvane-robot: takes logs by upload, checks them at once, gives receipts and "
      "places them in the band folders"};
  std::string config;
  app.add_option("--config", config, "robot.toml")->required()->type_name("FILE");
  CLI::App* passwd = app.add_subcommand(
      "passwd", "Sets the committee's password (read from standard input) in robot.toml");
  std::string passwdConfig;
  passwd->add_option("--config", passwdConfig, "robot.toml")->required()->type_name("FILE");
  app.require_subcommand(0, 1);
  // `corvane-robot passwd --config F`: the option belongs to the subcommand.
  app.get_option("--config")->required(false);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A request for help arrives here as a ParseError too; exit prints the fitting text and gives
    // the matching status.
    return app.exit(e);
  }
  try {
    if (passwd->parsed()) return SetPassword(passwdConfig);
    // The top-level option had its requirement lifted for the sake of passwd, so the parser lets a
    // missing --config through and it has to be caught here.
    if (config.empty()) {
      std::fprintf(stderr, "corvane-robot: --config is required\n");
      return 2;
    }
    return Serve(config);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvane-robot: error: %s\n", EscapeControls(e.what()).c_str());
    return 1;
  }
}
