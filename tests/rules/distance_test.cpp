#include "rules/distance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace corvane {
namespace {

TEST(LocatorDistance, KnownPairsRoundUp) {
  struct Case {
    const char *a, *b;
    int32_t km;
  };
  const Case cases[] = {
      {"KN34BL", "KN34BM", 5},  // 4.63 km, neighbours in latitude
      {"KN34BL", "KN34CL", 7},  // 6.61 km, neighbours in longitude
      {"KN34BL", "KN25AB", 177}, {"KN34BL", "JN89AA", 919},
      {"KN34BL", "KO30AA", 617}, {"AA00AA", "RR99XX", 20012},  // nearly antipodal
      {"kn34bl", "kn25ab", 177},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocatorDistance(c.a, c.b), c.km) << c.a << " " << c.b;
    EXPECT_EQ(LocatorDistance(c.b, c.a), c.km) << c.b << " " << c.a;
  }
}

TEST(LocatorDistance, UnusableOrEqualLocatorsGiveOne) {
  struct Case {
    std::string a, b;
  };
  const Case cases[] = {
      {"KN34BL", "KN34BL"}, {"KN34BL", "kn34bl"}, {"KN34", "KN25AB"},
      {"KN25AB", "KN34"},   {"KN34B", "KN25AB"},  {"KN25AB", "KN3XBL"},
      {"", "KN25AB"},       {"KN25AB", ""},       {"", ""},
      {"KN34", "JN89"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LocatorDistance(c.a, c.b), 1) << "'" << c.a << "' '" << c.b << "'";
}

// The arc cosine must never see a value past +-1, and no pair of valid locators gives 0 or less.
TEST(LocatorDistance, EveryPairOfAGridIsPositiveAndBounded) {
  std::string locs;
  const char* fields = "AJRX";  // X lies outside the real grid but has the locator form
  for (const char* f = fields; *f; ++f)
    for (const char* g = fields; *g; ++g)
      for (char d : {'0', '5', '9'})
        for (char s : {'A', 'L', 'X', 'Z'}) locs += std::string{*f, *g, d, d, s, s};
  for (size_t i = 0; i < locs.size(); i += 6)
    for (size_t j = 0; j < locs.size(); j += 6) {
      const std::string a = locs.substr(i, 6), b = locs.substr(j, 6);
      const int32_t km = LocatorDistance(a, b);
      ASSERT_GE(km, 1) << a << " " << b;
      ASSERT_LE(km, 20017) << a << " " << b;  // half the circumference of the sphere, rounded up
    }
}

// Many locators met in one run: each pair's distance must stay its own, whatever pairs came
// before and whichever two locators the program's shortcuts happen to file together. A degree of
// latitude apart is more than 110 km on any meridian.
TEST(LocatorDistance, ManyLocatorsEachPairKeepsItsOwnDistance) {
  std::mt19937 random(7);
  const auto letter = [&](int n) { return static_cast<char>('A' + random() % n); };
  const auto digit = [&] { return static_cast<char>('0' + random() % 10); };
  const auto latitude = [](const std::string& l) {
    return 10 * (l[1] - 'A') + (l[3] - '0') + (l[5] - 'A') / 24.0;
  };
  for (int i = 0; i < 50000; ++i) {
    std::string a{letter(18), letter(18), digit(), digit(), letter(24), letter(24)};
    std::string b{letter(18), letter(18), digit(), digit(), letter(24), letter(24)};
    if (std::abs(latitude(a) - latitude(b)) < 1.0) continue;
    ASSERT_GT(LocatorDistance(a, b), 110) << a << " " << b;
  }
}

}  // namespace
}  // namespace corvane
