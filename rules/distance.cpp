#include "rules/distance.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "rules/text.h"
#include "rules/validators.h"

namespace corvane {

namespace {

constexpr double kEarthRadiusKm = 6371.4;
constexpr double kDegToRad = 0.017453292519943295;

struct Centre {
  double lat, lon;
};

// Centre of the sub-square; the terms are added in this order on purpose (sub-square, whole
// degrees, half size) so that the rounding matches the published results.
Centre SubSquareCentre(const char* l) {
  const int f1 = l[0] - 'A', f2 = l[1] - 'A', n1 = l[2] - '0', n2 = l[3] - '0';
  const int s1 = l[4] - 'A', s2 = l[5] - 'A';
  Centre c;
  c.lat = s2 * (1.0 / 24.0);
  c.lat = c.lat + (10 * f2 + n2 - 90);
  c.lat = c.lat + 1.0 / 48.0;
  c.lon = s1 * (1.0 / 12.0);
  c.lon = c.lon + (20 * f1 + 2 * n1 - 180);
  c.lon = c.lon + 1.0 / 24.0;
  return c;
}

// What the formula needs of one locator, in either of its two places (the second is nudged by a
// small constant): the same operations on the same values as computing it afresh, so the same
// bits. A band has a few thousand locators and hundreds of thousands of QSOs between them.
struct Terms {
  uint64_t key = 0;  // the six letters and digits; 0: an empty slot
  double lamA, cosA, sinA, lamB, cosB, sinB;
};

const Terms& TermsOf(const char* l) {
  uint64_t key = 0;
  std::memcpy(&key, l, 6);
  thread_local std::array<Terms, 4096> memo{};
  Terms& t = memo[(key * 0x9E3779B97F4A7C15ULL) >> 52];
  if (t.key == key) return t;
  const Centre c = SubSquareCentre(l);
  const double phiA = c.lat * kDegToRad, phiB = (c.lat + 0.0000013) * kDegToRad;
  t = Terms{key,
            -c.lon * kDegToRad,
            std::cos(phiA),
            std::sin(phiA),
            (-c.lon + 0.0000013) * kDegToRad,
            std::cos(phiB),
            std::sin(phiB)};
  return t;
}

// The trimmed, upper-cased locator in out[0..5] when it has the six-character form.
bool ReadLocator6(std::string_view text, char* out) {
  const std::string_view l = TrimView(text);
  if (l.size() != 6) return false;
  for (size_t i = 0; i < 6; ++i) out[i] = UpperAsciiChar(l[i]);
  auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return letter(out[0]) && letter(out[1]) && digit(out[2]) && digit(out[3]) && letter(out[4]) &&
         letter(out[5]);
}

}  // namespace

int32_t LocatorDistance(std::string_view locatorA, std::string_view locatorB) {
  // Equal texts, ignoring case only (not blanks), are the same sub-square.
  if (locatorA.size() == locatorB.size()) {
    size_t i = 0;
    while (i < locatorA.size() && UpperAsciiChar(locatorA[i]) == UpperAsciiChar(locatorB[i])) ++i;
    if (i == locatorA.size()) return 1;
  }
  char a[6], b[6];
  if (!ReadLocator6(locatorA, a) || !ReadLocator6(locatorB, b)) return 1;
  // Copies: the two locators may share a slot of the memo.
  const Terms ta = TermsOf(a), tb = TermsOf(b);
  const double delta = tb.lamB - ta.lamA + 0.000000001;
  double c = std::cos(delta) * (tb.cosB * ta.cosA) + tb.sinB * ta.sinA;
  // Rounding can push the cosine just past +-1, where arccos is undefined.
  if (c > 1.0) c = 1.0;
  if (c < -1.0) c = -1.0;
  const double d = std::acos(c) * kEarthRadiusKm;
  const double whole = std::floor(d);
  int32_t km = static_cast<int32_t>(whole) + (d - whole > 0.0 ? 1 : 0);
  return km < 1 ? 1 : km;
}

bool LocatorCentre(std::string_view locator, LatLon& centre) {
  char l[6];
  if (!ReadLocator6(locator, l)) return false;
  const Centre c = SubSquareCentre(l);
  centre = {c.lat, c.lon};
  return true;
}

}  // namespace corvane
