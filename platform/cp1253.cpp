#include "platform/cp1253.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <utility>

namespace corvane {

namespace {

// One descriptor per thread, opened on first use: opening one costs far more than a title line.
class Utf8ToGreek {
 public:
  Utf8ToGreek() : cd_(iconv_open("CP1253//IGNORE", "UTF-8")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("The UTF-8 to Windows-1253 conversion is not available");
  }
  ~Utf8ToGreek() { iconv_close(cd_); }
  Utf8ToGreek(const Utf8ToGreek&) = delete;
  Utf8ToGreek& operator=(const Utf8ToGreek&) = delete;

  std::string Convert(std::string_view in) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // Every UTF-8 character gives at most one byte.
    std::string out(in.size(), '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
      const char* before = src;
      if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
      if (errno == EINVAL) break;  // a character cut off at the end of the text: dropped
      if (errno == E2BIG) {
        // Cannot happen with one byte per character; grow anyway rather than lose text.
        const size_t used = out.size() - dstLeft;
        out.resize(out.size() * 2 + 16);
        dst = out.data() + used;
        dstLeft = out.size() - used;
        continue;
      }
      // EILSEQ. With //IGNORE glibc skips what it cannot convert and still reports EILSEQ, even
      // after consuming everything; it only stands still on a byte that is not UTF-8 at all.
      if (src == before && srcLeft > 0) {
        ++src;
        --srcLeft;
      }
    }
    out.resize(out.size() - dstLeft);
    return out;
  }

 private:
  iconv_t cd_;
};

// The reverse maps single bytes, so a table made once with iconv serves every later call.
const std::array<std::string, 256>& GreekToUtf8Table() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    const iconv_t cd = iconv_open("UTF-8", "CP1253");
    if (cd == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("The Windows-1253 to UTF-8 conversion is not available");
    for (int b = 0; b < 256; ++b) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      char in = static_cast<char>(b);
      char buf[8];
      char* src = &in;
      size_t srcLeft = 1;
      char* dst = buf;
      size_t dstLeft = sizeof buf;
      if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1))
        t[static_cast<size_t>(b)].assign(buf, sizeof buf - dstLeft);
      // Bytes the code page leaves unassigned stay empty: they are dropped.
    }
    iconv_close(cd);
    return t;
  }();
  return table;
}

}  // namespace

bool IsAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string Utf8ToCp1253(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  thread_local Utf8ToGreek converter;
  return converter.Convert(utf8);
}

std::string TitleToCp1253(std::string_view utf8, int* changed) {
  // Base letters of the marked Latin letters of the languages the logs come in.
  static constexpr std::pair<std::string_view, char> kBase[] = {
      {"ă", 'a'}, {"Ă", 'A'}, {"â", 'a'}, {"Â", 'A'}, {"î", 'i'}, {"Î", 'I'}, {"ș", 's'},
      {"Ș", 'S'}, {"ş", 's'}, {"Ş", 'S'}, {"ț", 't'}, {"Ț", 'T'}, {"ţ", 't'}, {"Ţ", 'T'},
      {"á", 'a'}, {"Á", 'A'}, {"à", 'a'}, {"ä", 'a'}, {"Ä", 'A'}, {"é", 'e'}, {"É", 'E'},
      {"è", 'e'}, {"ë", 'e'}, {"ê", 'e'}, {"í", 'i'}, {"Í", 'I'}, {"ó", 'o'}, {"Ó", 'O'},
      {"ö", 'o'}, {"Ö", 'O'}, {"ő", 'o'}, {"Ő", 'O'}, {"ú", 'u'}, {"Ú", 'U'}, {"ü", 'u'},
      {"Ü", 'U'}, {"ű", 'u'}, {"Ű", 'U'}, {"ç", 'c'}, {"č", 'c'}, {"Č", 'C'}, {"ć", 'c'},
      {"Ć", 'C'}, {"š", 's'}, {"Š", 'S'}, {"ž", 'z'}, {"Ž", 'Z'}, {"ł", 'l'}, {"Ł", 'L'},
      {"ñ", 'n'}, {"ń", 'n'}, {"đ", 'd'}, {"Đ", 'D'}};
  int count = 0;
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    const std::string_view ch = utf8.substr(i, n);
    i += ch.size();
    if (ch.size() == 1 && b < 0x80) {
      out += ch.front();
      continue;
    }
    const std::string greek = Utf8ToCp1253(ch);
    if (!greek.empty() && IsValidUtf8(ch)) {
      out += greek;
      continue;
    }
    ++count;
    char base = '?';
    for (const auto& [marked, letter] : kBase)
      if (marked == ch) base = letter;
    out += base;
  }
  if (changed) *changed = count;
  return out;
}

std::string Cp1253ToUtf8(std::string_view cp1253) {
  if (IsAscii(cp1253)) return std::string(cp1253);
  const auto& table = GreekToUtf8Table();
  std::string out;
  out.reserve(cp1253.size() * 2);
  for (const char c : cp1253) out += table[static_cast<unsigned char>(c)];
  return out;
}

std::string QuotedLogValue(std::string_view cp1253) {
  constexpr size_t kShown = 60;
  std::string text = Cp1253ToUtf8(cp1253.substr(0, kShown));
  if (cp1253.size() > kShown) text += "...";
  return "\"" + text + "\"";
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    unsigned min = 0, cp = 0;
    if ((b & 0xE0) == 0xC0) {
      len = 2, min = 0x80, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, min = 0x800, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, min = 0x10000, cp = b & 0x07;
    } else {
      return false;
    }
    if (i + len > text.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::string NameToUtf8(std::string_view name) {
  return IsValidUtf8(name) ? std::string(name) : Cp1253ToUtf8(name);
}

}  // namespace corvane
