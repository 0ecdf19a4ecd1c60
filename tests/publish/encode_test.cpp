// The texts of the data files: UTF-8, JSON strings, CSV fields.
#include "publish/encode.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace corvane {
namespace {

TEST(Utf8, WellFormedOrNot) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"YO2ABC/P", true},
      {"\xC8\x98tefan", true},         // Ș
      {"\xE2\x82\xAC", true},          // €
      {"\xF0\x9F\x93\xBB", true},      // a four-byte character
      {"\xC1", false},                 // Windows-1253 Α
      {"\x80", false},                 // a continuation byte alone
      {"\xE2\x82", false},             // cut short
      {"\xC0\x80", false},             // overlong NUL
      {"\xED\xA0\x80", false},         // a surrogate
      {"\xF4\x90\x80\x80", false},     // past U+10FFFF
      {std::string("a\0b", 3), true},  // NUL is a character
  };
  // A few of the refused ones decoded: ED A0 80 would be U+D800, F4 90 80 80 would be U+110000,
  // and E2 82 is the euro sign without its last byte.
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

TEST(Utf8, NamesKeptWhenUtf8ElseReadAsWindows1253) {
  EXPECT_EQ(NameToUtf8("cover-letter.txt"), "cover-letter.txt");
  EXPECT_EQ(NameToUtf8("\xC8\x98.edi"), "\xC8\x98.edi");
  // C1 followed by E2 is not UTF-8, so the whole name is read as Windows-1253: C1 is U+0391,
  // written CE 91, and E2 is U+03B2, written CE B2.
  EXPECT_EQ(NameToUtf8("\xC1\xE2.edi"), "\xCE\x91\xCE\xB2.edi");  // Αβ
}

TEST(JsonString, EscapesWhatJsonRequiresAndReadsBackTheSame) {
  struct Case {
    std::string text, json;
  };
  // The text with control bytes is built with its length, since a plain literal would end at the
  // leading NUL.
  const Case cases[] = {
      {"", "\"\""},
      {"YO2ABC", "\"YO2ABC\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {std::string("\0\x01\x1F", 3), "\"\\u0000\\u0001\\u001f\""},
      {"\x7F/\xCE\x91", "\"\x7F/\xCE\x91\""},  // DEL, "/" and UTF-8 pass as they are
  };
  for (const Case& c : cases) {
    std::string out;
    AppendJsonString(out, c.text);
    EXPECT_EQ(out, c.json);
    // A second, independent check: a JSON parser has to give back the very text that went in,
    // whatever the escapes look like.
    EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), c.text);
  }
  std::string every;
  // Every ASCII byte but NUL, which has its own case above. Bytes from 0x80 up are left out
  // because alone they are not valid UTF-8.
  for (int b = 1; b < 0x80; ++b) every += static_cast<char>(b);
  std::string out;
  AppendJsonString(out, every);
  EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), every);
}

TEST(CsvField, QuotedOnlyWhenNeededAndNeverAFormula) {
  struct Case {
    std::string text, csv;
  };
  const Case cases[] = {
      {"", ""},
      {"YO2ABC", "YO2ABC"},
      {"Qth mismatch, Rst mismatch,", "\"Qth mismatch, Rst mismatch,\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"\"x", "\"\"\"\"\"x\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {" edge ", "\" edge \""},
      {"in;side", "in;side"},
      // Cells a spreadsheet would run as formulas are made text; the rest stays as it is.
      {"=HYPERLINK(\"http://x.invalid\",\"y\")",
       "\"'=HYPERLINK(\"\"http://x.invalid\"\",\"\"y\"\")\""},
      {"+cmd|x", "'+cmd|x"},
      {"-SUM-1-1-", "'-SUM-1-1-"},
      {"@SUM(1+1)", "'@SUM(1+1)"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"YO2=ABC", "YO2=ABC"},
  };
  // The formula mark goes in before the quoting is decided: a leading tab gets the apostrophe and
  // no quotes, while a carriage return gets both. In ""x each quote is doubled and the cell then
  // wrapped, which makes five quotes before the x.
  for (const Case& c : cases) {
    std::string out;
    AppendCsvField(out, c.text);
    EXPECT_EQ(out, c.csv) << c.text;
  }
}

TEST(Lines, OneObjectOrRecordPerLine) {
  std::string json;
  JsonLine(json)
      .Text("call", "YO2ABC")
      .Number("points", -12)
      .Bool("counted", true)
      .Null("d")
      .Raw("list", "[1, 2]")
      .End();
  EXPECT_EQ(json,
            "{\"call\": \"YO2ABC\", \"points\": -12, \"counted\": true, \"d\": null, \"list\": [1, "
            "2]}");
  EXPECT_TRUE(nlohmann::json::accept(json));

  std::string csv;
  CsvLine(csv).Text("144").Number(2275).Text("a,b").Text("").End();
  CsvLine(csv).Text("x").End();
  // The empty last field still gets its comma, so the record keeps four cells. The second line is
  // appended to the same string after the first one's CR LF.
  EXPECT_EQ(csv, "144,2275,\"a,b\",\r\nx\r\n");
}

}  // namespace
}  // namespace corvane
