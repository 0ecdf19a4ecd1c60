/*
 * Composes the mail that brings an entrant the adjudication reports: headers, a short text in one
 * of two languages and the PDF attachments, all as one string with CR LF line ends.
 * ComposeEntrantMail drives the rest. Free text goes through HeaderText, which makes it ASCII,
 * then Words and Header, which fold it; the body goes through QuotedPrintable and the attachments
 * through Base64Lines. Addresses, message id and attachment names are written without escapes, so
 * they are checked first and a bad one throws std::invalid_argument. The same input gives the same
 * bytes, as date and id come from the caller.
 */
#include "publish/entrant_mail.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "intake/entrant_address.h"
#include "rules/text.h"

namespace corvane {

namespace {

// Filled by position: both language tables must keep the same order of texts.
constexpr MailTexts kRomanian = {
    "Comisia de arbitraj",
    "Raportul de arbitraj pentru",
    "Bună ziua,",
    "Vă trimitem atașat raportul de arbitraj al stației",
    "QSO-urile confirmate, cele neconfirmate și motivul fiecăruia, cu linia din jurnalul "
    "celeilalte stații.",
    "Dacă ceva vi se pare greșit, răspundeți la acest mesaj.",
    "Comisia de arbitraj a concursului",
};
constexpr MailTexts kEnglish = {
    "Contest committee",
    "Adjudication report for",
    "Hello,",
    "Attached is the adjudication report of",
    "the QSOs that counted, those that did not and why, with the other station's log line for "
    "each.",
    "If something in it seems wrong, reply to this message.",
    "The contest committee",
};

constexpr size_t kLineMax = 78;
// Upper case, as quoted-printable asks for its hex digits.
constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The length of the valid UTF-8 character that starts at `at`, 0 when none does there.
size_t Utf8Length(std::string_view s, size_t at) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[at + i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  // C0 and C1 are left out because they could only start overlong forms; 80 to BF are continuation
  // bytes and start nothing.
  size_t n = c >= 0xC2 && c <= 0xDF   ? 2
             : c >= 0xE0 && c <= 0xEF ? 3
             : c >= 0xF0 && c <= 0xF4 ? 4
                                      : 0;
  // Must come before the continuation bytes are read, or a character cut off at the end would be
  // read past the text.
  if (n == 0 || at + n > s.size()) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((b(i) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and code points past U+10FFFF.
  if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) >= 0xA0) || (c == 0xF0 && b(1) < 0x90) ||
      (c == 0xF4 && b(1) >= 0x90))
    return 0;
  return n;
}

std::string Base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes make 24 bits, written as four groups of six. A missing byte counts as zero here
    // and shows as "=" below: "M" gives "TQ==", "Ma" gives "TWE=".
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kBase64[v & 63] : '=';
  }
  return out;
}

// Words joined by blanks into one header, a line break (CR LF blank) before a word that would
// take the line past its limit.
std::string Header(std::string_view name, const std::vector<std::string>& words) {
  std::string out(name);
  out += ':';
  size_t line = out.size();
  for (const std::string& w : words) {
    // The second test keeps the first word on the line of the header's name, however long that
    // word is.
    if (line + 1 + w.size() > kLineMax && line > name.size() + 1) {
      out += "\r\n";
      line = 0;
    }
    out += ' ';
    out += w;
    line += 1 + w.size();
  }
  return out + "\r\n";
}

// Undoes the folding of HeaderText, so that Header can fill its lines anew: "A\r\n B" gives "A"
// and "B". An empty text gives one empty word.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t from = 0;
  while (from <= text.size()) {
    size_t end = text.find("\r\n ", from);
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(from, end - from));
    from = end + 3;
  }
  return words;
}

std::string CheckedAddress(const std::string& address) {
  // The address found must be the whole text, so a name or anything else around it is refused.
  if (address.empty() || MailAddressIn(address) != address)
    throw std::invalid_argument("not an e-mail address of valid shape");
  return "<" + address + ">";
}

// Letters, digits and the characters of `extra` pass; an empty name does not. Callers put the name
// into headers as it is, so quotes, blanks and line breaks must not get through.
bool IsPlainName(std::string_view name, std::string_view extra) {
  if (name.empty()) return false;
  for (const char c : name)
    if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') &&
        extra.find(c) == std::string_view::npos)
      return false;
  return true;
}

// Quoted-printable (RFC 2045) of text lines ended by CR LF: the lines stay readable in the file.
std::string QuotedPrintable(std::string_view text) {
  std::string out;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find("\r\n", from);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(from, end - from);
    size_t width = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      const bool last = i + 1 == line.size();
      std::string piece;
      // A blank that ends a line is encoded, since mail transport may strip it, and "=" itself
      // becomes "=3D". Other bytes go one by one: "ă" gives "=C4=83".
      if ((c >= 33 && c <= 126 && c != '=') || (c == ' ' && !last))
        piece = static_cast<char>(c);
      else
        piece = {'=', kHex[c >> 4], kHex[c & 15]};
      // At 75 there is still room for the "=" of the soft break within the 76 characters allowed.
      // A piece is added whole, so an escape is never split.
      if (width + piece.size() > 75) {
        out += "=\r\n";
        width = 0;
      }
      out += piece;
      width += piece.size();
    }
    out += "\r\n";
    from = end + 2;
  }
  return out;
}

// A callsign as the message prints it: printable ASCII, anything else "?".
std::string ShownCall(std::string_view call) {
  std::string out;
  // Works byte by byte: a blank becomes "?" too, and a two-byte character gives two.
  for (const char c : call) out += c > 32 && c < 127 ? c : '?';
  return out;
}

}  // namespace

// 64-bit FNV-1a as 16 hex digits, filled from the last one backwards so that leading zeros stay.
std::string HexHash(std::string_view text) {
  uint64_t h = 14695981039346656037ULL;
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<size_t>(i)] = kHex[h & 15];
  return out;
}

const MailTexts& MailTextsOf(ReportLanguage language) {
  return language == ReportLanguage::Romanian ? kRomanian : kEnglish;
}

// Gives header text as words parted by "\r\n ", the form Words expects. Plain ASCII stays
// readable; the rest becomes encoded words (RFC 2047).
std::string HeaderText(std::string_view text) {
  std::string clean;
  bool plain = true;
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8Length(text, i);
    if (n == 0) {
      clean += '?';
      ++i;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Control characters become blanks, so a CR or LF in the text cannot end the header early.
    if (n == 1 && (c < 32 || c == 127)) {
      clean += ' ';
    } else {
      if (n > 1) plain = false;
      clean.append(text.substr(i, n));
    }
    i += n;
  }
  // Plain words stand as they are, unless one could be read as an encoded word or is too long to
  // fold.
  if (plain && clean.find("=?") == std::string::npos) {
    bool shortWords = true;
    size_t word = 0;
    for (const char c : clean) word = c == ' ' ? 0 : word + 1, shortWords &= word <= 60;
    // Folding could lose double blanks and blanks at either end, so such a text is encoded
    // instead.
    if (shortWords && clean.find("  ") == std::string::npos && TrimView(clean) == clean) {
      std::string out;
      for (const char c : clean) out += c == ' ' ? std::string("\r\n ") : std::string(1, c);
      return out;
    }
  }
  // Pieces of whole characters, at most 39 bytes each: a word of at most 64 bytes.
  std::string out;
  for (size_t i = 0; i < clean.size();) {
    size_t end = i;
    // `clean` holds valid characters only, each of 1 to 4 bytes, so every round takes at least one
    // and the outer loop ends. 39 bytes make 52 base64 characters, and the 12 around them give 64.
    while (end < clean.size() && end - i + Utf8Length(clean, end) <= 39)
      end += Utf8Length(clean, end);
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(std::string_view(clean).substr(i, end - i)) + "?=";
    i = end;
  }
  return out;
}

std::string Base64Lines(std::string_view bytes) {
  const std::string all = Base64(bytes);
  std::string out;
  out.reserve(all.size() + all.size() / 76 * 2 + 2);
  // 76 characters is the MIME limit for a base64 line. Empty input gives no line at all.
  for (size_t i = 0; i < all.size(); i += 76) {
    out.append(all, i, 76);
    out += "\r\n";
  }
  return out;
}

std::string MailDate(int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds t{std::chrono::seconds{seconds}};
  // Rounds down rather than toward zero, so a time before 1970 still gets a time of day that is
  // not negative.
  const sys_days day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss<std::chrono::seconds> time{t - day};
  // Fixed English names, as the mail format requires whatever the locale. Sunday is 0 in
  // c_encoding, while months count from 1. Second 0 gives "Thu, 01 Jan 1970 00:00:00 +0000".
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[48];
  std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d +0000",
                kDays[weekday{day}.c_encoding()], static_cast<unsigned>(ymd.day()),
                kMonths[static_cast<unsigned>(ymd.month()) - 1], static_cast<int>(ymd.year()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

std::optional<int64_t> RunIdTime(std::string_view id) {
  // The shape is "YYYYMMDDThhmmssZ"; whatever follows the "Z" is ignored. The digits are checked
  // before `num` converts them.
  if (id.size() < 16 || id[8] != 'T' || id[15] != 'Z' || !IsAllDigits(id.substr(0, 8)) ||
      !IsAllDigits(id.substr(9, 6)))
    return std::nullopt;
  using namespace std::chrono;
  const auto num = [&](size_t at, size_t n) {
    return static_cast<int>(ToNumber(id.substr(at, n)));
  };
  const year_month_day ymd{year{num(0, 4)}, month{static_cast<unsigned>(num(4, 2))},
                           day{static_cast<unsigned>(num(6, 2))}};
  // Second 60 is let through for a leap second and counts as the first second of the next minute.
  if (!ymd.ok() || num(9, 2) > 23 || num(11, 2) > 59 || num(13, 2) > 60) return std::nullopt;
  // Dividing by one second turns days into plain seconds: "19700102T000001Z" gives 86400 + 1 =
  // 86401.
  return static_cast<int64_t>(sys_days{ymd}.time_since_epoch() / std::chrono::seconds{1}) +
         num(9, 2) * 3600 + num(11, 2) * 60 + num(13, 2);
}

std::string ComposeEntrantMail(const EntrantMail& m) {
  if (!IsPlainName(m.messageId, ".-_@") || m.messageId.find('@') == std::string::npos)
    throw std::invalid_argument("not a message id of valid shape");
  const MailTexts& t = MailTextsOf(m.language);
  const std::string call = ShownCall(m.call);
  // "=_" cannot occur in the encoded parts: quoted-printable follows "=" with a hex digit or a
  // line break, and base64 has no "_". So no part can contain the boundary.
  const std::string boundary = "=_corvane_" + HexHash(m.messageId);

  std::string out;
  out += Header("Date", {MailDate(m.date)});
  std::vector<std::string> from = Words(HeaderText(t.senderName));
  // Added after the name was encoded, because an address must not stand inside an encoded word.
  from.push_back(CheckedAddress(m.from));
  out += Header("From", from);
  out += Header("To", {CheckedAddress(m.to)});
  out += Header("Subject", Words(HeaderText(std::string(t.subject) + " " + call)));
  out += Header("Message-ID", {"<" + m.messageId + ">"});
  out += Header("Content-Language", {m.language == ReportLanguage::Romanian ? "ro" : "en"});
  out += "MIME-Version: 1.0\r\n";
  out += Header("Content-Type", {"multipart/mixed;", "boundary=\"" + boundary + "\""});
  // The empty line ends the headers; anything added after it would be body.
  out += "\r\n";

  const std::string text = std::string(t.greeting) + "\r\n\r\n" + t.attached + " " + call + ": " +
                           t.attachedRest + "\r\n\r\n" + t.questions + "\r\n\r\n73,\r\n" +
                           t.signature + "\r\n";
  out += "--" + boundary + "\r\n";
  out += "Content-Type: text/plain; charset=UTF-8\r\n";
  out += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
  out += QuotedPrintable(text);
  for (const MailAttachment& a : m.attachments) {
    // Checked as each part is reached; a throw drops the whole message, so no half-composed mail
    // is returned.
    if (!IsPlainName(a.name, "-_.") || a.name.size() > 40)
      throw std::invalid_argument("not an attachment name of valid shape");
    out += "--" + boundary + "\r\n";
    out += "Content-Type: application/pdf; name=\"" + a.name + "\"\r\n";
    out += "Content-Disposition: attachment; filename=\"" + a.name + "\"\r\n";
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    out += Base64Lines(a.bytes);
  }
  // The two dashes after the boundary mark the end of the last part.
  out += "--" + boundary + "--\r\n";
  return out;
}

}  // namespace corvane
