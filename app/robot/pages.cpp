/*
 * Builds the robot's web pages by appending HTML to one string, and the matching JSON for clients
 * that want data. Each page function opens with Begin, adds its content and closes with End, so
 * the tags the first leaves open are closed by the second. Plain text becomes HTML through
 * Escaped, Both or OrDash, while Row takes a value that is HTML already. The functions share no
 * state and read no clock: what they show comes from their arguments. ReceivedLogs picks the rows
 * that ReceivedPage and ReceivedJson then render in the order given.
 */
#include "app/robot/pages.h"

#include <map>
#include <utility>

#include "publish/site/html.h"

namespace corvane::robot {

namespace {

using site::Escaped;

// Leaves body and main open, so a page that starts here has to finish with End. The title is
// escaped here and must arrive as plain text, or an ampersand in it would be escaped twice.
void Begin(std::string& out, std::string_view title) {
  out +=
      "<!DOCTYPE html>\n<html lang=\"ro\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  out += Escaped(title);
  out +=
      "</title>\n<link rel=\"stylesheet\" href=\"/style.css\">\n</head>\n<body>\n"
      "<nav><a href=\"/\">Încărcare · Upload</a> <a href=\"/received\">Loguri primite · Logs "
      "received</a> <a href=\"/committee\">Comisia · Committee</a></nav>\n<main>\n";
}

void End(std::string& out) {
  out += "</main>\n</body>\n</html>\n";
}

// A text in both languages, the English one marked as such.
std::string Both(std::string_view ro, std::string_view en) {
  // Both texts are escaped here, so callers pass plain text; tags handed in would show as text.
  // The result is HTML and must not be escaped again.
  return Escaped(ro) + " <span class=\"en\" lang=\"en\">" + Escaped(en) + "</span>";
}

// The labels are escaped by Both, but valueHtml goes in untouched so that it can hold links and
// code tags. A caller with text from a log has to escape it first, with Escaped or OrDash.
std::string Row(std::string_view ro, std::string_view en, const std::string& valueHtml) {
  return "<tr><th>" + Both(ro, en) + "</th><td>" + valueHtml + "</td></tr>\n";
}

// The result is ready for a table cell either way: a dash for empty text, otherwise the escaped
// text. Wrapping it in Escaped again would garble names with an ampersand.
std::string OrDash(const std::string& text) {
  return text.empty() ? std::string("—") : Escaped(text);
}

// Used by the receipt page and both committee pages, so a placing reads the same in each of them.
// There is no default label, which lets a compiler that checks enum switches point out a placing
// added without a text.
std::string PlacingHtml(const Submission& s) {
  switch (s.placing) {
    case Placing::Placed:
      return Both("În dosarul benzii", "In the band folder");
    case Placing::Pending:
      return Both("Primit; va fi pus în dosarul benzii în curând",
                  "Received; it goes into the band folder shortly");
    case Placing::Superseded:
      return Both("Înlocuit de un log trimis mai târziu", "Replaced by a later upload");
    case Placing::Unplaced:
      return Both("Păstrat, dar nu poate fi arbitrat", "Kept, but cannot be adjudicated");
    case Placing::Same:
      return Both("Același log este deja primit", "The same log is in already");
    case Placing::Late:
      return Both("Sosit după termen: comisia decide",
                  "Arrived after the deadline: the committee decides");
  }
  // Reached only with a value outside the cases above; the state cell is then blank.
  return {};
}

// No findings give a sentence instead of an empty table; otherwise there is a heading row and one
// row per finding, in the order given.
std::string FindingsHtml(const std::vector<Finding>& findings) {
  if (findings.empty())
    return "<p class=\"clean\">" + Both("Nicio problemă găsită.", "Nothing found.") + "</p>\n";
  std::string out = "<table class=\"findings\">\n<tr><th>" + Both("Linia", "Line") + "</th><th>" +
                    Both("Fel", "Kind") + "</th><th>" + Both("Constatare", "Finding") +
                    "</th></tr>\n";
  for (const Finding& f : findings) {
    out += "<tr class=\"";
    // The class sets the row's colour: these two words have to match the tr.problem and tr.warning
    // selectors in StyleSheet.
    out += f.severity == Severity::Problem ? "problem" : "warning";
    out += "\"><td>" + (f.line > 0 ? std::to_string(f.line) : std::string("—")) + "</td><td>";
    out += f.severity == Severity::Problem ? Both("problemă", "problem")
                                           : Both("avertisment", "warning");
    out += "</td><td>" + Escaped(f.text);
    // The count is of further findings besides the one shown: with more = 3 the row stands for
    // four findings and ends in "(and 3 more of this kind)". With 0 nothing is added.
    if (f.more > 0)
      out += " " + Both("(și încă " + std::to_string(f.more) + " de același fel)",
                        "(and " + std::to_string(f.more) + " more of this kind)");
    out += "</td></tr>\n";
  }
  return out + "</table>\n";
}

// Carries the same facts as a row of FindingsHtml, in a form for programs: a missing line is null
// instead of a dash. The key "more" is present only when it is above 0, so a reader has to take
// its absence as none.
Json FindingJson(const Finding& f) {
  Json j;
  j["line"] = f.line > 0 ? Json(f.line) : Json(nullptr);
  j["severity"] = f.severity == Severity::Problem ? "problem" : "warning";
  j["kind"] = f.kind;
  j["text"] = f.text;
  if (f.more > 0) j["more"] = f.more;
  return j;
}

// The text is made from a number, so it needs no escaping. The query name r is the one
// Robot::OneSubmission reads, and the two have to change together.
std::string ReceiptLink(ReceiptNumber r) {
  const std::string n = std::to_string(r.value);
  return "<a href=\"/committee/submission?r=" + n + "\">" + n + "</a>";
}

// The hidden csrf field carries the session's token back, and Robot::Logout refuses a form whose
// token differs. It is a POST form because Robot::Handle routes the logout path for that method
// alone.
std::string LogoutForm(const std::string& csrf) {
  return "<form method=\"post\" action=\"/committee/logout\"><input type=\"hidden\" "
         "name=\"csrf\" value=\"" +
         Escaped(csrf) + "\"><button>" + Both("Ieșire", "Log out") + "</button></form>\n";
}

}  // namespace

// The view points at a string literal, which lives as long as the program, so callers may keep it.
// The class names en, problem, warning, clean and notice are written by the page functions of this
// file; renaming one here means renaming it there.
std::string_view StyleSheet() {
  return "body{font-family:sans-serif;margin:0 auto;max-width:60rem;padding:0 1rem;}"
         "nav a{margin-right:1rem}.en{color:#555}table{border-collapse:collapse;margin:1rem 0}"
         "th,td{border:1px solid #ccc;padding:.25rem .5rem;text-align:left;vertical-align:top}"
         "tr.problem td{background:#fde8e8}tr.warning td{background:#fff6dc}"
         ".clean{color:#206020}.notice{border-left:4px solid #c60;padding-left:.5rem}"
         "code{word-break:break-all}\n";
}

// The two flags give three pages. Before the deadline there is the form alone; after it with late
// logs accepted, a notice and the form; after it with late logs refused, the notice and no form.
std::string UploadPage(UtcSeconds deadline, bool afterDeadline, bool acceptsLate,
                       uint64_t maxBytes) {
  std::string out;
  Begin(out, "Trimiterea logului · Log upload");
  // The limit is divided as a whole number, so it is shown rounded down: 65536 bytes read as 64
  // KiB, and 2000 bytes as 1 KiB.
  out += "<h1>" + Both("Trimiteți logul", "Send your log") + "</h1>\n<p>" +
         Both("Logul EDI (REG1TEST) al unei benzi, cel mult " + std::to_string(maxBytes / 1024) +
                  " KiB. Termen: " + UtcText(deadline) +
                  ". Ultimul log trimis pentru o stație și o "
                  "bandă este cel care contează.",
              "The EDI (REG1TEST) log of one band, at most " + std::to_string(maxBytes / 1024) +
                  " KiB. Deadline: " + UtcText(deadline) +
                  ". The last log sent for a station and band is the one that counts.") +
         "</p>\n";
  if (afterDeadline && !acceptsLate) {
    out += "<p class=\"notice\">" +
           Both("Termenul a trecut: nu se mai primesc loguri.",
                "The deadline has passed: no more logs are taken.") +
           "</p>\n";
  } else {
    if (afterDeadline)
      out += "<p class=\"notice\">" +
             Both("Termenul a trecut: logul este păstrat pentru comisie, care decide.",
                  "The deadline has passed: the log is kept for the committee, which decides.") +
             "</p>\n";
    // The multipart encoding is needed for the file's content to be sent at all: with a form's
    // default encoding a browser sends just the file's name.
    out +=
        "<form method=\"post\" action=\"/upload\" enctype=\"multipart/form-data\">\n"
        "<p><label>" +
        Both("Fișierul logului", "The log file") +
        " <input type=\"file\" name=\"log\" required></label></p>\n<p><button type=\"submit\">" +
        Both("Trimite", "Send") + "</button></p>\n</form>\n";
  }
  End(out);
  return out;
}

// Shows one reception: the submission's facts, then the log it replaced if there was one, then the
// findings. The ids on the receipt number, callsign and digest let those values be found without
// counting table rows.
std::string ReceiptPage(const Reception& r) {
  const Submission& s = r.submission;
  std::string out;
  Begin(out, "Confirmare · Receipt " + std::to_string(s.receipt.value));
  out += "<h1>" + Both("Confirmare de primire", "Receipt") + " <span id=\"receipt\">" +
         std::to_string(s.receipt.value) + "</span></h1>\n<table class=\"receipt\">\n";
  out += Row("Primit la", "Received", Escaped(UtcText(s.received)));
  out += Row("Indicativ", "Callsign", "<span id=\"callsign\">" + OrDash(s.callsign) + "</span>");
  // The unit belongs to a known band only, so OrDash is not enough here: "144" becomes "144 MHz",
  // and an empty band is a bare dash.
  out += Row("Banda", "Band", s.band.empty() ? "—" : Escaped(s.band) + " MHz");
  out += Row("Secțiunea", "Section", OrDash(s.section));
  out += Row("Categoria", "Category", OrDash(s.category));
  out += Row("Locator", "Locator", OrDash(s.locator));
  out += Row("Legături (QSO)", "QSO lines", std::to_string(s.qsoLines));
  out += Row("Mărime", "Size", std::to_string(s.size) + " B");
  out += Row("SHA-256", "SHA-256", "<code id=\"sha256\">" + Escaped(s.sha256) + "</code>");
  // The note follows the state on a line of its own. It is escaped here because Row does not do
  // it, and an empty note adds no line break.
  out += Row("Stare", "State", PlacingHtml(s) + (s.note.empty() ? "" : "<br>" + Escaped(s.note)));
  // The replaced submission is optional and is read only after this test. Without one the row is
  // left out, where ReceiptJson writes null.
  if (r.replaced)
    out += Row("Înlocuiește", "Replaces",
               Both("logul primit la " + UtcText(r.replaced->received) + " (confirmarea " +
                        std::to_string(r.replaced->receipt.value) + ")",
                    "the log received " + UtcText(r.replaced->received) + " (receipt " +
                        std::to_string(r.replaced->receipt.value) + ")"));
  out += "</table>\n<h2>" + Both("Ce găsește verificarea", "What the check finds") + "</h2>\n";
  out += FindingsHtml(r.findings);
  out += "<p>" +
         Both(
             "Păstrați numărul confirmării. Un log corectat se poate trimite din nou "
             "până la termen.",
             "Keep the receipt number. A mended log can be sent again until the "
             "deadline.") +
         "</p>\n";
  End(out);
  return out;
}

// The values go in unescaped, since the JSON writer does its own quoting and HTML escapes would
// change them. Keys come out in the order they are set here, because Json is the ordered kind. An
// unknown band and a missing replaced receipt are null, while an empty callsign, section, category
// or locator stays an empty string.
Json ReceiptJson(const Reception& r) {
  const Submission& s = r.submission;
  Json j;
  j["receipt"] = s.receipt.value;
  j["received"] = UtcText(s.received);
  j["sha256"] = s.sha256;
  j["size"] = s.size;
  j["callsign"] = s.callsign;
  j["band"] = s.band.empty() ? Json(nullptr) : Json(s.band);
  j["section"] = s.section;
  j["category"] = s.category;
  j["locator"] = s.locator;
  j["qso_lines"] = s.qsoLines;
  j["placing"] = PlacingName(s.placing);
  j["note"] = s.note;
  j["replaces"] = r.replaced ? Json(r.replaced->receipt.value) : Json(nullptr);
  // Setting the array first makes a log without findings give [] instead of leaving the key out.
  j["findings"] = Json::array();
  for (const Finding& f : r.findings) j["findings"].push_back(FindingJson(f));
  return j;
}

// Expects the submissions oldest first. The map is keyed by callsign and then band, so the rows
// come out sorted that way, with bands compared as text: "1296" stands before "144".
std::vector<Submission> ReceivedLogs(const std::vector<Submission>& all) {
  std::map<std::pair<std::string, std::string>, Submission> last;
  for (const Submission& s : all) {
    // Without a callsign or a band there is no key to file the log under. Late logs are passed
    // over because they would otherwise push out the one sent in time: with receipt 5 on time and
    // receipt 9 late for the same station and band, the row stays that of receipt 5.
    if (s.callsign.empty() || s.band.empty() || s.placing == Placing::Late) continue;
    last[{s.callsign, s.band}] = s;  // the journal gives them in order: the last one stays
  }
  std::vector<Submission> rows;
  for (auto& [station, s] : last) rows.push_back(std::move(s));
  return rows;
}

// Meant for the rows of ReceivedLogs, which have both a callsign and a band, so only the section
// may need a dash.
std::string ReceivedPage(const std::vector<Submission>& received) {
  std::string out;
  Begin(out, "Loguri primite · Logs received");
  out += "<h1>" + Both("Loguri primite", "Logs received") + "</h1>\n<table>\n<tr><th>" +
         Both("Indicativ", "Callsign") + "</th><th>" + Both("Banda", "Band") + "</th><th>" +
         Both("Secțiunea", "Section") + "</th><th>QSO</th><th>" +
         Both("Ultima trimitere", "Last upload") + "</th></tr>\n";
  for (const Submission& s : received)
    out += "<tr><td>" + Escaped(s.callsign) + "</td><td>" + Escaped(s.band) + "</td><td>" +
           OrDash(s.section) + "</td><td>" + std::to_string(s.qsoLines) + "</td><td>" +
           Escaped(UtcText(s.received)) + "</td></tr>\n";
  out += "</table>\n";
  End(out);
  return out;
}

// Starts as an array so that no rows give [] and not null. It holds just what the public list
// shows; receipt numbers, digests and findings are not in it.
Json ReceivedJson(const std::vector<Submission>& received) {
  Json list = Json::array();
  for (const Submission& s : received) {
    Json j;
    j["callsign"] = s.callsign;
    j["band"] = s.band;
    j["section"] = s.section;
    j["qso_lines"] = s.qsoLines;
    j["received"] = UtcText(s.received);
    list.push_back(std::move(j));
  }
  return list;
}

// All four arguments are plain text and get escaped on the way, so a caller can put a value into a
// message without preparing it.
std::string MessagePage(std::string_view titleRo, std::string_view titleEn, std::string_view textRo,
                        std::string_view textEn) {
  std::string out;
  Begin(out, std::string(titleRo) + " · " + std::string(titleEn));
  out += "<h1>" + Both(titleRo, titleEn) + "</h1>\n<p>" + Both(textRo, textEn) + "</p>\n";
  End(out);
  return out;
}

// The token goes into a hidden field, and Robot::LoginForm puts the same one into a cookie for
// Robot::Login to compare. The Romanian text decides whether a notice appears: when it is empty,
// problemEn is ignored.
std::string LoginPage(const std::string& csrf, std::string_view problemRo,
                      std::string_view problemEn) {
  std::string out;
  Begin(out, "Comisia · Committee");
  out += "<h1>" + Both("Comisia", "Committee") + "</h1>\n";
  if (!problemRo.empty()) out += "<p class=\"notice\">" + Both(problemRo, problemEn) + "</p>\n";
  out +=
      "<form method=\"post\" action=\"/committee/login\">\n<input type=\"hidden\" "
      "name=\"csrf\" value=\"" +
      Escaped(csrf) + "\">\n<p><label>" + Both("Parola", "Password") +
      " <input type=\"password\" name=\"password\" required autocomplete=\"current-password\">"
      "</label></p>\n<p><button type=\"submit\">" +
      Both("Intrare", "Log in") + "</button></p>\n</form>\n";
  End(out);
  return out;
}

// Unlike the public list this one is not filtered: replaced and late logs appear too, as do those
// without a callsign or band. The token is the session's, used by the logout form.
std::string CommitteeListPage(const std::vector<Submission>& all, const std::string& csrf) {
  std::string out;
  Begin(out, "Comisia: loguri trimise · Committee: submissions");
  out += LogoutForm(csrf);
  out += "<h1>" + Both("Toate trimiterile", "Every submission") + "</h1>\n<table>\n<tr><th>" +
         Both("Confirmare", "Receipt") + "</th><th>" + Both("Primit", "Received") + "</th><th>" +
         Both("Indicativ", "Callsign") + "</th><th>" + Both("Banda", "Band") + "</th><th>" +
         Both("Stare", "State") + "</th><th>" + Both("Probleme", "Problems") + "</th><th>" +
         Both("Avertismente", "Warnings") + "</th></tr>\n";
  // The journal runs from oldest to newest, so walking it backwards puts the latest upload on top.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const Submission& s = *it;
    out += "<tr><td>" + ReceiptLink(s.receipt) + "</td><td>" + Escaped(UtcText(s.received)) +
           "</td><td>" + OrDash(s.callsign) + "</td><td>" + OrDash(s.band) + "</td><td>" +
           PlacingHtml(s) + "</td><td>" + std::to_string(s.problems) + "</td><td>" +
           std::to_string(s.warnings) + "</td></tr>\n";
  }
  out += "</table>\n";
  End(out);
  return out;
}

// The history is chosen by the caller and shown in the order given. Robot::OneSubmission selects
// it by callsign and band, so the submission itself is among its rows.
std::string SubmissionPage(const Submission& s, const std::vector<Finding>& findings,
                           const std::vector<Submission>& history, const std::string& csrf) {
  std::string out;
  const std::string n = std::to_string(s.receipt.value);
  Begin(out, "Comisia: confirmarea · Committee: receipt " + n);
  out += LogoutForm(csrf);
  out += "<h1>" + Both("Confirmarea", "Receipt") + " " + n + "</h1>\n<table>\n";
  out += Row("Primit la", "Received", Escaped(UtcText(s.received)));
  out += Row("Indicativ", "Callsign", OrDash(s.callsign));
  out += Row("Banda", "Band", OrDash(s.band));
  out += Row("Secțiunea", "Section", OrDash(s.section));
  out += Row("Categoria", "Category", OrDash(s.category));
  out += Row("Legături (QSO)", "QSO lines", std::to_string(s.qsoLines));
  out += Row("SHA-256", "SHA-256", "<code>" + Escaped(s.sha256) + "</code>");
  out += Row("Stare", "State", PlacingHtml(s) + (s.note.empty() ? "" : "<br>" + Escaped(s.note)));
  // The link to the original is there in every case and goes by receipt number; the band folder's
  // file name comes before it only when the submission has one.
  out += Row("Fișierul", "File",
             (s.bandFile.empty() ? std::string() : "<code>" + Escaped(s.bandFile) + "</code> ") +
                 "<a href=\"/committee/file?r=" + n + "\">" +
                 Both("descarcă originalul", "download the original") + "</a>");
  out += "</table>\n<h2>" + Both("Constatări", "Findings") + "</h2>\n" + FindingsHtml(findings);
  out +=
      "<h2>" + Both("Istoric (stația și banda)", "History (station and band)") + "</h2>\n<table>\n";
  // Sixteen characters of the digest are enough to tell two uploads apart by eye, and the link
  // leads to the whole of it. A digest shorter than that is shown as it is, since substr stops at
  // the end.
  for (const Submission& h : history)
    out += "<tr><td>" + ReceiptLink(h.receipt) + "</td><td>" + Escaped(UtcText(h.received)) +
           "</td><td>" + PlacingHtml(h) + "</td><td><code>" + Escaped(h.sha256.substr(0, 16)) +
           "</code></td></tr>\n";
  out += "</table>\n";
  End(out);
  return out;
}

}  // namespace corvane::robot
