#include "platform/smtp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/fs.h"

namespace corvane {

namespace {

// What one transfer saw of the conversation: the commands sent, the replies read, and how far the
// message itself went.
struct Conversation {
  std::string_view message;
  size_t given = 0;         // bytes of the message handed to libcurl
  bool dataEnded = false;   // every byte handed over: the server may have taken it
  std::string command;      // the last command sent: "MAIL", "RCPT", "DATA" or "OTHER"
  std::string pending;      // lines of a reply not yet complete
  std::string lastReply;    // the last complete reply
  std::string failedVerb;   // the command of the first reply of code 400 or more
  std::string failedReply;  // that reply
  int finalCode = 0;        // the reply to the message's end, when one came
  std::string finalReply;
};

int ReplyCode(std::string_view line) {
  if (line.size() < 3) return 0;
  int code = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    code = code * 10 + (line[i] - '0');
  }
  return code;
}

// A server's words kept on one line, its control bytes blanked: they go to a journal and a
// terminal.
std::string OneLine(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    out += u < 32 || u == 127 ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void ReplyLine(Conversation& c, std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (!c.pending.empty()) c.pending += " | ";
  c.pending += OneLine(line);
  // "250-..." continues the reply; "250 ..." (or a bare code) ends it.
  if (line.size() > 3 && line[3] == '-') return;
  const int code = ReplyCode(line);
  c.lastReply = std::move(c.pending);
  c.pending.clear();
  if (code >= 400 && c.failedVerb.empty()) {
    c.failedVerb = c.command;
    c.failedReply = c.lastReply;
  }
  if (c.dataEnded && c.finalCode == 0) {
    c.finalCode = code;
    c.finalReply = c.lastReply;
  }
}

int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto& c = *static_cast<Conversation*>(user);
  const std::string_view text(data, size);
  if (type == CURLINFO_HEADER_OUT) {
    // Only the verbs the outcome depends on: a login's lines (AUTH LOGIN sends the user and the
    // password each on a line of its own) are never kept.
    c.command = "OTHER";
    for (const char* verb : {"MAIL ", "RCPT ", "DATA"})
      if (text.size() >= std::strlen(verb) &&
          std::equal(verb, verb + std::strlen(verb), text.begin(),
                     [](char v, char t) { return v == (t >= 'a' && t <= 'z' ? t - 32 : t); }))
        c.command = std::string(verb, 4);
  } else if (type == CURLINFO_HEADER_IN) {
    size_t from = 0;
    while (from < text.size()) {
      size_t end = text.find('\n', from);
      end = end == std::string_view::npos ? text.size() : end + 1;
      ReplyLine(c, text.substr(from, end - from));
      from = end;
    }
  }
  return 0;
}

size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
  auto& c = *static_cast<Conversation*>(user);
  const size_t n = std::min(size * count, c.message.size() - c.given);
  std::memcpy(buffer, c.message.data() + c.given, n);
  c.given += n;
  // libcurl knows the size and may not ask again after the last byte.
  if (c.given == c.message.size()) c.dataEnded = true;
  return n;
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

SmtpResult Judge(CURLcode code, const Conversation& c, const char* error) {
  using O = SmtpResult::Outcome;
  std::string why = error[0] ? error : curl_easy_strerror(code);
  if (c.finalCode >= 200 && c.finalCode < 300) return {O::Sent, c.finalReply};
  if (code == CURLE_OK) return {O::Sent, c.finalReply.empty() ? c.lastReply : c.finalReply};
  if (c.dataEnded) {
    if (c.finalCode >= 400) return {O::Refused, c.finalReply};
    return {O::Unknown, "no answer to the message's end: " + why};
  }
  if (c.failedVerb == "RCPT" || c.failedVerb == "DATA") return {O::Refused, c.failedReply};
  if (!c.failedReply.empty()) why += ": " + c.failedReply;
  return {O::Failed, why};
}

}  // namespace

SmtpLogin ReadSmtpLogin(const std::string& file) {
  SmtpLogin login;
  if (file.empty()) {
    if (const char* u = std::getenv("CORVANE_SMTP_USER")) login.user = u;
    if (const char* p = std::getenv("CORVANE_SMTP_PASSWORD")) login.password = p;
    return login;
  }
  std::string text;
  const FileReading r = ReadFileChunks(
      file, [&](std::string_view piece) { text.append(piece); }, 64 * 1024);
  if (r.outcome != ReadOutcome::Read)
    throw std::runtime_error("Cannot read the login file \"" + file + "\": not a small file");
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size() && lines.size() < 2) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    from = end + 1;
  }
  if (lines.size() < 2 || lines[0].empty())
    throw std::runtime_error("The login file \"" + file +
                             "\" needs the user on its first line and the password on its second");
  login.user = lines[0];
  login.password = lines[1];
  return login;
}

struct SmtpSender::Impl {
  SmtpServer server;
  CURL* curl = nullptr;
};

SmtpSender::SmtpSender(SmtpServer server) : impl_(std::make_unique<Impl>()) {
  GlobalInit();
  impl_->server = std::move(server);
  impl_->curl = curl_easy_init();
}

SmtpSender::~SmtpSender() {
  if (impl_->curl) curl_easy_cleanup(impl_->curl);
}

SmtpResult SmtpSender::Send(std::string_view message, const std::string& from,
                            const std::string& to) {
  CURL* curl = impl_->curl;
  if (!curl) return {SmtpResult::Outcome::Failed, "libcurl could not be started"};
  const SmtpServer& s = impl_->server;
  for (int attempt = 0;; ++attempt) {
    Conversation c;
    c.message = message;
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* rcpt = curl_slist_append(nullptr, ("<" + to + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_URL, s.url.c_str());
    // Only mail: a URL of another scheme is refused by libcurl rather than followed.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 120L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 120L);
    const bool login = !s.user.empty() || !s.password.empty();
    // A password never crosses the network in clear; a relay without login may lack TLS.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, login ? CURLUSESSL_ALL : CURLUSESSL_TRY);
    if (!s.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, s.caFile.c_str());
    if (login) {
      curl_easy_setopt(curl, CURLOPT_USERNAME, s.user.c_str());
      curl_easy_setopt(curl, CURLOPT_PASSWORD, s.password.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + from + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, OnRead);
    curl_easy_setopt(curl, CURLOPT_READDATA, &c);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &c);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, attempt > 0 ? 1L : 0L);
    const CURLcode code = curl_easy_perform(curl);
    long connects = 0;
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(rcpt);
    SmtpResult result = Judge(code, c, error);
    // A kept connection that the server closed meanwhile: nothing went out, so once more anew.
    if (result.outcome == SmtpResult::Outcome::Failed && connects == 0 && attempt == 0 &&
        c.given == 0)
      continue;
    return result;
  }
}

}  // namespace corvane
