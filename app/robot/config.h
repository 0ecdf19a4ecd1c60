// robot.toml: where the robot listens, the program folder it fills, its own folder, the contest's
// date and deadline, its limits and the committee's password hash. Paths in it are taken from the
// folder the file is in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "intake/submission_desk.h"
#include "platform/clock.h"

namespace corvane::robot {

struct ListenAddress {
  std::string host = "127.0.0.1";
  uint16_t port = 8080;  // 0: any free port (the robot prints the one it got)
};

struct Limits {
  uint64_t maxUploadBytes = uint64_t{2} << 20;
  int uploadsPerMinute = 10;  // per client address; 0: no limit
  int maxConnections = 64;
  int connectionsPerAddress = 16;  // 0: no limit (behind a proxy every client is one address)
  int requestSeconds = 30;         // a whole request, however slowly it arrives
  int idleSeconds = 10;            // nothing received at all
  int concurrentLogins = 2;        // password hashes checked at once (64 MiB each)
};

// The mail server receipts go out through; none configured: no receipt is mailed.
struct SmtpSettings {
  std::string url, from;
  std::string loginFile;    // the login's user and password, one a line ("": the environment's)
  std::string caFile;       // certificates to trust instead of the system's ("": the system's)
  int receiptsPerHour = 5;  // to one address
};

struct RobotConfig {
  std::string path;  // of robot.toml
  ListenAddress listen;
  DeskSettings desk;
  std::optional<CalendarDate> date;
  Limits limits;
  std::string trustedProxy;       // the address whose X-Forwarded-For is believed
  std::string committeePassword;  // an Argon2id hash; "": the committee's pages are closed
  bool secureCookie = false;      // behind TLS: the session cookie only over HTTPS
  std::optional<SmtpSettings> smtp;
};

// Reads robot.toml. Throws std::runtime_error naming the file, the key and what is wrong.
RobotConfig LoadConfig(const std::string& path);

// Writes the committee's password hash into robot.toml (the key `committee_password`), the rest of
// the file kept as written. Throws std::runtime_error.
void StoreCommitteePassword(const std::string& path, const std::string& hash);

}  // namespace corvane::robot
