#include "intake/pband.h"

#include <cmath>
#include <string>

#include "rules/text.h"
#include "state/state.h"

namespace corvane {

namespace {

constexpr std::string_view kBandKey = "PBAND=";

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The frequencies each band of the table is written with, in MHz: its whole allocation, and the
// round figure a log may give instead ("1,2 GHz" for 23 cm).
struct Span {
  double low, high;
};
constexpr Span kSpans[kBandCount] = {
    {144, 146},   {430, 440},     {1200, 1300},   {2300, 2450},
    {5650, 5850}, {10000, 10500}, {24000, 24250},
};
// Wavelengths in hundredths of a centimetre, one row per band; 0 leaves a slot empty.
constexpr int kWavelengths[kBandCount][2] = {
    {20000, 0}, {7000, 0}, {2300, 0}, {1300, 0}, {600, 0}, {300, 0}, {120, 125},
};

int ItemOfFrequency(double mhz) {
  for (int i = 0; i < kBandCount; ++i)
    if (mhz >= kSpans[i].low && mhz <= kSpans[i].high) return i;
  return kNoItem;
}

int ItemOfWavelength(double cm) {
  if (!(cm < 1e6)) return kNoItem;  // too long to round into a number
  const long hundredths = std::lround(cm * 100);
  for (int i = 0; i < kBandCount; ++i)
    for (const int w : kWavelengths[i])
      if (w != 0 && w == hundredths) return i;
  return kNoItem;
}

}  // namespace

std::optional<std::string_view> PbandValue(std::string_view line) {
  if (line.size() < kBandKey.size()) return std::nullopt;
  for (size_t i = 0; i < kBandKey.size(); ++i)
    if (UpperAsciiChar(line[i]) != kBandKey[i]) return std::nullopt;
  return TrimView(line.substr(kBandKey.size()));
}

int BandItemOfPband(std::string_view value) {
  value = TrimView(value);
  size_t at = 0;
  double number = 0;
  while (at < value.size() && IsDigit(value[at])) number = number * 10 + (value[at++] - '0');
  if (at == 0) return kNoItem;
  if (at + 1 < value.size() && (value[at] == ',' || value[at] == '.') && IsDigit(value[at + 1])) {
    double scale = 1;
    for (++at; at < value.size() && IsDigit(value[at]); ++at)
      number += (value[at] - '0') * (scale /= 10);
  }
  while (at < value.size() && IsBlank(value[at])) ++at;
  std::string unit;
  while (at < value.size() && IsLetter(value[at])) unit += UpperAsciiChar(value[at++]);

  if (unit == "M") return ItemOfWavelength(number * 100);
  if (unit == "CM") return ItemOfWavelength(number);
  if (unit == "MM") return ItemOfWavelength(number / 10);
  if (unit == "KHZ") return ItemOfFrequency(number / 1000);
  if (unit == "MHZ") return ItemOfFrequency(number);
  if (unit == "GHZ") return ItemOfFrequency(number * 1000);
  if (unit.empty()) return ItemOfFrequency(number < 100 ? number * 1000 : number);
  return kNoItem;
}

}  // namespace corvane
