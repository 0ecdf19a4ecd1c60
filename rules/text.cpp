/*
 * Gives the other stages their ways to trim, compare, split, pad, read and escape byte strings.
 * Nothing here keeps state: results are new strings or plain values, except in UpperAsciiInto,
 * which writes to the caller's buffer. Case folding touches ASCII letters only, so comparisons do
 * not depend on the locale.
 */
#include "rules/text.h"

#include <limits>

namespace corvane {

std::string Trim(std::string_view text) {
  return std::string(TrimView(text));
}

void UpperAsciiInto(std::string& out, std::string_view text) {
  out.assign(text);
  for (char& c : out) c = UpperAsciiChar(c);
}

std::string UpperAscii(std::string_view text) {
  std::string out;
  UpperAsciiInto(out, text);
  return out;
}

int CompareTextCI(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so bytes from 0x80 sort after ASCII even where char is signed.
    const auto ca = static_cast<unsigned char>(UpperAsciiChar(a[i]));
    const auto cb = static_cast<unsigned char>(UpperAsciiChar(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  // With an equal common part the shorter text comes first: "AB" before "ABC".
  return a.size() < b.size() ? -1 : 1;
}

bool SameTextCI(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareTextCI(a, b) == 0;
}

std::string GetField(std::string_view text, int n) {
  if (n < 0) return {};
  size_t start = 0;
  // Steps past n separators: for "a;b;c" and n = 1, start becomes 2 and the field is "b".
  for (int k = 0; k < n; ++k) {
    const size_t sep = text.find(';', start);
    if (sep == std::string_view::npos) return {};
    start = sep + 1;
  }
  const size_t end = text.find(';', start);
  return Trim(
      text.substr(start, end == std::string_view::npos ? text.size() - start : end - start));
}

TExplodeArray Explode(std::string_view delimiter, std::string_view text) {
  TExplodeArray out;
  // Trimming only decides whether to split at all; the pieces below keep their blanks.
  if (TrimView(text).size() <= 2) return out;
  if (delimiter.empty()) {
    out.emplace_back(text);
    return out;
  }
  size_t start = 0;
  for (;;) {
    const size_t pos = text.find(delimiter, start);
    if (pos == std::string_view::npos) break;
    out.emplace_back(text.substr(start, pos - start));
    start = pos + delimiter.size();
  }
  // The rest counts even when empty: "ab;c;" gives "ab", "c" and "".
  out.emplace_back(text.substr(start));
  return out;
}

int CountChar(std::string_view text, char c) {
  int n = 0;
  for (char x : text) n += (x == c);
  return n;
}

bool IsAllDigits(std::string_view text) {
  const std::string_view t = TrimView(text);
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

// An empty text passes here, unlike in IsAllDigits, and a blank fails because nothing is trimmed.
bool IsAllLetters(std::string_view text) {
  for (char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

static std::string Fill(std::string_view text, int width, char fill, bool left) {
  // The negative test must come first, since the cast would turn -1 into a huge width.
  if (width < 0 || text.size() >= static_cast<size_t>(width)) return std::string(text);
  const std::string pad(static_cast<size_t>(width) - text.size(), fill);
  return left ? pad + std::string(text) : std::string(text) + pad;
}

std::string Signed(long long n) {
  return (n > 0 ? "+" : "") + std::to_string(n);
}

std::string PadLeft(std::string_view text, int width) {
  return Fill(text, width, ' ', true);
}
std::string PadRight(std::string_view text, int width) {
  return Fill(text, width, ' ', false);
}
std::string ZeroPad(std::string_view text, int width) {
  return Fill(text, width, '0', true);
}

// A text of zeros only comes back empty, not as "0".
std::string StripLeadingZeros(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == '0') ++i;
  return std::string(text.substr(i));
}

bool IsRomanianCall(std::string_view callsign) {
  const std::string_view head = callsign.substr(0, 2);
  // An empty head has to be refused by itself, because find reports an empty text at position 0.
  return !head.empty() && head.find('~') == std::string_view::npos &&
         std::string_view("~YO~YP~YQ~YR~").find(head) != std::string_view::npos;
}

long long ToNumber(std::string_view text) {
  const std::string_view t = TrimView(text);
  if (!IsAllDigits(t)) return 0;
  constexpr long long kMax = std::numeric_limits<long long>::max();
  long long v = 0;
  for (char c : t) {
    const int d = c - '0';
    // Tests before multiplying, so v never overflows. At v = 922337203685477580 a next digit 7
    // still fits and gives exactly kMax, while 8 returns kMax here.
    if (v > (kMax - d) / 10) return kMax;
    v = v * 10 + d;
  }
  return v;
}

namespace {

// Length of the valid UTF-8 sequence at the start of text (a C1 control counts as invalid: some
// terminals act on it), or 0.
size_t Utf8SequenceLength(std::string_view text) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = b(0);
  size_t n = 0;
  unsigned min = 0, cp = 0;
  // Lead bytes C0 and C1 could only start overlong forms, and those above F4 only values past
  // 0x10FFFF, so they are refused at once.
  if (c >= 0xC2 && c <= 0xDF)
    n = 2, cp = c & 0x1F, min = 0x80;
  else if (c >= 0xE0 && c <= 0xEF)
    n = 3, cp = c & 0x0F, min = 0x800;
  else if (c >= 0xF0 && c <= 0xF4)
    n = 4, cp = c & 0x07, min = 0x10000;
  else
    return 0;
  if (text.size() < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // min catches overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates and C1 controls are
  // refused as well.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x80 && cp <= 0x9F))
    return 0;
  return n;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      // Doubling the backslash keeps a typed backslash and n distinct from an escaped line feed.
      if (c == '\\') out += '\\';
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (c >= 0x80) {
      // When no valid sequence starts here, only this one byte is escaped below and the scan
      // resumes at the next byte.
      if (const size_t n = Utf8SequenceLength(text.substr(i))) {
        out.append(text.substr(i, n));
        i += n;
        continue;
      }
    }
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    ++i;
  }
  return out;
}

}  // namespace corvane
