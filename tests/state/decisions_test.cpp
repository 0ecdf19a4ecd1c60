// The decisions file read: every kind with its keys, and each way a file can be wrong, named by
// its file, line and column.
#include "state/decisions.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

constexpr const char* kEveryKind = R"toml(
[[decision]]
id = "D1"
kind = "category"
station = ["lz3a", "LZ1KSC"]
band = 144
category = "mosb"
reason = "Section 'multi': a multi-operator club station"
decided = 2016-05-20

[[decision]]
kind = "section_words"
id = "D2"
words = { multi = "MO", "MULTI-OP" = "MO", SINGLE = "SO" }
reason = "free words"

[[decision]]
kind = "use_log"
id = "D3"
station = "YO5BAK"
band = 144
file = "yo5bak_corrected.edi"
reason = "corrected"

[[decision]]
kind = "header"
id = "D4"
band = 144
file = "yo5xyz.edi"
locator = "kn16ss"
reason = "typo"

[[decision]]
kind = "received_serial"
id = "D5"
station = "*"
band = 432
rule = "report_and_serial"
reason = "one field"

[[decision]]
kind = "qso"
id = "D6"
station = "YO2LZA"
band = 144
worked = "YO5TI"
date = "160507"
time = "1432"
action = "refuse"
reason = "verified"

[[decision]]
kind = "penalty"
id = "D7"
station = "YO9XYZ"
percent = 10
reason = "late"

[[decision]]
kind = "disqualify"
id = "D8"
station = "YO9ABC"
reason = "rules"
)toml";

TEST(DecisionsFile, ReadsEveryKindWithItsKeysAndPlace) {
  const DecisionsRead read = ParseDecisions(kEveryKind, "a.toml");
  // Stops the test on an error: a failed read returns no decisions, and the indexing below would
  // run past the end of the list. The size check guards the same indexing.
  ASSERT_EQ(read.error, "");
  const auto& l = read.decisions.list;
  ASSERT_EQ(l.size(), 8u);
  EXPECT_EQ(l[0].kind, DecisionKind::Category);
  // Callsigns are upper-cased on reading, whether the station is written as a list or, as
  // elsewhere in this text, as a single string.
  EXPECT_EQ(l[0].stations, (std::vector<std::string>{"LZ3A", "LZ1KSC"}));
  EXPECT_EQ(l[0].band, 144);
  // The category is kept as a one-character code: "mosb", in lower case here, becomes '3', the
  // same code CodeOfWordCategory gives for "MO" with false.
  EXPECT_EQ(l[0].category, '3');
  // The file holds a bare TOML date, not a string; it is kept as text in the same form.
  EXPECT_EQ(l[0].decided, "2016-05-20");
  EXPECT_EQ(read.decisions.Where(l[0]), "a.toml:2:1");
  EXPECT_EQ(l[1].words.size(), 3u);
  // Band 0 means that the decision names no band and so holds on every band.
  EXPECT_EQ(l[1].band, 0);
  // A file name keeps its lower case, unlike the callsigns and the locator.
  EXPECT_EQ(l[2].file, "yo5bak_corrected.edi");
  EXPECT_EQ(l[3].locator, "KN16SS");
  // D4 corrects only the locator, so the callsign stays empty.
  EXPECT_EQ(l[3].callsign, "");
  EXPECT_EQ(l[4].rule, SerialRule::ReportAndSerial);
  // "ANYONE" appears nowhere in the text; it matches because the station is "*".
  EXPECT_TRUE(l[4].Names("ANYONE"));
  EXPECT_FALSE(l[5].accept);
  EXPECT_EQ(l[5].time, "1432");
  EXPECT_EQ(l[6].percent, 10);
  // A penalty has either points or percent, and the one not given stays 0.
  EXPECT_EQ(l[6].points, 0);
  EXPECT_EQ(l[7].kind, DecisionKind::Disqualify);
}

// A text with nothing in it, or with comments only, is a valid file: no error and no decisions.
// Callers therefore have to look at the error, not at an empty list, to tell that a read failed.
TEST(DecisionsFile, AnEmptyFileHoldsNoDecisions) {
  for (const char* text : {"", "\n# nothing decided yet\n"}) {
    const DecisionsRead read = ParseDecisions(text, "a.toml");
    EXPECT_EQ(read.error, "") << text;
    EXPECT_FALSE(read.decisions.Any()) << text;
  }
}

TEST(DecisionsFile, AWrongFileIsNamedByFileLineAndColumn) {
  const std::string ok =
      "[[decision]]\nid = \"D1\"\nkind = \"disqualify\"\nstation = \"X\"\n"
      "reason = \"r\"\n";
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  };
  // Lines and columns count from 1. A wrong value is reported where the value starts, so 'kind =
  // "bonus"' gives column 8; an unknown key is reported at the key; a missing key or a clash
  // between decisions is reported at the [[decision]] header. In the two-categories case D1 names
  // no band and so covers 432 MHz too, where it meets D2 over station B. In the last case "MULTI"
  // and "multi" count as one word.
  const Case cases[] = {
      {"a syntax error", "[[decision]]\nid = \"D1\nkind = 1\n",
       "a.toml:2:9: Error while parsing string: unescaped control characters other than TAB "
       "(U+0009) are explicitly prohibited"},
      {"an unknown kind", "[[decision]]\nid = \"D1\"\nkind = \"bonus\"\nreason = \"r\"\n",
       "a.toml:3:8: unknown kind \"bonus\" (category, section_words, use_log, header, "
       "received_serial, qso, penalty, disqualify)"},
      {"an unknown key", ok + "points = 3\n",
       "a.toml:6:1: unknown key \"points\" for the kind disqualify"},
      {"a key outside the decisions", "title = \"x\"\n" + ok,
       "a.toml:1:1: unknown key \"title\" (the file holds [contest] and [[decision]] tables only)"},
      {"no reason", "[[decision]]\nid = \"D1\"\nkind = \"disqualify\"\nstation = \"X\"\n",
       "a.toml:1:1: missing key \"reason\""},
      {"an empty station list",
       "[[decision]]\nid = \"D1\"\nkind = \"disqualify\"\nstation = []\nreason = \"r\"\n",
       "a.toml:4:11: the list of stations is empty"},
      {"no such band", ok + "band = 50\n",
       "a.toml:6:8: no such band: 50 (144, 432, 1296, 2300, 5700, 10300 or 24200)"},
      {"a path for a file",
       "[[decision]]\nid = \"D1\"\nkind = \"use_log\"\nstation = \"X\"\nfile = \"../x.edi\"\n"
       "reason = \"r\"\n",
       "a.toml:5:8: \"file\" must be a file name of the band folder, not a path: \"../x.edi\""},
      {"a multi-band category on one band",
       "[[decision]]\nid = \"D1\"\nkind = \"category\"\nstation = \"X\"\nband = 144\n"
       "category = \"SOMB\"\nreason = \"r\"\n",
       "a.toml:5:8: a multi-band category (SOMB, MOMB) takes no band: it holds on every band"},
      {"a penalty of both kinds",
       "[[decision]]\nid = \"D1\"\nkind = \"penalty\"\n"
       "station = \"X\"\npoints = 5\npercent = 5\nreason = \"r\"\n",
       "a.toml:1:1: a penalty needs \"points\" or \"percent\", one of them"},
      {"an id used twice", ok + "\n" + ok,
       "a.toml:7:1: the id \"D1\" is taken by the decision at a.toml:1:1"},
      {"two categories for one station and band",
       "[[decision]]\nid = \"D1\"\nkind = \"category\"\nstation = [\"A\", \"B\"]\n"
       "category = \"SOSB\"\nreason = \"r\"\n\n"
       "[[decision]]\nid = \"D2\"\nkind = \"category\"\nstation = \"B\"\nband = 432\n"
       "category = \"MOSB\"\nreason = \"r\"\n",
       "a.toml:8:1: decision \"D2\" contradicts decision \"D1\" at a.toml:1:1: two categories "
       "for B on 432 MHz"},
      {"one word given two categories",
       "[[decision]]\nid = \"D1\"\nkind = \"section_words\"\nwords = { MULTI = \"MO\" }\n"
       "reason = \"r\"\n[[decision]]\nid = \"D2\"\nkind = \"section_words\"\n"
       "words = { multi = \"SO\" }\nreason = \"r\"\n",
       "a.toml:6:1: decision \"D2\" contradicts decision \"D1\" at a.toml:1:1: the word "
       "\"MULTI\" given two categories on every band"},
  };
  for (const Case& c : cases) {
    const DecisionsRead read = ParseDecisions(c.text, "a.toml");
    EXPECT_EQ(read.error, c.error) << c.what;
    // One error rejects the whole file: in the clash cases D1 is valid by itself and still is not
    // returned.
    EXPECT_FALSE(read.decisions.Any()) << c.what;
  }
}

// The counterpart of the clash above: the same station has two categories, but 144 and 432 do not
// overlap, so both decisions are kept.
TEST(DecisionsFile, CategoriesOnDifferentBandsStandTogether) {
  const DecisionsRead read = ParseDecisions(
      "[[decision]]\nid = \"D1\"\nkind = \"category\"\nstation = \"A\"\nband = 144\n"
      "category = \"SOSB\"\nreason = \"r\"\n[[decision]]\nid = \"D2\"\nkind = \"category\"\n"
      "station = \"A\"\nband = 432\ncategory = \"MOSB\"\nreason = \"r\"\n",
      "a.toml");
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.decisions.list.size(), 2u);
}

TEST(SectionWords, MatchWholeWordsOnly) {
  struct Case {
    const char* text;
    const char* word;
    size_t at;
  };
  // The expected value is the offset of the match from 0, or npos. A blank, a hyphen or the end of
  // the text closes a word, while a further letter does not. In "A MULTIOP MULTI" the match at 2
  // fails because "OP" follows, and the search must go on to the one at 10.
  const Case cases[] = {
      {"MULTI", "MULTI", 0},
      {"MULTI-OP HIGH", "MULTI", 0},
      {"MULTI-OP HIGH", "MULTI-OP", 0},
      {"MULTIBAND", "MULTI", std::string::npos},
      {"B. STATII DE CLUB (3 OP)", "CLUB", 13},
      {"CLUBS", "CLUB", std::string::npos},
      {"A MULTIOP MULTI", "MULTI", 10},
  };
  for (const Case& c : cases) EXPECT_EQ(FindWholeWord(c.text, c.word), c.at) << c.text;
  // The flag moves SO from '1' to '2' and MO from '3' to '4', while CHECK gives '0' even with the
  // flag set.
  EXPECT_EQ(CodeOfWordCategory("SO", false), '1');
  EXPECT_EQ(CodeOfWordCategory("SO", true), '2');
  EXPECT_EQ(CodeOfWordCategory("MO", false), '3');
  EXPECT_EQ(CodeOfWordCategory("MO", true), '4');
  EXPECT_EQ(CodeOfWordCategory("CHECK", true), '0');
}

}  // namespace
}  // namespace corvane
