/*
 * Turns robot.toml into a checked RobotConfig, and writes a new password hash back into the same
 * file. LoadConfig parses the whole table first, then takes it key by key through small helpers:
 * most missing keys fall back to a default, while a value of the wrong kind or range ends in
 * Wrong, which throws with the file and the key. StoreCommitteePassword edits the text line by
 * line instead of going through the parser, which keeps comments and layout.
 */
#include "app/robot/config.h"

#include <toml++/toml.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "intake/entrant_address.h"
#include "platform/fs.h"

namespace corvane::robot {

namespace {

[[noreturn]] void Wrong(const std::string& path, const std::string& key, const std::string& what) {
  throw std::runtime_error(path + ": " + key + ": " + what);
}

// "robot.toml" gives ".", "etc/robot.toml" gives "etc", and "/robot.toml" gives "/", since cutting
// at position 0 would leave an empty folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

std::string PathFrom(const std::string& folder, const std::string& path) {
  return !path.empty() && path[0] == '/' ? path : JoinPath(folder, path);
}

// The last colon splits host from port, so an IPv6 host may have colons of its own: "[::1]:8080"
// gives host "::1" and port 8080. The brackets must go because the server hands the host to
// inet_pton, which takes none.
ListenAddress ParseListen(const std::string& file, const std::string& text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) Wrong(file, "listen", "give host:port");
  ListenAddress a;
  a.host = text.substr(0, colon);
  if (a.host.size() > 2 && a.host.front() == '[' && a.host.back() == ']')
    a.host = a.host.substr(1, a.host.size() - 2);
  const std::string port = text.substr(colon + 1);
  // At most five digits reach stoi, so it cannot overflow before the comparison with 65535; a sign
  // or a space is refused as well.
  if (port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) > 65535)
    Wrong(file, "listen", "the port is not a number of 0..65535");
  a.port = static_cast<uint16_t>(std::stoi(port));
  return a;
}

// timegm reads the fields as if they were UTC, and taking the offset away corrects that: 23:59 at
// +02:00 is 120 minutes ahead, so 21:59 UTC comes out. Fractions of a second are dropped.
UtcSeconds ParseDeadline(const std::string& file, const toml::node* node) {
  const auto* dt = node ? node->as_date_time() : nullptr;
  if (!dt || !dt->get().offset)
    Wrong(file, "deadline", "give a date-time with its offset, as 2016-05-15T23:59:00Z");
  const toml::date_time& t = dt->get();
  std::tm tm{};
  tm.tm_year = t.date.year - 1900;
  tm.tm_mon = t.date.month - 1;
  tm.tm_mday = t.date.day;
  tm.tm_hour = t.time.hour;
  tm.tm_min = t.time.minute;
  tm.tm_sec = t.time.second;
  return UtcSeconds{static_cast<int64_t>(::timegm(&tm)) - int64_t{t.offset->minutes} * 60};
}

std::optional<CalendarDate> ParseDate(const std::string& file, const toml::node* node) {
  if (!node) return std::nullopt;
  if (const auto* d = node->as_date())
    return CalendarDate{d->get().year, d->get().month, d->get().day};
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // sscanf returns 3 only when nothing follows the day: for "2016-05-07x" it fills tail too and
  // returns 4, so the text is refused.
  if (const auto* s = node->as_string();
      s && std::sscanf(s->get().c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3 && y >= 2000 &&
      y <= 2099 && m >= 1 && m <= 12 && d >= 1 && d <= 31)
    return CalendarDate{y, m, d};
  Wrong(file, "date", "give the first contest day, as 2016-05-07");
}

// The comparison is made in 64 bits before the cast to T, so a value too large for T is refused
// rather than cut down. Both bounds are themselves allowed, and the fallback is returned
// unchecked.
template <typename T>
T Number(const std::string& file, const toml::table& t, const char* key, T fallback, T low,
         T high) {
  const toml::node* node = t.get(key);
  if (!node) return fallback;
  const auto v = node->value<int64_t>();
  if (!v || *v < static_cast<int64_t>(low) || *v > static_cast<int64_t>(high))
    Wrong(file, key, "give a whole number of " + std::to_string(low) + ".." + std::to_string(high));
  return static_cast<T>(*v);
}

std::string Text(const std::string& file, const toml::table& t, const char* key,
                 const std::string& fallback) {
  const toml::node* node = t.get(key);
  if (!node) return fallback;
  const auto v = node->value<std::string>();
  if (!v) Wrong(file, key, "give a text in quotes");
  return *v;
}

}  // namespace

RobotConfig LoadConfig(const std::string& path) {
  toml::table t;
  try {
    t = toml::parse_file(path);
  } catch (const toml::parse_error& e) {
    std::ostringstream where;
    where << path << ":" << e.source().begin.line << ": " << e.description();
    throw std::runtime_error(where.str());
  }
  RobotConfig c;
  c.path = path;
  const std::string folder = FolderOf(path);
  c.listen = ParseListen(path, Text(path, t, "listen", "127.0.0.1:8080"));
  c.desk.base = PathFrom(folder, Text(path, t, "base", "."));
  c.desk.data = PathFrom(folder, Text(path, t, "data", "robot-data"));
  c.date = ParseDate(path, t.get("date"));
  // 2016-05-07 becomes "160507"; without a date, contestDay keeps its default.
  if (c.date) {
    char day[32];
    std::snprintf(day, sizeof day, "%02d%02d%02d", c.date->year % 100, c.date->month, c.date->day);
    c.desk.contestDay = day;
  }
  c.desk.deadline = ParseDeadline(path, t.get("deadline"));
  const std::string late = Text(path, t, "late", "refuse");
  if (late != "refuse" && late != "accept") Wrong(path, "late", "give \"refuse\" or \"accept\"");
  c.desk.late = late == "accept" ? LatePolicy::Accept : LatePolicy::Refuse;
  Limits& l = c.limits;
  // T is named here because the bound 1024 is an int and the default a uint64_t, which deduction
  // could not reconcile. The upper bound is 67108864 bytes.
  l.maxUploadBytes =
      Number<uint64_t>(path, t, "max_upload_bytes", l.maxUploadBytes, 1024, uint64_t{64} << 20);
  l.uploadsPerMinute = Number(path, t, "uploads_per_minute", l.uploadsPerMinute, 0, 100000);
  l.maxConnections = Number(path, t, "max_connections", l.maxConnections, 1, 10000);
  l.connectionsPerAddress =
      Number(path, t, "connections_per_address", l.connectionsPerAddress, 0, 10000);
  l.requestSeconds = Number(path, t, "request_seconds", l.requestSeconds, 1, 3600);
  l.idleSeconds = Number(path, t, "idle_seconds", l.idleSeconds, 1, 3600);
  l.concurrentLogins = Number(path, t, "concurrent_logins", l.concurrentLogins, 1, 64);
  c.trustedProxy = Text(path, t, "trusted_proxy", "");
  c.committeePassword = Text(path, t, "committee_password", "");
  if (const toml::node* secure = t.get("secure_cookie")) {
    const auto v = secure->value<bool>();
    if (!v) Wrong(path, "secure_cookie", "give true or false");
    c.secureCookie = *v;
  }
  if (const toml::table* smtp = t["smtp"].as_table()) {
    SmtpSettings s;
    s.url = Text(path, *smtp, "url", "");
    s.from = Text(path, *smtp, "from", "");
    s.loginFile = Text(path, *smtp, "login_file", "");
    s.caFile = Text(path, *smtp, "ca_file", "");
    s.receiptsPerHour = Number(path, *smtp, "receipts_per_hour", s.receiptsPerHour, 0, 1000);
    // The sender is checked only when there is a url. With an empty url c.smtp stays unset, and
    // Serve then builds no mailer.
    if (!s.url.empty() && MailAddressIn(s.from) != s.from)
      Wrong(path, "smtp.from", "give the committee's address, as name@domain");
    if (!s.url.empty()) c.smtp = s;
  }
  return c;
}

// Copies the file line by line and puts the entry in once: in place of the old key, before the
// first table, or at the end when neither turns up. The new text is complete in `out` before the
// file is written.
void StoreCommitteePassword(const std::string& path, const std::string& hash) {
  // The hash is put between quotes unescaped, and these characters would end or change the TOML
  // string.
  if (hash.find_first_of("\"\\\n") != std::string::npos)
    throw std::runtime_error("the hash has a character a TOML text cannot hold as it is");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string line, out;
  bool written = false, inTable = false;
  const std::string entry = "committee_password = \"" + hash + "\"\n";
  while (std::getline(in, line)) {
    const size_t start = line.find_first_not_of(" \t");
    const std::string_view bare =
        start == std::string::npos ? std::string_view() : std::string_view(line).substr(start);
    // The key belongs to the top of the file, before the first table.
    if (bare.starts_with("[") && !written) {
      out += entry;
      written = true;
    }
    // Stays true from the first table header on, so a key of the same name inside a table is
    // copied as it stands. Above the tables, a repeated key line is dropped, since TOML allows a
    // key only once.
    inTable = inTable || bare.starts_with("[");
    if (!inTable && bare.starts_with("committee_password")) {
      if (!written) out += entry;
      written = true;
      continue;
    }
    out += line + "\n";
  }
  if (!written) out += entry;
  WriteFileAtomically(path, out);
}

}  // namespace corvane::robot
