// Text helpers shared by every stage. Texts are 8-bit byte strings; a blank is any byte 0..32.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

using TExplodeArray = std::vector<std::string>;

constexpr bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}
// The same trimmed text as a view into the given one.
constexpr std::string_view TrimView(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}
std::string Trim(std::string_view text);

// Equality of two short texts (fields of a record) without a library call per comparison.
constexpr bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Calls found(position) for each byte c of the text, in order, while found returns true: eight
// bytes at a time, for the separators of the hundreds of thousands of records of a band.
template <typename Found>
void ForEachByte(std::string_view text, char c, Found&& found) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const char* const d = text.data();
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t x;
    std::memcpy(&x, d + i, 8);
    x ^= static_cast<uint64_t>(static_cast<unsigned char>(c)) * kOnes;
    // The top bit of each byte that was c, exactly (no borrow from a neighbour).
    for (uint64_t hits = ~(((x & kLow7) + kLow7) | x | kLow7); hits != 0; hits &= hits - 1)
      if (!found(i + static_cast<size_t>(__builtin_ctzll(hits)) / 8)) return;
  }
  for (; i < text.size(); ++i)
    if (d[i] == c && !found(i)) return;
}
// Upper-cases the ASCII letters a..z only; every other byte stays as it is.
constexpr char UpperAsciiChar(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string UpperAscii(std::string_view text);
// The same into a buffer that the caller keeps, so that a loop over many texts allocates once.
void UpperAsciiInto(std::string& out, std::string_view text);
// Case-insensitive (ASCII) byte comparison: <0, 0 or >0. The one order of sorted lists and
// rankings.
int CompareTextCI(std::string_view a, std::string_view b);
bool SameTextCI(std::string_view a, std::string_view b);

// Field N (from 0) of a ";"-separated text, trimmed; empty when the text has fewer than N
// separators.
std::string GetField(std::string_view text, int n);
// Splits at every delimiter; a text of 2 or fewer characters after trimming gives no element.
TExplodeArray Explode(std::string_view delimiter, std::string_view text);
int CountChar(std::string_view text, char c);
bool IsAllDigits(std::string_view text);
bool IsAllLetters(std::string_view text);
// The padding helpers never shorten a text.
std::string PadLeft(std::string_view text, int width);
std::string PadRight(std::string_view text, int width);
std::string ZeroPad(std::string_view text, int width);
std::string StripLeadingZeros(std::string_view text);
// A whole number with its sign: "+5", "-3", "0".
std::string Signed(long long n);

// The Romanian prefix test: the callsign's first two characters (fewer if it is shorter) occur in
// "~YO~YP~YQ~YR~". A text holding the list's own separator would match across two prefixes
// ("O~"), so it never counts.
bool IsRomanianCall(std::string_view callsign);

// A text made safe to print on one line of a terminal or a message, reversibly: a backslash becomes
// "\\", LF "\n", CR "\r", TAB "\t", every other control byte (C0, DEL) and every byte that is
// not part of valid UTF-8 (or that encodes a C1 control) becomes "\xHH". Valid UTF-8 stays.
std::string EscapeControls(std::string_view text);

// Reads a non-negative decimal number from text that passed IsAllDigits; anything else gives 0.
// Saturates instead of overflowing.
long long ToNumber(std::string_view text);

}  // namespace corvane
