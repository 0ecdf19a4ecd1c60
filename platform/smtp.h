// Sends mail through an SMTP server with libcurl: one message, one recipient, at a time.
// Lifetime: an SmtpSender owns its libcurl handle and the connection it keeps open between
// messages; it is used by one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace corvane {

struct SmtpServer {
  // smtp://host[:port] (STARTTLS when the server offers it; required with a login) or
  // smtps://host[:port] (TLS from the start).
  std::string url;
  // Both empty: no login (a committee's own relay).
  std::string user, password;
  // Certificates (PEM) to trust instead of the system's store: a committee's own server's, or its
  // authority's. Empty: the system's store.
  std::string caFile;
};

// What became of one message.
struct [[nodiscard]] SmtpResult {
  enum class Outcome {
    Sent,     // the server took it: `reply` is its answer ("250 2.0.0 Ok: queued as ...")
    Refused,  // the server answered no to the recipient or to the message: nothing delivered
    Unknown,  // the whole message went out but the server's answer to it was lost: it may have
              // been delivered
    Failed,   // no connection, TLS or login, or the connection lost before the message was whole:
              // nothing delivered
  };
  Outcome outcome = Outcome::Failed;
  // The server's reply (its last lines, joined), or the reason in words when there was none.
  std::string reply;
};

// The login for the server: from a file when one is named (the user on its first line, the
// password on its second), else from the environment variables CORVANE_SMTP_USER and
// CORVANE_SMTP_PASSWORD; both empty when neither gives one. Never from the command line, where
// other users of the machine can read it. Throws std::runtime_error naming a file that cannot be
// read or lacks its two lines.
struct SmtpLogin {
  std::string user, password;
};
SmtpLogin ReadSmtpLogin(const std::string& file);

class SmtpSender {
 public:
  explicit SmtpSender(SmtpServer server);
  ~SmtpSender();
  SmtpSender(const SmtpSender&) = delete;
  SmtpSender& operator=(const SmtpSender&) = delete;

  // Sends the bytes of a message (headers and body, CR LF line ends) as they are, with the
  // envelope's sender and its one recipient (bare addresses). A connection kept from the last
  // message that the server has closed meanwhile is opened again once.
  SmtpResult Send(std::string_view message, const std::string& from, const std::string& to);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane
