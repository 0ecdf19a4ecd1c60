// The message that brings an entrant its report: a MIME message (RFC 5322, 2045-2047) with a short
// text in the entrant's language and its report attached, written byte for byte as it is sent.
// Every value from outside (callsign, address, file name) is checked or encoded for the headers:
// none can add a header or a line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "publish/report_language.h"

namespace corvane {

// Every word of the message in one language.
struct MailTexts {
  const char* senderName;  // the From header's name beside the committee's address
  const char* subject;     // followed by the callsign
  const char* greeting;
  const char* attached;      // followed by the callsign and a colon
  const char* attachedRest;  // what the report tells
  const char* questions;
  const char* signature;
};
const MailTexts& MailTextsOf(ReportLanguage language);

struct MailAttachment {
  std::string name;   // letters, digits, "-", "_" and "." only (the report's own file name)
  std::string bytes;  // a PDF
};

struct EntrantMail {
  std::string from, to;  // bare addresses of valid shape
  std::string call;      // as the log gives it
  ReportLanguage language = ReportLanguage::English;
  std::string messageId;  // the part inside "<>": letters, digits and . - _ @ only
  int64_t date = 0;       // seconds since 1970, UTC
  std::vector<MailAttachment> attachments;
};

// The whole message, CR LF line ends, no line over 78 bytes. Throws std::invalid_argument when an
// address, the message id or an attachment's name is not of its shape.
std::string ComposeEntrantMail(const EntrantMail& mail);

// A header's free text (a name, a subject) as RFC 2047 "B" encoded words of UTF-8 when it holds
// anything but printable ASCII, each at most 75 bytes, several folded onto lines of their own
// (CR LF blank); control bytes (CR, LF among them) become blanks first, and bytes that are not
// UTF-8 become "?".
std::string HeaderText(std::string_view text);
// Base64 of the bytes in lines of 76 characters, each ended by CR LF.
std::string Base64Lines(std::string_view bytes);
// "Sat, 07 May 2016 14:00:00 +0000".
std::string MailDate(int64_t secondsSince1970);
// 16 hex digits of the text's 64-bit FNV-1a hash: names that stay the same from run to run.
std::string HexHash(std::string_view text);
// The time a run id names ("20261215T194931Z-3f9a2c1b"), nullopt when it names none.
std::optional<int64_t> RunIdTime(std::string_view runId);

}  // namespace corvane
