/*
 * Turns a reception into one or two mails and sends them from a background thread. Post works on
 * the caller's thread: it reads the addresses out of the stored logs, builds the messages and
 * queues them under mutex_. Run takes them out one by one, asks Allowed about the address and
 * talks to the mail server with the lock released. A message that is held back or fails is noted
 * on stderr and not tried again.
 */
#include "app/robot/receipt_mailer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "intake/entrant_address.h"
#include "platform/clock.h"
#include "publish/entrant_mail.h"

namespace corvane::robot {

namespace {

// The character goes through unsigned char because tolower is undefined for negative values, which
// bytes above 127 can be in a plain char.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

std::string ReceiptMessage(const std::string& from, const std::string& to, const Reception& r,
                           const std::string& text, bool toReplaced, int64_t now) {
  const Submission& s = r.submission;
  const std::string receipt = std::to_string(s.receipt.value);
  std::string body;
  // The introduction takes the earlier receipt's number from r.replaced, hence the second test.
  // The new receipt's text follows it in either case.
  if (toReplaced && r.replaced)
    body = "Logul primit cu confirmarea " + std::to_string(r.replaced->receipt.value) +
           " a fost inlocuit de un log nou al aceleiasi statii si benzi. / The log received with "
           "receipt " +
           std::to_string(r.replaced->receipt.value) +
           " was replaced by a new log of the same station and band. If you did not send it, "
           "tell the contest committee.\n\n";
  body += text;
  std::string crlf;  // the body's line ends as CR LF before it is encoded
  // Expects bare LF line ends, as ReceiptText writes them; a CR already there would be doubled.
  for (const char c : body) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::string m;
  m += "From: " + from + "\r\n";
  m += "To: " + to + "\r\n";
  m += "Subject: " +
       HeaderText((toReplaced ? "Log inlocuit / Log replaced: " : "Confirmare / Receipt ") +
                  receipt + " " + s.callsign) +
       "\r\n";
  m += "Date: " + MailDate(now) + "\r\n";
  // One upload can cause two mails with the same receipt number and digest; the "-replaced" part
  // keeps their identifiers different.
  m += "Message-ID: <receipt-" + receipt + (toReplaced ? "-replaced" : "") + "." +
       HexHash(s.sha256) + "@corvane-robot>\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: text/plain; charset=UTF-8\r\n";
  m += "Content-Transfer-Encoding: base64\r\n\r\n";
  m += Base64Lines(crlf);
  return m;
}

ReceiptMailer::ReceiptMailer(ReceiptMailSettings settings,
                             std::function<std::string(const Submission&)> storedBytes)
    : settings_(std::move(settings)), storedBytes_(std::move(storedBytes)) {
  // Started last, when the members that Run uses are all constructed.
  thread_ = std::thread([this] { Run(); });
}

ReceiptMailer::~ReceiptMailer() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so that Run cannot test the flag, miss the change and then sleep through
    // the wake-up. The join below waits for a mail that is being sent.
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ReceiptMailer::Post(const Reception& r, const std::string& text) {
  if (r.outcome != Reception::Outcome::Receipt) return;
  const int64_t now = UtcSecondsNow();
  std::vector<Message> out;
  const std::string own = LogMailAddress(storedBytes_(r.submission));
  if (!own.empty())
    out.push_back({own, ReceiptMessage(settings_.from, own, r, text, false, now),
                   r.submission.receipt.value});
  if (r.replaced) {
    const std::string earlier = LogMailAddress(storedBytes_(*r.replaced));
    // When both logs give the same address, ignoring case, one mail is enough: the receipt's text
    // already names the receipt it replaces. A new log without an address still leaves the earlier
    // sender to be told.
    if (!earlier.empty() && Lower(earlier) != Lower(own))
      out.push_back({earlier, ReceiptMessage(settings_.from, earlier, r, text, true, now),
                     r.submission.receipt.value});
  }
  if (out.empty()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Message& m : out) queue_.push_back(std::move(m));
  }
  wake_.notify_all();
}

// Keeps a sliding hour per address. With a limit of 5 and mails at seconds 1000 to 1004, a sixth
// is refused at 4599 and allowed at 4600, when the first has dropped out. The time is noted before
// sending, so a failed mail counts too, and a refused one does not. Only Run calls this, so sent_
// needs no lock.
bool ReceiptMailer::Allowed(const std::string& to, int64_t now) {
  std::deque<int64_t>& times = sent_[Lower(to)];
  while (!times.empty() && times.front() <= now - 3600) times.pop_front();
  if (static_cast<int>(times.size()) >= settings_.perAddressPerHour) return false;
  times.push_back(now);
  return true;
}

void ReceiptMailer::Run() {
  SmtpSender sender(settings_.server);
  for (;;) {
    Message m;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      m = std::move(queue_.front());
      queue_.pop_front();
    }
    // The address is the entrant's: the robot's own log names the receipt only.
    if (!Allowed(m.to, UtcSecondsNow())) {
      std::fprintf(stderr,
                   "corvane-robot: receipt %lld not mailed: its address had %d receipts within "
                   "the hour\n",
                   static_cast<long long>(m.receipt), settings_.perAddressPerHour);
      continue;
    }
    const SmtpResult result = sender.Send(m.bytes, settings_.from, m.to);
    if (result.outcome != SmtpResult::Outcome::Sent)
      std::fprintf(stderr, "corvane-robot: receipt %lld not mailed: %s\n",
                   static_cast<long long>(m.receipt), result.reply.c_str());
  }
}

}  // namespace corvane::robot
