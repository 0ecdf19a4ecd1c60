/*
 * Answers the robot's HTTP requests: it routes paths to pages, takes in logs and keeps the
 * committee's pages behind a login. Admit gives either a refusal for an upload or nothing, meaning
 * go on; Handle picks the handler by method and path. The handlers leave storing and the journal
 * to desk_, passwords and sessions to committee_, and the wording of results to the page and JSON
 * functions. A stored upload is also handed to sender_, if there is one, once its answer has been
 * built.
 */
#include "app/robot/robot.h"

#include <ctime>
#include <fstream>
#include <iterator>
#include <utility>

#include "app/robot/pages.h"
#include "platform/digest.h"

namespace corvane::robot {

namespace {

UtcSeconds Now() {
  return UtcSeconds{static_cast<int64_t>(std::time(nullptr))};
}

// The content type is left at the response's default, so only the handlers that answer with
// something else set it.
HttpResponse Html(unsigned status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

HttpResponse JsonAnswer(unsigned status, const Json& j) {
  HttpResponse r;
  r.status = status;
  r.contentType = "application/json";
  // Texts are made well-formed UTF-8 on reading; a slip still gives JSON, never an exception.
  r.body = j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  return r;
}

// A refusal in the form the client asked for.
HttpResponse Refused(const HttpRequest& r, unsigned status, std::string_view titleRo,
                     std::string_view titleEn, std::string_view textRo, std::string_view textEn) {
  // A JSON client gets just the English text under "error"; the titles and the Romanian text are
  // for the page.
  if (r.WantsJson()) return JsonAnswer(status, Json{{"error", std::string(textEn)}});
  return Html(status, MessagePage(titleRo, titleEn, textRo, textEn));
}

// Status 303 makes the browser fetch the target with GET, so reloading the page afterwards does
// not post the form again.
HttpResponse SeeOther(const std::string& to) {
  HttpResponse r;
  r.status = 303;
  r.headers.emplace_back("Location", to);
  return r;
}

// Takes digits only, at most 15 of them, so stoll can neither fail nor overflow: the largest value
// is 999999999999999, far below the 64-bit limit. "42" gives 42, while an empty text, "-1" and
// "4a" give nothing.
std::optional<ReceiptNumber> ReceiptOfQuery(const std::string& text) {
  if (text.empty() || text.size() > 15 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return ReceiptNumber{std::stoll(text)};
}

// Shared by Admit and Upload, so a late log is refused in the same words wherever it is noticed.
HttpResponse AfterDeadline(const HttpRequest& r, UtcSeconds deadline) {
  return Refused(r, 403, "Termenul a trecut", "The deadline has passed",
                 "Termenul de trimitere a logurilor a trecut (" + UtcText(deadline) +
                     "): logul nu a fost primit. Scrieți comisiei.",
                 "The deadline for logs has passed (" + UtcText(deadline) +
                     "): the log was not taken. Write to the committee.");
}

}  // namespace

Robot::Robot(const RobotConfig& config, SubmissionDesk& desk, ReceiptSender sender)
    : config_(config),
      desk_(desk),
      sender_(std::move(sender)),
      rate_(config.limits.uploadsPerMinute),
      committee_(config.committeePassword, config.limits.concurrentLogins, config.secureCookie) {}

// Looks at the path and the client, not at the method or the file, so any request for the upload
// path is counted. The deadline comes first: an upload refused for lateness does not use up the
// client's allowance.
std::optional<HttpResponse> Robot::Admit(const HttpRequest& r) {
  if (r.path != "/upload") return std::nullopt;
  // The comparison is strict, so an upload in the very second of the deadline is still in time.
  // Under a policy that accepts late logs the request goes on.
  if (Now() > config_.desk.deadline && config_.desk.late == LatePolicy::Refuse)
    return AfterDeadline(r, config_.desk.deadline);
  // A steady clock measures the minute, so setting the system time does not stretch or shorten it.
  // The request is counted here even if its file later turns out not to be a log.
  if (!rate_.Allow(r.client, UploadRateLimit::Clock::now())) {
    HttpResponse refused =
        Refused(r, 429, "Prea multe trimiteri", "Too many uploads",
                "Prea multe trimiteri de la această adresă într-un minut: încercați din nou peste "
                "un minut.",
                "Too many uploads from this address within a minute: try again in a minute.");
    // Sixty seconds is the length of the window that UploadRateLimit looks back over.
    refused.headers.emplace_back("Retry-After", "60");
    return refused;
  }
  return std::nullopt;
}

// Has a status and no request to ask for the wanted form, so the answer is a page in every case. A
// status other than 408 and 413 is answered as 400, whatever number came in.
HttpResponse Robot::Refusal(unsigned status) const {
  switch (status) {
    case 408:
      return Html(408, MessagePage("Prea încet", "Too slow",
                                   "Cererea a durat prea mult și a fost întreruptă: trimiteți din "
                                   "nou.",
                                   "The request took too long and was cut: send it again."));
    case 413:
      return Html(
          413, MessagePage(
                   "Fișier prea mare", "File too large",
                   "Un log are cel mult " + std::to_string(config_.limits.maxUploadBytes / 1024) +
                       " KiB: acesta nu este primit.",
                   "A log is at most " + std::to_string(config_.limits.maxUploadBytes / 1024) +
                       " KiB: this one is not taken."));
    default:
      return Html(400, MessagePage("Cerere greșită", "Bad request",
                                   "Trimiteți logul prin formularul paginii de încărcare.",
                                   "Send the log through the upload page's form."));
  }
}

// Paths have to match exactly, and the method is part of the match: a GET for the upload path
// falls through to the 404 at the end. HEAD takes the same routes as GET and gets the same
// response object.
HttpResponse Robot::Handle(const HttpRequest& r) {
  const bool get = r.method == "GET" || r.method == "HEAD";
  if (get && r.path == "/")
    return Html(200,
                UploadPage(config_.desk.deadline, Now() > config_.desk.deadline,
                           config_.desk.late == LatePolicy::Accept, config_.limits.maxUploadBytes));
  if (get && r.path == "/style.css") {
    HttpResponse css;
    css.contentType = "text/css; charset=utf-8";
    css.body = StyleSheet();
    return css;
  }
  if (get && r.path == "/received") return Received(r);
  if (r.method == "POST" && r.path == "/upload") return Upload(r);
  if (get && r.path == "/committee") return CommitteePage(r);
  if (r.method == "POST" && r.path == "/committee/login") return Login(r);
  if (r.method == "POST" && r.path == "/committee/logout") return Logout(r);
  // The page and the download share one handler, so both go through the same session check and the
  // same receipt lookup.
  if (get && r.path == "/committee/submission") return OneSubmission(r, false);
  if (get && r.path == "/committee/file") return OneSubmission(r, true);
  return Refused(r, 404, "Pagină inexistentă", "No such page", "Această pagină nu există.",
                 "There is no such page.");
}

// Every outcome but Receipt returns from inside the switch, so the code after it runs for a stored
// log only.
HttpResponse Robot::Upload(const HttpRequest& r) {
  if (!r.hasFile)
    return Refused(r, 400, "Niciun fișier", "No file", "Alegeți fișierul logului și trimiteți-l.",
                   "Choose the log file and send it.");
  // The time is read afresh here, so the deadline may have passed since Admit let the request
  // through; the AfterDeadline case below answers for that.
  const Reception got = desk_.Receive(r.file, Now());
  switch (got.outcome) {
    case Reception::Outcome::AfterDeadline:
      return AfterDeadline(r, config_.desk.deadline);
    case Reception::Outcome::NotALog:
      return Refused(
          r, 400, "Nu este un log", "Not a log",
          "Fișierul nu este un log EDI (REG1TEST): nu are indicativ, bandă sau legături. "
          "Trimiteți fișierul .edi pe care îl scrie programul de log.",
          "The file is no EDI (REG1TEST) log: it has no callsign, band or QSO lines. "
          "Send the .edi file that the logging program writes.");
    case Reception::Outcome::Failed:
      return Refused(r, 507, "Logul nu a putut fi păstrat", "The log could not be stored",
                     "Robotul nu a putut păstra logul (discul este plin?): nu a fost primit. "
                     "Încercați mai târziu sau scrieți comisiei.",
                     "The robot could not store the log (is its disk full?): it was not taken. "
                     "Try again later or write to the committee.");
    case Reception::Outcome::Receipt:
      break;
  }
  HttpResponse answer =
      r.WantsJson() ? JsonAnswer(200, ReceiptJson(got)) : Html(200, ReceiptPage(got));
  // The upload is on disk: a mail can only tell what is kept.
  if (sender_) sender_(got, ReceiptText(got));
  return answer;
}

HttpResponse Robot::Received(const HttpRequest& r) {
  // The list is worked out from the whole journal at each request, so a new upload shows at the
  // next one without any cache to renew.
  const std::vector<Submission> rows = ReceivedLogs(desk_.Journal().All());
  return r.WantsJson() ? JsonAnswer(200, ReceivedJson(rows)) : Html(200, ReceivedPage(rows));
}

// Gives nothing both when no password is set and when the cookie matches no session. A caller that
// has to tell the two apart asks committee_.Open() itself.
std::optional<Session> Robot::SessionOf(const HttpRequest& r) {
  if (!committee_.Open()) return std::nullopt;
  return committee_.Find(r.Cookie(kSessionCookie));
}

// Also serves as the answer to a failed attempt, with the status and the reason given. Each form
// gets a new token, and its cookie replaces the earlier one, so the next try starts with a
// matching pair.
HttpResponse Robot::LoginForm(unsigned status, std::string_view problemRo,
                              std::string_view problemEn) {
  // The login form's token rides in a cookie of its own too: a form posted from elsewhere has
  // neither.
  const std::string token = RandomHex(32);
  HttpResponse page = Html(status, LoginPage(token, problemRo, problemEn));
  page.headers.emplace_back("Set-Cookie", committee_.LoginCookie(token));
  return page;
}

// Three answers: closed when no password is set, the login form without a session, and the list
// with one. The form comes with status 200, since opening this page is the normal way to log in.
HttpResponse Robot::CommitteePage(const HttpRequest& r) {
  if (!committee_.Open())
    return Html(403, MessagePage("Închis", "Closed",
                                 "Paginile comisiei sunt închise: nicio parolă nu este stabilită "
                                 "(corvane-robot passwd).",
                                 "The committee's pages are closed: no password is set "
                                 "(corvane-robot passwd)."));
  const std::optional<Session> s = SessionOf(r);
  if (!s) return LoginForm(200, "", "");
  return Html(200, CommitteeListPage(desk_.Journal().All(), s->csrf));
}

// The form's token is checked ahead of the password, so a form that did not come from LoginForm
// never causes a password check. The session begins only after the password has been found right.
HttpResponse Robot::Login(const HttpRequest& r) {
  if (!committee_.Open()) return CommitteePage(r);
  const std::string cookie = r.Cookie(kLoginCookie), token = r.Form("csrf");
  // The empty cookie is tested on its own: with both cookie and field missing, two empty strings
  // would be compared and could pass as equal.
  if (cookie.empty() || !SameSecret(cookie, token))
    return LoginForm(403, "Formularul a expirat sau nu vine de la robot: încercați din nou.",
                     "The form has expired or does not come from the robot: try again.");
  switch (committee_.Check(r.Form("password"))) {
    case Committee::Login::Busy:
      return LoginForm(503, "Prea multe intrări deodată: încercați din nou.",
                       "Too many logins at once: try again.");
    case Committee::Login::Wrong:
      return LoginForm(401, "Parolă greșită.", "Wrong password.");
    case Committee::Login::Ok:
      break;
  }
  const Session s = committee_.Begin();
  HttpResponse to = SeeOther("/committee");
  to.headers.emplace_back("Set-Cookie", committee_.SessionCookie(s));
  return to;
}

// The form has to carry the session's own token, so that another site's form cannot log a member
// out.
HttpResponse Robot::Logout(const HttpRequest& r) {
  const std::optional<Session> s = SessionOf(r);
  if (!s || !SameSecret(s->csrf, r.Form("csrf")))
    return Refused(r, 403, "Refuzat", "Refused", "Formularul nu vine de la această sesiune.",
                   "The form does not come from this session.");
  // The session is ended on the server as well as in the browser, so a kept copy of the old cookie
  // leads nowhere.
  committee_.End(s->token);
  HttpResponse to = SeeOther("/committee");
  to.headers.emplace_back("Set-Cookie", committee_.EndedSessionCookie());
  return to;
}

HttpResponse Robot::OneSubmission(const HttpRequest& r, bool file) {
  const std::optional<Session> s = SessionOf(r);
  // A visitor who could log in gets 401; when no password is set logging in cannot help, and the
  // status is 403. This comes before the receipt is looked up, so without a session nobody learns
  // which numbers exist.
  if (!s) return LoginForm(committee_.Open() ? 401 : 403, "Intrați mai întâi.", "Log in first.");
  const std::optional<ReceiptNumber> n = ReceiptOfQuery(r.Query("r"));
  // A malformed number and an unknown one both end up empty here and get the same 404.
  const std::optional<Submission> sub = n ? desk_.Journal().Get(*n) : std::nullopt;
  if (!sub)
    return Refused(r, 404, "Nu există", "No such receipt", "Nu există această confirmare.",
                   "There is no such receipt.");
  if (file) {
    // Opened in binary so that the download has the same bytes as the stored file, with no line
    // ends translated.
    std::ifstream in(desk_.StorePath(*sub), std::ios::binary);
    if (!in)
      return Refused(r, 500, "Fișier lipsă", "File missing", "Fișierul păstrat lipsește.",
                     "The stored file is missing.");
    HttpResponse bytes;
    bytes.contentType = "application/octet-stream";
    bytes.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Sent as an attachment, so the browser saves the log instead of showing it. The name is built
    // from the receipt number and not from the log's text, so there is nothing in it to quote:
    // receipt 42 gives receipt-42.edi.
    bytes.headers.emplace_back(
        "Content-Disposition",
        "attachment; filename=\"receipt-" + std::to_string(sub->receipt.value) + ".edi\"");
    return bytes;
  }
  // Goes through the whole journal in its own order, so the history runs from oldest to newest,
  // unlike the committee's list. The submission asked for matches itself and is included.
  std::vector<Submission> history;
  for (const Submission& h : desk_.Journal().All())
    if (h.callsign == sub->callsign && h.band == sub->band) history.push_back(h);
  return Html(200,
              SubmissionPage(*sub, desk_.Journal().FindingsOf(sub->receipt), history, s->csrf));
}

}  // namespace corvane::robot
