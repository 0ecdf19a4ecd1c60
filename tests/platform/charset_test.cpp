#include "platform/charset.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "platform/cp1253.h"  // IsValidUtf8, written apart from the decoder under test

namespace corvane {
namespace {

constexpr LogCharset kAllCharsets[] = {LogCharset::Auto, LogCharset::Utf8, LogCharset::Cp1250,
                                       LogCharset::Cp1251, LogCharset::Cp1253};

struct DetectCase {
  std::string text, callsign;
  LogCharset want;
  std::string wantUtf8;
};

TEST(CharsetDetect, ReadsTheCodePageFromTheText) {
  const DetectCase cases[] = {
      {"YO2KAB Radioclub 73", "LZ1AB", LogCharset::Utf8, "YO2KAB Radioclub 73"},
      {"", "SV1AB", LogCharset::Utf8, ""},
      {"\xEF\xBB\xBFKN05OS", "YO2AB", LogCharset::Utf8, "KN05OS"},
      {"Ia\xC5\x9Fi", "LZ1AB", LogCharset::Utf8, "Iaşi"},
      {"\xEF\xBB\xBFIa\xC5\x9Fi", "LZ1AB", LogCharset::Utf8, "Iaşi"},
      {"\xD0\x9F\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xB4\xD0\xB8\xD0\xB2", "YO2AB", LogCharset::Utf8,
       "Пловдив"},
      {"Radioclubul B\xE2rlad", "YO8KAB", LogCharset::Cp1250, "Radioclubul Bârlad"},
      {"Radioclubul B\xE2rlad", "LZ1AB", LogCharset::Cp1250, "Radioclubul Bârlad"},
      {"Ia\xBAi", "SV1AB", LogCharset::Cp1250, "Iaşi"},
      {"Radioclubul Jude\xFE"
       "ean Ia\xBAi",
       "R3AB", LogCharset::Cp1250, "Radioclubul Judeţean Iaşi"},
      {"\xD0\xE0\xE4\xE8\xEE\xEA\xEB\xF3\xE1 \xCF\xEB\xEE\xE2\xE4\xE8\xE2", "LZ1KPL",
       LogCharset::Cp1251, "Радиоклуб Пловдив"},
      {"\xD0\xE0\xE4\xE8\xEE\xEA\xEB\xF3\xE1 \xCF\xEB\xEE\xE2\xE4\xE8\xE2", "YO2AB",
       LogCharset::Cp1251, "Радиоклуб Пловдив"},
      {"\xD0\xE0\xE4\xE8\xEE\xEA\xEB\xF3\xE1 \xCF\xEB\xEE\xE2\xE4\xE8\xE2", "SV1AB",
       LogCharset::Cp1251, "Радиоклуб Пловдив"},
      {"\xB8\xED\xF9\xF3\xE7 \xD1\xE1\xE4\xE9\xEF\xE5\xF1\xE1\xF3\xE9\xF4\xE5\xF7\xED\xFE\xED "
       "\xC5\xEB\xEB\xDC\xE4\xEF\xF2",
       "SV1AB", LogCharset::Cp1253, "Ένωση Ραδιοερασιτεχνών Ελλάδος"},
      {"\xB8\xED\xF9\xF3\xE7 \xD1\xE1\xE4\xE9\xEF\xE5\xF1\xE1\xF3\xE9\xF4\xE5\xF7\xED\xFE\xED "
       "\xC5\xEB\xEB\xDC\xE4\xEF\xF2",
       "LZ1AB", LogCharset::Cp1253, "Ένωση Ραδιοερασιτεχνών Ελλάδος"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wantUtf8 + " / " + c.callsign);
    EXPECT_EQ(DetectLogCharset(c.text, c.callsign), c.want);
    EXPECT_EQ(LogTextToUtf8(c.text, LogCharset::Auto, c.callsign), c.wantUtf8);
  }
}

TEST(CharsetDetect, CallsignSettlesWhatTheTextCannot) {
  const DetectCase cases[] = {
      // One letter in every candidate: č, и, θ.
      {"\xE8", "LZ1AB", LogCharset::Cp1251, "и"},
      {"\xE8", "YO2AB", LogCharset::Cp1250, "č"},
      {"\xE8", "SV1AB", LogCharset::Cp1253, "θ"},
      {"\xE8", "DL1AB", LogCharset::Cp1250, "č"},
      {"\xE8", "", LogCharset::Cp1250, "č"},
      {"\xE8", " lz1ab", LogCharset::Cp1251, "и"},
      {"\xE8", "R3AB", LogCharset::Cp1251, "и"},
      {"\xE8", "UT5AB", LogCharset::Cp1251, "и"},
      {"\xE8", "EW1AB", LogCharset::Cp1251, "и"},
      {"\xE8", "SZ1AB", LogCharset::Cp1253, "θ"},
      {"\xE8", "J42AB", LogCharset::Cp1253, "θ"},
      {"\xE8", "SO9AB", LogCharset::Cp1250, "č"},
      {"\xE8", "SU1AB", LogCharset::Cp1250, "č"},
      {"\xE8", "UQ1AB", LogCharset::Cp1250, "č"},
      {"\xE8", "EX8AB", LogCharset::Cp1250, "č"},
      {"\xE8", "HG5A", LogCharset::Cp1250, "č"},
      {"\xE8", "E71AB", LogCharset::Cp1250, "č"},
      {"\xE8", "Z", LogCharset::Cp1250, "č"},
      // No evidence: a euro sign in Windows-1251 scores best, yet below 1.
      {"\x88", "YO2AB", LogCharset::Cp1250, "\xEF\xBF\xBD"},
      {"\x88", "LZ1AB", LogCharset::Cp1251, "€"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.callsign);
    EXPECT_EQ(DetectLogCharset(c.text, c.callsign), c.want);
    EXPECT_EQ(LogTextToUtf8(c.text, LogCharset::Auto, c.callsign), c.wantUtf8);
  }
}

struct DecodeCase {
  std::string text;
  LogCharset charset;
  std::string want;
};

// The reader cuts a header text at 60 bytes, maybe inside a UTF-8 letter: the half letter at the
// end of a text so cut decides nothing, and is dropped from the text shown. At the end of a
// shorter text, or inside one, a lone byte counts as before.
TEST(CharsetDetect, ALetterCutAtTheEndOfAHeaderTextDecidesNothing) {
  // A text of `head` made 60 bytes long with dots, then the first byte of "ș".
  const auto cut = [](std::string head) {
    head.resize(59, '.');
    return head + "\xC8";
  };
  struct Case {
    std::string club, callsign;
    LogCharset want;
    std::string shown;
  };
  const Case cases[] = {
      // UTF-8 letters before the cut one, or none.
      {cut("Radioclubul Jude\xC8\x9B"
           "ean Constan\xC8\x9B"
           "a"),
       "YO4KCC", LogCharset::Utf8, "Radioclubul Județean Constanța" + std::string(27, '.')},
      {cut("Radioclubul Judetean Constanta"), "YO4KCC", LogCharset::Utf8,
       "Radioclubul Judetean Constanta" + std::string(29, '.')},
      // Windows-1250: "ș" before the end decides, the cut byte ("Č" there) is the text's own.
      {cut("Radioclubul Ia\xBAi"), "SV1AB", LogCharset::Cp1250,
       "Radioclubul Iaşi" + std::string(43, '.') + "Č"},
      // Not cut (under 60 bytes): its last byte is a letter ("ă") and counts.
      {"Casa de Cultura Pucioas\xE3", "SV1AB", LogCharset::Cp1250, "Casa de Cultura Pucioasă"},
      // Cut inside a letter, but not at the end: ill-formed, Windows-1250 by the callsign.
      {"Radioclubul \xC8"
       "Constanta",
       "YO4KCC", LogCharset::Cp1250, "Radioclubul ČConstanta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(DetectHeaderCharset({c.callsign, "SOSB", c.club, "", "KN44AA"}, 60, c.callsign),
              c.want);
    EXPECT_EQ(LogTextToUtf8(c.club, c.want, c.callsign), c.shown);
  }
}

TEST(CharsetDecode, ForcedCharsetOverridesDetection) {
  const DecodeCase cases[] = {
      {"Ia\xBAi", LogCharset::Cp1250, "Iaşi"},
      {"Ia\xBAi", LogCharset::Cp1251, "Iaєi"},
      {"Ia\xBAi", LogCharset::Cp1253, "IaΊi"},
      {"Ia\xBAi", LogCharset::Utf8, "Ia\xEF\xBF\xBDi"},
      {"\xEF\xBB\xBFIa\xBAi", LogCharset::Cp1250, "Iaşi"},
      {"Ia\xC5\x9Fi", LogCharset::Cp1250, "IaĹźi"},
      {"\xCF\xEB\xEE\xE2\xE4\xE8\xE2", LogCharset::Cp1250, "Ďëîâäčâ"},
      {"\xCF\xEB\xEE\xE2\xE4\xE8\xE2", LogCharset::Cp1251, "Пловдив"},
      {"YO2KAB", LogCharset::Cp1253, "YO2KAB"},
      // Bytes the code page leaves unassigned.
      {"a\x81"
       "b",
       LogCharset::Cp1250,
       "a\xEF\xBF\xBD"
       "b"},
      {"\x98", LogCharset::Cp1251, "\xEF\xBF\xBD"},
      {"\xC5\xD2\xFF", LogCharset::Cp1253, "Ε\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LogTextToUtf8(c.text, c.charset, "SV1AB"), c.want) << LogCharsetName(c.charset);
}

TEST(CharsetDecode, IllFormedUtf8BecomesReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  const DecodeCase cases[] = {
      {"A\xFF"
       "B",
       LogCharset::Utf8, "A" + r + "B"},
      {"\x80", LogCharset::Utf8, r},
      {"\xE2\x82", LogCharset::Utf8, ""},  // a euro sign cut short at the end is dropped
      {"\xE2\x82"
       "A",
       LogCharset::Utf8, r + "A"},
      {"\xF0\x9F\x93"
       "x",
       LogCharset::Utf8, r + "x"},
      {"\xC0\xAF", LogCharset::Utf8, r + r},                  // overlong "/"
      {"\xE0\x80\xAF", LogCharset::Utf8, r + r + r},          // overlong "/"
      {"\xED\xA0\x80", LogCharset::Utf8, r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", LogCharset::Utf8, r + r + r + r},  // past U+10FFFF
      {"\xF0\x9F\x93\xBB\xED\x9F\xBF", LogCharset::Utf8, "\xF0\x9F\x93\xBB\xED\x9F\xBF"},
      {"\xEF\xBB\xBF\xFF", LogCharset::Utf8, r},
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", LogCharset::Utf8, "\xEF\xBB\xBFx"},  // only the first is a BOM
  };
  for (const auto& c : cases) EXPECT_EQ(LogTextToUtf8(c.text, c.charset), c.want) << c.text;
}

TEST(CharsetDecode, OutputIsAlwaysWellFormedUtf8) {
  // Bytes leaning towards UTF-8 lead and continuation bytes, where decoders go wrong.
  std::mt19937 random(1253);
  std::uniform_int_distribution<int> length(0, 24), anyByte(0, 255), highByte(0x80, 0xFF);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n)
      text += static_cast<char>(round % 2 ? highByte(random) : anyByte(random));
    for (const LogCharset charset : kAllCharsets) {
      const std::string out = LogTextToUtf8(text, charset, "YO2AB");
      ASSERT_TRUE(IsValidUtf8(out))
          << LogCharsetName(charset) << " " << testing::PrintToString(text);
      if (charset == LogCharset::Utf8 && IsValidUtf8(text) && !text.starts_with("\xEF\xBB\xBF")) {
        ASSERT_EQ(out, text);
      }
    }
  }
}

TEST(CharsetDecode, LongTextsKeepEverythingAroundUnassignedBytes) {
  // iconv works through its input in pieces; a replacement near a piece boundary must not end it.
  const std::pair<LogCharset, std::string> cases[] = {
      {LogCharset::Cp1250, "č"}, {LogCharset::Cp1251, "и"}, {LogCharset::Cp1253, "θ"}};
  for (const auto& [charset, letter] : cases) {
    std::string in, want;
    for (int i = 0; i < 20000; ++i) {
      in += "a\x98\xE8";
      want += "a\xEF\xBF\xBD" + letter;
    }
    in += "END";
    want += "END";
    EXPECT_EQ(LogTextToUtf8(in, charset), want) << LogCharsetName(charset);
  }
}

TEST(CharsetNames, ParsesTheKnownNamesInAnyCase) {
  const std::pair<std::string, std::optional<LogCharset>> cases[] = {
      {"auto", LogCharset::Auto},
      {"AUTO", LogCharset::Auto},
      {"utf-8", LogCharset::Utf8},
      {"UTF-8", LogCharset::Utf8},
      {"cp1250", LogCharset::Cp1250},
      {"Windows-1250", LogCharset::Cp1250},
      {"CP1251", LogCharset::Cp1251},
      {"windows-1251", LogCharset::Cp1251},
      {"cp1253", LogCharset::Cp1253},
      {"WINDOWS-1253", LogCharset::Cp1253},
      {"", std::nullopt},
      {"cp1252", std::nullopt},
      {"windows-125", std::nullopt},
      {"cp12500", std::nullopt},
      {" utf-8", std::nullopt},
      {"latin2", std::nullopt},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(ParseLogCharset(name), want) << name;
}

TEST(CharsetNames, NamesReadBack) {
  for (const LogCharset charset : kAllCharsets)
    EXPECT_EQ(ParseLogCharset(LogCharsetName(charset)), charset) << LogCharsetName(charset);
}

}  // namespace
}  // namespace corvane
