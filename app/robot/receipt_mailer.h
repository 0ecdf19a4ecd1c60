// Mails each receipt to the address its log gives, and tells the address of the log it replaced
// (anyone can upload a log under any callsign), on a thread of its own: no upload waits for a
// mail server. Receipts to one address are counted: past the hour's limit none goes there, so the
// robot cannot be made to mail any address written into a file.
//
// Lifetime: the mailer's thread sends what was posted, in order, until the mailer goes; what is
// still waiting then is dropped (the receipt page was shown; the mail is its copy).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "app/robot/receipt_mail.h"
#include "intake/submission.h"
#include "platform/smtp.h"

namespace corvane::robot {

struct ReceiptMailSettings {
  SmtpServer server;
  std::string from;           // the committee's address, of valid shape
  int perAddressPerHour = 5;  // receipts to one address within an hour
};

// One receipt as a message (RFC 5322, UTF-8 text in base64, CR LF line ends): to the log's own
// address, or, with `toReplaced`, to the address of the log this upload replaced.
std::string ReceiptMessage(const std::string& from, const std::string& to, const Reception& r,
                           const std::string& text, bool toReplaced, int64_t now);

class ReceiptMailer {
 public:
  // `storedBytes` gives the bytes of a submission's stored file ("" when it cannot be read).
  ReceiptMailer(ReceiptMailSettings settings,
                std::function<std::string(const Submission&)> storedBytes);
  ~ReceiptMailer();
  ReceiptMailer(const ReceiptMailer&) = delete;
  ReceiptMailer& operator=(const ReceiptMailer&) = delete;

  // Queues the receipt's messages; returns at once.
  void Post(const Reception& r, const std::string& text);
  ReceiptSender Sender() {
    return [this](const Reception& r, const std::string& text) { Post(r, text); };
  }

 private:
  struct Message {
    std::string to, bytes;
    int64_t receipt = 0;
  };
  void Run();
  bool Allowed(const std::string& to, int64_t now);

  ReceiptMailSettings settings_;
  std::function<std::string(const Submission&)> storedBytes_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Message> queue_;
  bool stopping_ = false;
  std::map<std::string, std::deque<int64_t>> sent_;  // by address (lower case): times sent
  std::thread thread_;
};

}  // namespace corvane::robot
