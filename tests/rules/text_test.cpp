#include "rules/text.h"

#include <gtest/gtest.h>

#include "rules/scramble.h"

namespace corvane {
namespace {

struct FieldCase {
  std::string text;
  int n;
  std::string want;
};

TEST(GetField, TakesTrimmedFieldOrEmpty) {
  const FieldCase cases[] = {
      {"230506;1402;CALL;1;59;001", 0, "230506"},
      {"230506;1402;CALL;1;59;001", 2, "CALL"},
      {"230506;1402;CALL;1;59;001", 5, "001"},
      {"230506;1402;CALL;1;59;001", 6, ""},
      {"a; b ;;c;", 1, "b"},
      {"a; b ;;c;", 2, ""},
      {"a; b ;;c;", 3, "c"},
      {"a; b ;;c;", 4, ""},
      {"a; b ;;c;", 5, ""},
      {"", 0, ""},
      {"", 3, ""},
      {"abc", -1, ""},
      {std::string("x;\x01\tq\x1f ;z", 10), 1, "q"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetField(c.text, c.n), c.want) << c.text << " N=" << c.n;
}

TEST(Explode, SplitsKeepingEmptyElementsAndSkipsShortTexts) {
  struct Case {
    std::string delim, text;
    TExplodeArray want;
  };
  const Case cases[] = {
      {";", "0;57;0;0;0;0;0;0;0;", {"0", "57", "0", "0", "0", "0", "0", "0", "0", ""}},
      {";", "a;;b", {"a", "", "b"}},
      {";", "abc", {"abc"}},
      {";", "", {}},
      {";", "     ", {}},
      {";", "a;", {}},
      {";", "  a;  ", {}},  // trimmed length decides, not the untrimmed one
      {";", "ab;", {"ab", ""}},
      {";", " a ; b ", {" a ", " b "}},  // elements are not trimmed
      {"/", "06/05/2023", {"06", "05", "2023"}},
      {"::", "a::b::", {"a", "b", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(Explode(c.delim, c.text), c.want) << "'" << c.text << "'";
}

TEST(CountChar, CountsExactCharacter) {
  EXPECT_EQ(CountChar("230506;1402;CALL;1;59", ';'), 4);
  EXPECT_EQ(CountChar("", ';'), 0);
  EXPECT_EQ(CountChar("aAa", 'a'), 2);
}

TEST(CharacterClasses, DigitsAndLetters) {
  struct Case {
    std::string text;
    bool digits, letters;
  };
  const Case cases[] = {
      {" 0123 ", true, false},    {"12 3", false, false}, {"", false, true},
      {"   ", false, false},      {"12a", false, false},  {"KN", false, true},
      {"kn", false, true},        {"K1", false, false},   {"\t7\n", true, false},
      {"\xC1\xC2", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAllDigits(c.text), c.digits) << "'" << c.text << "'";
    EXPECT_EQ(IsAllLetters(c.text), c.letters) << "'" << c.text << "'";
  }
}

TEST(Padding, FillsButNeverShortens) {
  EXPECT_EQ(PadLeft("42", 5), "   42");
  EXPECT_EQ(PadRight("42", 5), "42   ");
  EXPECT_EQ(ZeroPad("7", 2), "07");
  EXPECT_EQ(ZeroPad("", 2), "00");
  EXPECT_EQ(PadLeft("123456", 3), "123456");
  EXPECT_EQ(PadRight("123456", 3), "123456");
  EXPECT_EQ(ZeroPad("123", 2), "123");
  EXPECT_EQ(PadRight("abc", 3), "abc");
  EXPECT_EQ(PadLeft("x", 0), "x");
}

TEST(StripLeadingZeros, RemovesOnlyLeadingZeros) {
  const std::pair<std::string, std::string> cases[] = {{"007", "7"},   {"0", ""},      {"000", ""},
                                                       {"100", "100"}, {" 07", " 07"}, {"", ""}};
  for (const auto& [in, want] : cases) EXPECT_EQ(StripLeadingZeros(in), want) << in;
}

TEST(CaseInsensitiveOrder, FoldsAsciiLettersOnly) {
  EXPECT_EQ(CompareTextCI("yo2abc", "YO2ABC"), 0);
  EXPECT_LT(CompareTextCI("A", "b"), 0);
  EXPECT_LT(CompareTextCI("AB", "ABC"), 0);
  // Blanks order before digits and digits before letters: right-aligned numbers compare by value.
  EXPECT_LT(CompareTextCI("SOSB     980", "SOSB    1480"), 0);
  EXPECT_LT(CompareTextCI("SOSB    1480", "SOSB    A"), 0);
  EXPECT_GT(CompareTextCI("\xE9", "z"), 0);  // high bytes compare unsigned
  EXPECT_EQ(UpperAscii("kn34\xe9z"), "KN34\xe9Z");
}

TEST(RomanianPrefix, FirstTwoCharactersAmongTheFour) {
  const std::pair<std::string, bool> cases[] = {
      {"YO5AAA", true}, {"YP0HQ", true},   {"YQ9Z", true},   {"YR1BIG", true},
      {"YO", true},     {"YU1AA", false},  {"DL1XX", false}, {"OY1X", false},
      {"", false},      {"yo5aaa", false}, {"O~", false},    {"~Y", false},
  };
  for (const auto& [call, romanian] : cases) EXPECT_EQ(IsRomanianCall(call), romanian) << call;
}

TEST(Scramble, RoundTripsAndHidesText) {
  constexpr auto s = Scrambled(u"Citesc logurile...");
  EXPECT_EQ(Unscramble(s), "Citesc logurile...");
  EXPECT_NE(std::u16string(s.begin(), s.end()), u"Citesc logurile...");
}

}  // namespace
}  // namespace corvane
