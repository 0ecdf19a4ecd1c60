#include "rules/distance.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace corvane
