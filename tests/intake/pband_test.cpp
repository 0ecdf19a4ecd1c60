#include "intake/pband.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "state/state.h"

namespace corvane {
namespace {

// Values as real logs write them, and near misses that must name no band.
TEST(Pband, ReadsTheBandHoweverItIsWritten) {
  struct Case {
    const char* value;
    int item;
  };
  const Case cases[] = {
      // 144 MHz: the band's whole allocation, with or without a unit, any case and spacing.
      {"144 MHz", 0},
      {"145 MHz", 0},
      {"144", 0},
      {"144MHZ", 0},
      {"146 mhz", 0},
      {"144,300 MHz", 0},
      {"144.3", 0},
      {"144000 kHz", 0},
      {"0.145 GHz", 0},
      {"2m", 0},
      {"2 M", 0},
      // 432 MHz.
      {"432MHz", 1},
      {"430 MHz", 1},
      {"435 MHz", 1},
      {"440", 1},
      {"70cm", 1},
      {"70 CM", 1},
      // 1296 MHz, written in GHz with a comma or a point.
      {"1,3 GHz", 2},
      {"1.3 GHz", 2},
      {"1,2 GHz", 2},
      {"1296 MHz", 2},
      {"1.296", 2},
      {"23cm", 2},
      // 2300 MHz.
      {"2,3 GHz", 3},
      {"2320", 3},
      {"2.4 GHz", 3},
      {"13cm", 3},
      // 5700 MHz.
      {"5,7 GHz", 4},
      {"5760 MHz", 4},
      {"6cm", 4},
      // 10300 MHz.
      {"10 GHz", 5},
      {"10,368 GHz", 5},
      {"10368", 5},
      {"3cm", 5},
      // 24200 MHz.
      {"24 GHz", 6},
      {"24,048 GHz", 6},
      {"1.2cm", 6},
      {"1,25 cm", 6},
      {"12mm", 6},
      // Text after the unit is ignored; blanks around the value are.
      {"  432 MHz (70cm)  ", 1},
      {"144 MHz SSB/CW", 0},
      // Bands outside the contest, and values that are no band at all.
      {"50 MHz", kNoItem},
      {"3,4 GHz", kNoItem},
      {"47 GHz", kNoItem},
      {"147 MHz", kNoItem},
      {"6m", kNoItem},
      {"4m", kNoItem},
      {"9cm", kNoItem},
      {"145 MHzz", kNoItem},
      {"144 Hz", kNoItem},
      {"VHF", kNoItem},
      {"MHz 144", kNoItem},
      {"", kNoItem},
      {",3 GHz", kNoItem},
      {"99999999999999999999999999 GHz", kNoItem},
      {"99999999999999999999999999 m", kNoItem},
  };
  for (const Case& c : cases) EXPECT_EQ(BandItemOfPband(c.value), c.item) << '"' << c.value << '"';
}

TEST(Pband, KeyAtTheStartInAnyCase) {
  EXPECT_EQ(PbandValue("PBand=144 MHz"), std::optional<std::string_view>("144 MHz"));
  EXPECT_EQ(PbandValue("pband=  1,3 GHz \r"), std::optional<std::string_view>("1,3 GHz"));
  EXPECT_EQ(PbandValue("PBAND="), std::optional<std::string_view>(""));
  EXPECT_FALSE(PbandValue(" PBAND=144"));
  EXPECT_FALSE(PbandValue("PBAND"));
  EXPECT_FALSE(PbandValue("PCALL=YO2AAA"));
}

}  // namespace
}  // namespace corvane
