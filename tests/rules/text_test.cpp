#include "rules/text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>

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

TEST(EscapeControls, LeavesPrintableTextAndEscapesTheRest) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"Logs144/YO2ABC.edi", "Logs144/YO2ABC.edi"},
      {"", ""},
      {"a\\b", "a\\\\b"},
      {"\\x41", "\\\\x41"},  // must not read back as "A"
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {"\x1B[31mred", "\\x1B[31mred"},
      {"\x7F", "\\x7F"},
      {"a\0b"s, "a\\x00b"},
      {"\x01\x1F", "\\x01\\x1F"},
      // Valid UTF-8 stays, up to four bytes a character.
      {"Bra\xC8\x99ov", "Bra\xC8\x99ov"},  // ș
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},    // €
      {"\xF0\x9F\x93\xBB", "\xF0\x9F\x93\xBB"},
      {"\xC2\xA0", "\xC2\xA0"},  // no-break space: the first character past the C1 controls
      // Bytes that are no UTF-8 character.
      {"\x80", "\\x80"},
      {"\xFF\xFE", "\\xFF\\xFE"},
      {"\xE2\x82", "\\xE2\\x82"},                    // cut short at the end
      {"\xE2\x82x", "\\xE2\\x82x"},                  // cut short before another character
      {"\xC0\xAF", "\\xC0\\xAF"},                    // "/" in two bytes
      {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},           // "/" in three bytes
      {"\xF0\x82\x82\xAC", "\\xF0\\x82\\x82\\xAC"},  // "€" in four bytes
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
      // C1 controls in UTF-8: some terminals act on them (U+009B is CSI).
      {"\xC2\x9B"
       "31m",
       "\\xC2\\x9B31m"},
      {"\xC2\x85", "\\xC2\\x85"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(EscapeControls(text), want) << want;
}

// Reads an escaped text back; "<bad>" when an escape is malformed.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return "<bad>";
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x':
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
          return "<bad>";
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
        break;
      default:
        return "<bad>";
    }
  }
  return out;
}

// Whatever the bytes, the escaped text reads back to them and holds no control a terminal would
// act on.
TEST(EscapeControls, RoundTripsAndLeavesNoControls) {
  std::mt19937 rng(99);
  for (int n = 0; n < 3000; ++n) {
    std::string text(rng() % 40, '\0');
    for (char& c : text) {
      // Often a UTF-8 lead or continuation byte, so that valid and broken sequences both occur.
      const unsigned r = rng();
      c = static_cast<char>(r % 3 == 0 ? 0x80 + (r >> 8) % 0x40 : (r >> 8) & 0xFF);
    }
    const std::string escaped = EscapeControls(text);
    ASSERT_EQ(Unescape(escaped), text) << escaped;
    for (size_t i = 0; i < escaped.size(); ++i) {
      const auto c = static_cast<unsigned char>(escaped[i]);
      ASSERT_TRUE(c >= 0x20 && c != 0x7F) << escaped;
      if (c == 0xC2 && i + 1 < escaped.size()) {
        const auto next = static_cast<unsigned char>(escaped[i + 1]);
        ASSERT_FALSE(next >= 0x80 && next <= 0x9F) << escaped;
      }
    }
  }
}

}  // namespace
}  // namespace corvane
