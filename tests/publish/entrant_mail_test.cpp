/*
 * Checks the mail to entrants from the header text up to the plan of who gets which report. The
 * small decoders at the top undo Base64, folds and encoded words, so that messages are judged by
 * what a reader would see. The message tests start from one sample mail and change a field at a
 * time. The journal and plan tests work on real files, since what they check depends on what an
 * earlier run left on disk.
 */
#include "publish/entrant_mail.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "publish/mail_outbox.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace corvane {
namespace {

// Collects six bits per character and gives out a byte as soon as eight are there. For TWE= the
// first two characters hold 12 bits, which give M and leave 4; the third makes 10, which give a
// and leave 2. The padding is skipped and the spare bits are dropped.
std::string Unbase64(std::string_view text) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const size_t v = kAlphabet.find(c);
    if (v == std::string::npos) continue;  // line ends, padding
    bits = bits << 6 | static_cast<uint32_t>(v);
    if ((count += 6) >= 8) out += static_cast<char>(bits >> (count -= 8) & 0xFF);
  }
  return out;
}

// A header's text read back as a mail program does: folds taken out, encoded words decoded, the
// blanks between two of them dropped.
std::string DecodeHeader(const std::string& header) {
  std::string out;
  bool lastEncoded = false;
  size_t from = 0;
  while (from <= header.size()) {
    size_t end = header.find("\r\n ", from);
    // A fold is CR, LF and a blank, three characters, hence the step of 3 below. At the last word
    // that step goes past the end and stops the loop.
    if (end == std::string::npos) end = header.size();
    const std::string word = header.substr(from, end - from);
    const bool encoded = word.rfind("=?UTF-8?B?", 0) == 0;
    if (!out.empty() && !(encoded && lastEncoded)) out += ' ';
    // The opening mark =?UTF-8?B? is 10 characters and the closing ?= another 2, so 12 come off
    // the length.
    out += encoded ? Unbase64(word.substr(10, word.size() - 12)) : word;
    lastEncoded = encoded;
    from = end + 3;
  }
  return out;
}

// A final CR LF adds no empty line at the end, and text after the last CR LF still counts as a
// line.
std::vector<std::string> CrlfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    const size_t end = text.find("\r\n", from);
    lines.push_back(text.substr(from, end - from));
    if (end == std::string::npos) break;
    from = end + 2;
  }
  return lines;
}

TEST(MailHeaders, FreeTextIsFoldedOrEncodedAndCanAddNoHeader) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"Adjudication report for YO5TP", "Adjudication report for YO5TP"},
      {"Raportul stației YO5TP – ediția 2016", "Raportul stației YO5TP – ediția 2016"},
      {"YO5TP\r\nBcc: all@example.ro", "YO5TP  Bcc: all@example.ro"},
      {"bad \xC8 byte \xFF", "bad ? byte ?"},
      {"=?UTF-8?B?QQ==?=", "=?UTF-8?B?QQ==?="},  // looks encoded: encoded itself
      {std::string(120, 'A'), std::string(120, 'A')},
      {"ăâîșț ĂÂÎȘȚ ăâîșț ĂÂÎȘȚ ăâîșț ĂÂÎȘȚ ăâîșț ĂÂÎȘȚ ăâîșț", ""},
  };
  for (const auto& c : cases) {
    const std::string header = HeaderText(c.text);
    EXPECT_EQ(DecodeHeader(header), c.shown.empty() ? c.text : c.shown) << c.text;
    // Every line break is a fold; no line of "Subject: " and the words is over 78 bytes.
    const std::vector<std::string> lines = CrlfLines("Subject: " + header);
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << c.text;
      EXPECT_LE(line.size(), 78u) << c.text;
    }
    // A continuation line starts with a blank. Without it, a mail program would take the line for
    // a new header.
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].front(), ' ') << c.text;
  }
}

TEST(MailBody, Base64InLinesOf76) {
  EXPECT_EQ(Base64Lines("Man"), "TWFu\r\n");
  EXPECT_EQ(Base64Lines("Ma"), "TWE=\r\n");
  EXPECT_EQ(Base64Lines(""), "");
  std::string bytes;
  // 7 and 256 have no common factor, so the 1000 bytes run through all 256 values. They make 1336
  // characters: 17 full lines of 76 and a last one of 44, which is why the loop leaves out the
  // last line.
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7 % 256);
  const std::string text = Base64Lines(bytes);
  const std::vector<std::string> lines = CrlfLines(text);
  for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 76u);
  EXPECT_EQ(Unbase64(text), bytes);
}

// The attachment has a bare LF, a CR LF, lines of a single dot and a NUL, the things that a
// transfer as plain text would damage. Its length is given because a literal alone would end at
// the NUL.
EntrantMail SampleMail() {
  return {"comisie@example.ro",
          "yo5tp@yahoo.com",
          "YO5TP",
          ReportLanguage::Romanian,
          "corvane.run.YO5TP.12345678@example.ro",
          1462629600,
          {{"YO5TP_144MHz.pdf", std::string("%PDF-1.3\n.\r\n.\n\x00\xFF", 15)}}};
}

TEST(EntrantMessage, MimeWithCrLfLinesAndTheReportIntact) {
  const std::string eml = ComposeEntrantMail(SampleMail());
  ASSERT_GE(eml.size(), 2u);
  EXPECT_EQ(eml.substr(eml.size() - 2), "\r\n");
  // Looks at the whole message, attachment included. The bare LF in the sample's report would fail
  // here if the bytes were written as they are.
  for (size_t i = 0; i < eml.size(); ++i) {
    if (eml[i] == '\n') {
      EXPECT_TRUE(i > 0 && eml[i - 1] == '\r') << i;
    }
    if (eml[i] == '\r') {
      EXPECT_TRUE(i + 1 < eml.size() && eml[i + 1] == '\n') << i;
    }
  }
  for (const std::string& line : CrlfLines(eml)) EXPECT_LE(line.size(), 78u) << line;
  EXPECT_EQ(eml.rfind("Date: Sat, 07 May 2016 14:00:00 +0000\r\n", 0), 0u);
  EXPECT_NE(eml.find("\r\nTo: <yo5tp@yahoo.com>\r\n"), std::string::npos);
  EXPECT_NE(eml.find("\r\nContent-Language: ro\r\n"), std::string::npos);
  // The body is quoted-printable: the letter ă is the bytes C4 83 in UTF-8, written =C4=83.
  EXPECT_NE(eml.find("Bun=C4=83 ziua,"), std::string::npos);
  const size_t at = eml.find("filename=\"YO5TP_144MHz.pdf\"");
  ASSERT_NE(at, std::string::npos);
  // The part's content starts after the blank line that ends its headers and runs to the next
  // boundary. Two hyphens are a sure end, as the Base64 alphabet has no hyphen.
  const size_t body = eml.find("\r\n\r\n", at) + 4;
  EXPECT_EQ(Unbase64(eml.substr(body, eml.find("--", body) - body)),
            SampleMail().attachments[0].bytes);
}

TEST(EntrantMessage, AValueOfTheWrongShapeIsRefusedNotWritten) {
  // Each case changes a fresh sample, so the exception can only come from the one field it
  // touches.
  const auto refused = [](auto change) {
    EntrantMail m = SampleMail();
    change(m);
    EXPECT_THROW(ComposeEntrantMail(m), std::invalid_argument);
  };
  refused([](EntrantMail& m) { m.to = "yo5tp@yahoo.com\r\nBcc: all@example.ro"; });
  refused([](EntrantMail& m) { m.to = "yo5tp@yahoo.com>, <all@example.ro"; });
  refused([](EntrantMail& m) { m.from = ""; });
  refused([](EntrantMail& m) { m.messageId = "a@b\r\nBcc: all@example.ro"; });
  refused([](EntrantMail& m) { m.attachments[0].name = "x\".pdf"; });
  // A callsign is the log's own: shown, never a line of its own.
  EntrantMail m = SampleMail();
  m.call = "YO5TP\r\nBcc: all@example.ro";
  const std::string eml = ComposeEntrantMail(m);
  EXPECT_EQ(eml.find("\r\nBcc:"), std::string::npos);
  // In the body the CR and the LF each become a question mark, so the callsign stays on one line.
  EXPECT_NE(eml.find("YO5TP??Bcc:"), std::string::npos);
}

TEST(EntrantMessage, LanguageOfTheCallsignUnlessChosen) {
  const struct {
    ReportLanguageChoice choice;
    const char* call;
    ReportLanguage want;
  } cases[] = {
      {ReportLanguageChoice::Auto, "YO5TP", ReportLanguage::Romanian},
      {ReportLanguageChoice::Auto, "yr1a/p", ReportLanguage::Romanian},
      {ReportLanguageChoice::Auto, "YQ6XK", ReportLanguage::Romanian},
      {ReportLanguageChoice::Auto, "LZ1ZKD", ReportLanguage::English},
      {ReportLanguageChoice::Auto, "YU1ZEV", ReportLanguage::English},
      {ReportLanguageChoice::English, "YO5TP", ReportLanguage::English},
      {ReportLanguageChoice::Romanian, "LZ1ZKD", ReportLanguage::Romanian},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageFor(c.choice, c.call), c.want) << c.call;
  EXPECT_FALSE(ParseReportLanguage("RO"));
}

TEST(EntrantMessage, DateFromTheRunIdWhenItNamesATime) {
  EXPECT_EQ(MailDate(0), "Thu, 01 Jan 1970 00:00:00 +0000");
  EXPECT_EQ(MailDate(*RunIdTime("20160507T140000Z-3f9a2c1b")), "Sat, 07 May 2016 14:00:00 +0000");
  EXPECT_EQ(MailDate(*RunIdTime("20241231T235959Z")), "Tue, 31 Dec 2024 23:59:59 +0000");
  EXPECT_FALSE(RunIdTime("fixed"));
  // Month 13, and below it hour 25: digits in the right places are not enough, the time has to
  // exist.
  EXPECT_FALSE(RunIdTime("20161307T140000Z"));
  EXPECT_FALSE(RunIdTime("20160507T250000Z"));
}

TEST(MailJournal, ACutRunLeavesTheMessageInFlightUnknown) {
  testing::TempFolder outbox;
  {
    // The block ends the first journal's life before the cut line is appended, and the second
    // journal then has to rebuild every state from the file alone.
    MailJournal j(outbox.Path());
    EXPECT_EQ(j.StateOf("A.eml"), MailState::New);
    j.Record("composed", "A.eml", "a@example.ro", "run-1");
    j.Record("composed", "B.eml", "b@example.ro", "run-1");
    j.Record("composed", "C.eml", "c@example.ro", "run-1");
    j.Record("sending", "A.eml", "a@example.ro", "");
    j.Record("sent", "A.eml", "a@example.ro", "250 Ok\tqueued");
    j.Record("sending", "B.eml", "b@example.ro", "");
    j.Record("refused", "C.eml", "c@example.ro", "550 unknown\r\nuser");
  }
  // Killed while writing B's answer: half a line.
  AppendToFile(outbox.File(kMailJournalFile), "2026-12-18T08:00:00Z\tsent\tB.e");
  MailJournal j(outbox.Path());
  EXPECT_EQ(j.ReportsRun(), "run-1");
  EXPECT_EQ(j.StateOf("A.eml"), MailState::Sent);
  // B has a sending line and no complete answer after it, so nobody can tell whether it went out.
  // The half line must not be read as sent.
  EXPECT_EQ(j.StateOf("B.eml"), MailState::Unknown);
  EXPECT_EQ(j.StateOf("C.eml"), MailState::Refused);
  j.Record("failed", "C.eml", "c@example.ro", "no connection");
  const std::vector<std::string> lines =
      testing::SplitLines(testing::ReadBytes(outbox.File(kMailJournalFile)));
  // Seven records from the first journal, the cut line and the new failure make nine. Index 6 is
  // therefore C's refusal and index 8 the failure.
  ASSERT_EQ(lines.size(), 9u);  // the cut line, then the next on a line of its own
  EXPECT_NE(lines[6].find("550 unknown  user"), std::string::npos);
  // The time stamp at the front takes 20 characters and differs on each run, so the comparison
  // starts after it.
  EXPECT_EQ(lines[8].substr(20), "\tfailed\tC.eml\tc@example.ro\tno connection");
  EXPECT_EQ(MailJournal(outbox.Path()).StateOf("C.eml"), MailState::Failed);
}

TEST(MailPlan, OneMessagePerStationAndAddressWithItsBandReports) {
  testing::TempFolder stations;
  StationManifest m;
  m.runId = "run-1";
  // Two reports in this band share the name YO5TP-P apart from the _2, while 432 has just one.
  // This is what makes the station's 144 report ambiguous and its 432 report usable.
  m.bands["144"] = {"run-1", {"YO3ZKA.pdf", "YO5TP-P.pdf", "YO5TP-P_2.pdf", "LZ1ZKD.pdf"}};
  m.bands["432"] = {"run-1", {"YO3ZKA.pdf", "YO5TP-P.pdf"}};
  m.bands["1296"] = {"", {"YO3ZKA.pdf"}};  // a run killed while writing it
  for (const char* f : {"144/YO3ZKA.pdf", "144/YO5TP-P.pdf", "144/YO5TP-P_2.pdf", "144/LZ1ZKD.pdf",
                        "432/YO3ZKA.pdf", "432/YO5TP-P.pdf", "1296/YO3ZKA.pdf"}) {
    ASSERT_TRUE(MakeFolders(stations.File(std::string(f).substr(0, std::string(f).find('/')))));
    testing::WriteBytes(stations.File(f), "%PDF");
  }
  const std::vector<LogAddress> logs = {
      {"YO3ZKA", "yo3zka@example.ro", "144", "a.edi"},
      {"YO3ZKA", "YO3ZKA@Example.RO", "432", "b.edi"},  // the same, written otherwise
      {"YO3ZKA", "second@example.ro", "1296", "c.edi"},
      {"YO5TP/P", "yo5tp@example.ro", "144", "d.edi"},
      {"LZ1ZKD", "", "144", "e.edi"},
      {"OE3ZAB", "oe3zab@example.at", "144", "f.edi"},
  };
  const MailPlan plan = PlanEntrantMail(logs, m, stations.Path());
  ASSERT_EQ(plan.mails.size(), 3u);
  EXPECT_EQ(plan.mails[0].address, "yo3zka@example.ro");
  EXPECT_EQ(plan.mails[1].address, "second@example.ro");
  // Both addresses get the same two reports, because reports go by station and not by the band of
  // the log that gave the address. The second address comes from a 1296 log, and that band has an
  // empty run id, so its report is left out of both mails.
  for (const PlannedMail& mail : {plan.mails[0], plan.mails[1]}) {
    ASSERT_EQ(mail.reports.size(), 2u);
    EXPECT_EQ(mail.reports[0].path, "144/YO3ZKA.pdf");
    EXPECT_EQ(mail.reports[1].attachmentName, "YO3ZKA_432MHz.pdf");
  }
  // Two mails to one station start with the same callsign, so the rest of the file name has to
  // tell them apart, or one would overwrite the other.
  EXPECT_NE(plan.mails[0].file, plan.mails[1].file);
  EXPECT_EQ(plan.mails[0].file.rfind("YO3ZKA.", 0), 0u);
  // YO5TP/P's 144 MHz report cannot be told from another station's of the same file name.
  ASSERT_EQ(plan.mails[2].reports.size(), 1u);
  EXPECT_EQ(plan.mails[2].reports[0].path, "432/YO5TP-P.pdf");
  // Stations that get no mail are still listed: LZ1ZKD has a report but no address, OE3ZAB an
  // address but no report.
  EXPECT_EQ(plan.noAddress, std::vector<std::string>{"LZ1ZKD"});
  EXPECT_EQ(plan.noReport, std::vector<std::string>{"OE3ZAB"});
}

}  // namespace
}  // namespace corvane
