#include "platform/cp1253.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

struct Case {
  std::string in, want;
};

TEST(Utf8ToCp1253, MapsGreekKeepsAsciiDropsTheRest) {
  const Case cases[] = {
      {"YO2ABC KN05OS 59 001 ()\\;=", "YO2ABC KN05OS 59 001 ()\\;="},
      {std::string("a\0b\x01\t\r\n\x7f", 8), std::string("a\0b\x01\t\r\n\x7f", 8)},
      {"", ""},
      {"\xCE\x94\xCE\xA9\xCE\xBC", "\xC4\xD9\xEC"},                // Δ Ω μ
      {"\xCE\xB1\xCE\xB2\xCE\xB3 \xCF\x82", "\xE1\xE2\xE3 \xF2"},  // α β γ, final ς
      {"\xCE\x86\xCE\x90", "\xA2\xC0"},                            // Ά ΐ
      {"\xE2\x82\xAC 5 \xC2\xB0"
       "C",
       "\x80 5 \xB0"
       "C"},                       // € and ° exist
      {"Bra\xC8\x99ov", "Braov"},  // ș has no code
      {"A\xE4\xB8\xAD"
       "B\xF0\x9F\x93\xBB"
       "C",
       "ABC"},  // 中, emoji
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "d"},  // Łódź: only d
      {"A\xFF"
       "B",
       "AB"},  // not UTF-8 at all
      {"A\x80\x80"
       "B",
       "AB"},  // stray continuation bytes
      {"A\xC0\xAF"
       "B",
       "AB"},  // overlong "/"
      {"A\xED\xA0\x80"
       "B",
       "AB"},            // surrogate
      {"AB\xCE", "AB"},  // cut off at the end
      {"\xCE"
       "A",
       "A"},  // cut off before ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1253(c.in), c.want) << c.in;
}

TEST(Utf8ToCp1253, LongTextsWithManyDroppedCharactersLoseNothingElse) {
  // iconv works through its input in pieces; a drop near a piece boundary must not end the text.
  std::string in, want;
  for (int i = 0; i < 20000; ++i) {
    in +=
        "\xC8\x99"
        "x\xCE\xB1";  // ș x α
    want += "x\xE1";
  }
  in += "END";
  want += "END";
  EXPECT_EQ(Utf8ToCp1253(in), want);

  std::string bad(50000, '\xFF');
  EXPECT_EQ(Utf8ToCp1253(bad + "ok"), "ok");
}

TEST(Cp1253ToUtf8, MapsEveryAssignedByteAndDropsTheUnassigned) {
  const Case cases[] = {
      {"YO2ABC ()\\", "YO2ABC ()\\"},
      {"\xC4\xD9\xEC", "\xCE\x94\xCE\xA9\xCE\xBC"},
      {"\x80", "\xE2\x82\xAC"},
      {"a\x81"
       "b\xAA"
       "c\xD2"
       "d\xFF",
       "abcd"},  // bytes the code page leaves unassigned
  };
  for (const auto& c : cases) EXPECT_EQ(Cp1253ToUtf8(c.in), c.want) << c.in;

  // Every byte that has a character comes back unchanged through both conversions.
  int assigned = 0;
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = Cp1253ToUtf8(byte);
    if (utf8.empty()) continue;
    ++assigned;
    EXPECT_EQ(Utf8ToCp1253(utf8), byte) << "byte " << b;
  }
  EXPECT_GE(assigned, 256 - 20);
}

}  // namespace
}  // namespace corvane
