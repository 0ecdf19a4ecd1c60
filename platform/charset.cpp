#include "platform/charset.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cp1253.h"

namespace corvane {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

unsigned Byte(char c) {
  return static_cast<unsigned char>(c);
}

char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

std::string_view WithoutBom(std::string_view text) {
  return text.starts_with(kBom) ? text.substr(kBom.size()) : text;
}

// One UTF-8 sequence: its code point when well-formed, otherwise the length of its longest
// ill-formed start (at least 1), which becomes a single U+FFFD as browsers do.
struct Utf8Step {
  size_t length;
  bool valid;
  char32_t cp;
};

Utf8Step NextUtf8(std::string_view s, size_t i) {
  const unsigned b = Byte(s[i]);
  if (b < 0x80) return {1, true, b};
  size_t length = 0;
  char32_t cp = 0;
  // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
  unsigned lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2, cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3, cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4, cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return {1, false, 0};
  }
  for (size_t k = 1; k < length; ++k) {
    if (i + k >= s.size()) return {k, false, 0};
    const unsigned c = Byte(s[i + k]);
    if (c < lo || c > hi) return {k, false, 0};
    cp = (cp << 6) | (c & 0x3F);
    lo = 0x80, hi = 0xBF;
  }
  return {length, true, cp};
}

bool IsWellFormedUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const Utf8Step step = NextUtf8(s, i);
    if (!step.valid) return false;
    i += step.length;
  }
  return true;
}

// The bytes a UTF-8 sequence cut short at the end of `s` takes (a lead byte and fewer continuation
// bytes than it announces), or 0.
size_t CutUtf8Tail(std::string_view s) {
  for (size_t k = 1; k <= 3 && k <= s.size(); ++k) {
    const size_t at = s.size() - k;
    const unsigned b = Byte(s[at]);
    if (b >= 0x80 && b <= 0xBF) continue;  // a continuation byte: its lead is further back
    if (b < 0xC2 || b > 0xF4) return 0;
    const Utf8Step step = NextUtf8(s, at);
    return !step.valid && step.length == k ? k : 0;
  }
  return 0;
}

std::string RepairUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const Utf8Step step = NextUtf8(s, i);
    if (step.valid)
      out += s.substr(i, step.length);
    else
      out += kReplacement;
    i += step.length;
  }
  return out;
}

enum class Script { Latin, Cyrillic, Greek };

struct Candidate {
  LogCharset charset;
  const char* iconvName;
  Script script;
};

// In this order ties are settled when the callsign cannot settle them.
constexpr Candidate kCandidates[] = {
    {LogCharset::Cp1250, "WINDOWS-1250", Script::Latin},
    {LogCharset::Cp1251, "WINDOWS-1251", Script::Cyrillic},
    {LogCharset::Cp1253, "WINDOWS-1253", Script::Greek},
};
constexpr size_t kCandidateCount = std::size(kCandidates);

const Candidate& CandidateFor(LogCharset c) {
  for (const Candidate& candidate : kCandidates)
    if (candidate.charset == c) return candidate;
  throw std::logic_error("Not an 8-bit log character set");
}

// One descriptor per thread and code page, opened on first use: opening costs more than a header.
class EightBitToUtf8 {
 public:
  explicit EightBitToUtf8(const char* from) : cd_(iconv_open("UTF-8", from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("The ") + from +
                               " to UTF-8 conversion is not available");
  }
  ~EightBitToUtf8() { iconv_close(cd_); }
  EightBitToUtf8(const EightBitToUtf8&) = delete;
  EightBitToUtf8& operator=(const EightBitToUtf8&) = delete;

  std::string Convert(std::string_view in) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // Every byte of these code pages gives at most three UTF-8 bytes, U+FFFD included.
    std::string out(in.size() * 3, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
      if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) {
        // Cannot happen at three bytes a byte; grow anyway rather than lose text.
        const size_t used = out.size() - dstLeft;
        out.resize(out.size() * 2 + 16);
        dst = out.data() + used;
        dstLeft = out.size() - used;
        continue;
      }
      // EILSEQ: a byte the code page leaves unassigned (EINVAL cannot come from one-byte codes).
      if (dstLeft < kReplacement.size()) {
        const size_t used = out.size() - dstLeft;
        out.resize(out.size() + kReplacement.size());
        dst = out.data() + used;
        dstLeft = out.size() - used;
      }
      dst = std::copy(kReplacement.begin(), kReplacement.end(), dst);
      dstLeft -= kReplacement.size();
      ++src;
      --srcLeft;
    }
    out.resize(out.size() - dstLeft);
    return out;
  }

 private:
  iconv_t cd_;
};

EightBitToUtf8& ConverterFor(const Candidate& candidate) {
  thread_local std::array<std::optional<EightBitToUtf8>, kCandidateCount> converters;
  auto& slot = converters[static_cast<size_t>(&candidate - kCandidates)];
  if (!slot) slot.emplace(candidate.iconvName);
  return *slot;
}

// What a byte tells about a candidate code page.
enum class Kind : uint8_t { Neutral, AsciiLetter, Letter, Symbol, Unassigned };
struct ByteClass {
  Kind kind = Kind::Neutral;
  bool upper = false;
};
using ByteClasses = std::array<ByteClass, 256>;

// Letters of the code page's own alphabet, with their case; nullopt for anything else.
std::optional<bool> AlphabetLetterIsUpper(char32_t cp, Script script) {
  switch (script) {
    case Script::Latin:
      if (cp >= 0xC0 && cp <= 0xFF && cp != 0xD7 && cp != 0xF7) return cp <= 0xDE;
      if (cp >= 0x100 && cp <= 0x17F) {
        if (cp == 0x138 || cp == 0x149 || cp == 0x17F) return false;
        // Extended-A pairs capital and small letter from an even code point, except in these runs.
        const bool oddCapitals = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
        return (cp % 2 == 1) == oddCapitals;
      }
      return std::nullopt;
    case Script::Cyrillic:
      if (cp >= 0x400 && cp <= 0x4FF) return cp <= 0x42F || (cp >= 0x460 && cp % 2 == 0);
      return std::nullopt;
    case Script::Greek:
      // ΐ and ΰ are left out: rare in Greek, their bytes are Cyrillic а and А in Windows-1251.
      if (cp >= 0x386 && cp <= 0x3CE && cp != 0x387 && cp != 0x390 && cp != 0x3B0)
        return cp <= 0x3AB;
      return std::nullopt;
  }
  return std::nullopt;
}

ByteClasses ClassesOf(const Candidate& candidate) {
  ByteClasses classes;
  for (unsigned b = 0; b < 0x80; ++b) {
    const char c = AsciiUpper(static_cast<char>(b));
    if (c >= 'A' && c <= 'Z') classes[b] = {Kind::AsciiLetter, b <= 'Z'};
  }
  for (unsigned b = 0x80; b < 0x100; ++b) {
    const std::string utf8 = ConverterFor(candidate).Convert(std::string(1, static_cast<char>(b)));
    const char32_t cp = NextUtf8(utf8, 0).cp;
    if (cp < 0xA0 || cp == 0xFFFD) {
      classes[b] = {Kind::Unassigned, false};
    } else if (const auto upper = AlphabetLetterIsUpper(cp, candidate.script)) {
      classes[b] = {Kind::Letter, *upper};
    } else {
      classes[b] = {Kind::Symbol, false};
    }
  }
  return classes;
}

const ByteClasses& ClassesFor(size_t candidateIndex) {
  static const std::array<ByteClasses, kCandidateCount> all = [] {
    std::array<ByteClasses, kCandidateCount> t;
    for (size_t i = 0; i < kCandidateCount; ++i) t[i] = ClassesOf(kCandidates[i]);
    return t;
  }();
  return all[candidateIndex];
}

int ByteWeight(Kind kind) {
  switch (kind) {
    case Kind::Letter:
      return 1;
    case Kind::Symbol:
      return -1;
    case Kind::Unassigned:
      return -3;  // a writer in this code page could not have produced it at all
    default:
      return 0;
  }
}

// Cyrillic and Greek words are made of their own letters only; a Latin word mixes plain and
// accented letters, and runs of accented ones say little.
struct PairWeights {
  int run;    // two letters of the code page side by side
  int mixed;  // one beside an ASCII letter
};
PairWeights PairWeightsFor(Script script) {
  return script == Script::Latin ? PairWeights{0, 1} : PairWeights{2, -2};
}
constexpr int kSmallThenCapital = -2;

int Score(std::string_view s, size_t candidateIndex) {
  const ByteClasses& classes = ClassesFor(candidateIndex);
  const PairWeights pairs = PairWeightsFor(kCandidates[candidateIndex].script);
  const auto isLetter = [](ByteClass c) {
    return c.kind == Kind::Letter || c.kind == Kind::AsciiLetter;
  };
  int score = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const ByteClass cur = classes[Byte(s[i])];
    score += ByteWeight(cur.kind);
    if (i == 0) continue;
    const ByteClass prev = classes[Byte(s[i - 1])];
    if (!isLetter(prev) || !isLetter(cur)) continue;
    if (prev.kind == Kind::AsciiLetter && cur.kind == Kind::AsciiLetter) continue;
    score += prev.kind == cur.kind ? pairs.run : pairs.mixed;
    if (!prev.upper && cur.upper) score += kSmallThenCapital;
  }
  return score;
}

// Callsign prefixes by country, as ranges of equally long prefixes ("UR".."UZ").
struct PrefixRule {
  std::string_view first, last;
  LogCharset charset;
};
constexpr PrefixRule kPrefixRules[] = {
    {"YO", "YR", LogCharset::Cp1250}, {"HA", "HA", LogCharset::Cp1250},
    {"HG", "HG", LogCharset::Cp1250}, {"OM", "OM", LogCharset::Cp1250},
    {"OK", "OL", LogCharset::Cp1250}, {"S5", "S5", LogCharset::Cp1250},
    {"9A", "9A", LogCharset::Cp1250}, {"SN", "SQ", LogCharset::Cp1250},
    {"3Z", "3Z", LogCharset::Cp1250}, {"E7", "E7", LogCharset::Cp1250},
    {"T9", "T9", LogCharset::Cp1250}, {"LZ", "LZ", LogCharset::Cp1251},
    {"UR", "UZ", LogCharset::Cp1251}, {"R", "R", LogCharset::Cp1251},
    {"EU", "EW", LogCharset::Cp1251}, {"Z3", "Z3", LogCharset::Cp1251},
    {"SV", "SZ", LogCharset::Cp1253}, {"J4", "J4", LogCharset::Cp1253},
};
constexpr LogCharset kDefaultCharset = LogCharset::Cp1250;  // the contest is Romanian

LogCharset CharsetOfCallsign(std::string_view callsign) {
  const size_t start = callsign.find_first_not_of(" \t");
  if (start == std::string_view::npos) return kDefaultCharset;
  std::string head(callsign.substr(start, 2));
  std::transform(head.begin(), head.end(), head.begin(), AsciiUpper);
  for (const PrefixRule& rule : kPrefixRules) {
    if (head.size() < rule.first.size()) continue;
    const std::string_view prefix = std::string_view(head).substr(0, rule.first.size());
    if (prefix >= rule.first && prefix <= rule.last) return rule.charset;
  }
  return kDefaultCharset;
}

struct NamedCharset {
  std::string_view name;
  LogCharset charset;
};
constexpr NamedCharset kNames[] = {
    {"auto", LogCharset::Auto},     {"utf-8", LogCharset::Utf8},
    {"cp1250", LogCharset::Cp1250}, {"windows-1250", LogCharset::Cp1250},
    {"cp1251", LogCharset::Cp1251}, {"windows-1251", LogCharset::Cp1251},
    {"cp1253", LogCharset::Cp1253}, {"windows-1253", LogCharset::Cp1253},
};

}  // namespace

std::optional<LogCharset> ParseLogCharset(std::string_view name) {
  for (const NamedCharset& n : kNames)
    if (EqualsIgnoringCase(name, n.name)) return n.charset;
  return std::nullopt;
}

const char* LogCharsetName(LogCharset c) {
  switch (c) {
    case LogCharset::Auto:
      return "Auto";
    case LogCharset::Utf8:
      return "UTF-8";
    case LogCharset::Cp1250:
      return "Windows-1250";
    case LogCharset::Cp1251:
      return "Windows-1251";
    case LogCharset::Cp1253:
      return "Windows-1253";
  }
  return "?";
}

LogCharset DetectLogCharset(std::string_view sample, std::string_view callsign) {
  sample = WithoutBom(sample);
  if (IsAscii(sample) || IsWellFormedUtf8(sample)) return LogCharset::Utf8;

  std::array<int, kCandidateCount> scores;
  for (size_t i = 0; i < kCandidateCount; ++i) scores[i] = Score(sample, i);
  const int best = *std::max_element(scores.begin(), scores.end());
  const LogCharset byCallsign = CharsetOfCallsign(callsign);
  if (best <= 0) return byCallsign;

  std::optional<LogCharset> first;
  for (size_t i = 0; i < kCandidateCount; ++i) {
    if (scores[i] != best) continue;
    if (kCandidates[i].charset == byCallsign) return byCallsign;
    if (!first) first = kCandidates[i].charset;
  }
  return *first;
}

LogCharset DetectHeaderCharset(const std::vector<std::string_view>& texts, size_t cutAt,
                               std::string_view callsign) {
  std::string sample;
  for (const std::string_view text : texts) {
    if (!sample.empty()) sample += ' ';
    sample += text.substr(0, text.size() - (text.size() >= cutAt ? CutUtf8Tail(text) : 0));
  }
  return DetectLogCharset(sample, callsign);
}

std::string LogTextToUtf8(std::string_view text, LogCharset charset, std::string_view callsign) {
  text = WithoutBom(text);
  if (IsAscii(text)) return std::string(text);
  if (charset == LogCharset::Auto) charset = DetectLogCharset(text, callsign);
  if (charset == LogCharset::Utf8)
    return RepairUtf8(text.substr(0, text.size() - CutUtf8Tail(text)));
  return ConverterFor(CandidateFor(charset)).Convert(text);
}

}  // namespace corvane
