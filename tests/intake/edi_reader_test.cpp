#include "intake/edi_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "rules/text.h"
#include "state/worklist.h"
#include "tests/support/edi.h"

namespace corvane {
namespace {

using Lines = std::vector<std::string>;

// Feeds the bytes in pieces of the given size; the last piece may be shorter.
LogReading ReadInPieces(std::string_view bytes, size_t piece, RecordList& records) {
  EdiReader reader(records);
  for (size_t at = 0; at < bytes.size(); at += piece) reader.Feed(bytes.substr(at, piece));
  return reader.Finish();
}

void ExpectSameReading(const LogReading& got, const LogReading& want) {
  EXPECT_EQ(got.calls, want.calls);
  EXPECT_EQ(got.call, want.call);
  EXPECT_EQ(got.qsoLines, want.qsoLines);
  EXPECT_EQ(got.linesBeforeCall, want.linesBeforeCall);
  EXPECT_EQ(got.look, want.look);
}

// Pieces cut CR LF pairs, keys and fields at every place the log has.
TEST(EdiReader, PiecesOfAnySizeReadAsTheWholeLog) {
  const std::string log =
      "[REG1TEST;1]\r\n"
      "230506;1400;YO9A;1;59;001;59;001;;KN05PS;100;;;;\r\n"  // before any callsign
      "230506;1401;yo9b;1;59;002;59;001;;KN05PS;100;;;;\r"
      "PCall=yo2a\n"
      "pwwlo=kn17ub\r\n"
      "PSect=SOSB\r"
      "230506;1402;YO9C;1;59;003;59;001;;kn05ps;100;;;;\n"
      "\r\n"
      "psect=momb\r\n"
      "230506;1403;YO9D;1;59;004;59;001;;KN05PS;100;;;;\r"
      "\r"
      "PCALL=YO2B\r\n"
      "230506;1404;YO9E;1;59;005;59;001;;KN05PS;100;;;;\n"
      "\n\r"
      "230506;1405;YO9F;1;59;006;59;001;;KN05PS;100;;;;";  // no line end
  RecordList whole;
  const LogReading want = ReadEdi(log, whole);
  EXPECT_EQ(whole.Lines(), (Lines{
                               ";1;;230506;1400;YO9A;1;59;001;59;001;;KN05PS;100;",
                               ";1;;230506;1401;YO9B;1;59;002;59;001;;KN05PS;100;",
                               "YO2A;1;KN17UB;230506;1402;YO9C;1;59;003;59;001;;KN05PS;100;",
                               "YO2A;4;KN17UB;230506;1403;YO9D;1;59;004;59;001;;KN05PS;100;",
                               "YO2B;4;KN17UB;230506;1404;YO9E;1;59;005;59;001;;KN05PS;100;",
                               "YO2B;4;KN17UB;230506;1405;YO9F;1;59;006;59;001;;KN05PS;100;",
                           }));
  EXPECT_EQ(want.calls, (Lines{"YO2A", "YO2B"}));
  EXPECT_EQ(want.call, "YO2B");
  EXPECT_EQ(want.qsoLines, 6);
  EXPECT_EQ(want.linesBeforeCall, 2);

  for (const size_t piece : {1, 2, 3, 7, 64}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    RecordList records;
    const LogReading got = ReadInPieces(log, piece, records);
    EXPECT_EQ(records.Lines(), whole.Lines());
    ExpectSameReading(got, want);
  }
}

// What a watcher was told of one line.
struct Told {
  int number;
  LineKind kind;
  std::string text, value;
  int separators;
  bool operator==(const Told&) const = default;
};

class Recorder : public LineWatcher {
 public:
  void Seen(const LineSeen& l) override {
    told.push_back({l.number, l.kind, std::string(l.text), std::string(l.value), l.separators});
  }
  std::vector<Told> told;
};

// A check of a log line by line hears of every line once, numbered as an editor numbers them, with
// what the load took from it; pieces change nothing.
TEST(EdiReader, WatcherHearsEveryLineOnceWhateverThePieces) {
  const std::string log =
      "[REG1TEST;1]\r\n"
      "PCall=yo2a\r\n"
      "PWWLO=kn17ub;x\n"
      "PSect=SOSB\r"
      "PBand=144 MHz\r\n"
      "230506;1402;YO9C;1;59;003;59;001;;kn05ps;100;;;;\n"
      "12345;1;2;3\r\n"
      "\r\n"
      "230506;1403;YO9D;1;59\n"
      "230506;1404;YO9E;1;59;004;59;001;;KN05PS;100;;;;";  // no line end
  const std::vector<Told> want = {
      {1, LineKind::Other, "[REG1TEST;1]", "", 0},
      {2, LineKind::Callsign, "PCall=yo2a", "YO2A", 0},
      {3, LineKind::Locator, "PWWLO=kn17ub;x", "KN17UB", 0},
      {4, LineKind::Section, "PSect=SOSB", "SOSB", 0},
      {5, LineKind::Other, "PBand=144 MHz", "", 0},
      {6, LineKind::Qso, "230506;1402;YO9C;1;59;003;59;001;;kn05ps;100;;;;",
       "YO2A;1;KN17UB;230506;1402;YO9C;1;59;003;59;001;;KN05PS;100;", 0},
      {7, LineKind::NotQso, "12345;1;2;3", "", 3},
      {8, LineKind::Other, "", "", 0},
      {9, LineKind::NotQso, "230506;1403;YO9D;1;59", "", 4},
      {10, LineKind::Qso, "230506;1404;YO9E;1;59;004;59;001;;KN05PS;100;;;;",
       "YO2A;1;KN17UB;230506;1404;YO9E;1;59;004;59;001;;KN05PS;100;", 0},
  };
  for (const size_t piece : {log.size(), size_t{1}, size_t{2}, size_t{7}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    RecordList records;
    Recorder recorder;
    EdiReader reader(records, &recorder);
    for (size_t at = 0; at < log.size(); at += piece) reader.Feed(log.substr(at, piece));
    EXPECT_EQ(reader.Finish().qsoLines, 2);
    EXPECT_EQ(recorder.told, want);
  }
}

constexpr std::string_view kHeader = "PCALL=yo2abc\r\nPWWLO=kn05ps\r\nPSECT=mosb\r\n";
constexpr std::string_view kPrefix = "YO2ABC;3;KN05PS";

// The record a line gives after kHeader, written from the rule: the line upper-cased; a QSO line
// has digits in its first five characters and five ";" at least, and gives the callsign, category
// code and locator in force, then its fields 0 to 11.
Lines ReferenceRecords(std::string_view line) {
  const std::string upper = UpperAscii(line);
  if (!IsAllDigits(std::string_view(upper).substr(0, 5)) || CountChar(upper, ';') < 5) return {};
  std::string record(kPrefix);
  for (int f = 0; f < 12; ++f) record += ";" + GetField(upper, f);
  return {record};
}

// Reads the line after kHeader, whole and in pieces of the given size, and tells whether both
// give the reference record.
::testing::AssertionResult ReadsAsTheRuleSays(std::string_view line, std::string_view eol,
                                              size_t piece) {
  const std::string log = std::string(kHeader) + std::string(line) + std::string(eol);
  const Lines want = ReferenceRecords(line);
  RecordList whole, pieces;
  ReadEdi(log, whole);
  ReadInPieces(log, piece, pieces);
  if (whole.Lines() == want && pieces.Lines() == want) return ::testing::AssertionSuccess();
  auto shown = [](const Lines& records) {
    std::string s = "{";
    for (const std::string& r : records) s += " \"" + EscapeControls(r) + "\"";
    return s + " }";
  };
  return ::testing::AssertionFailure()
         << "line \"" << EscapeControls(line) << "\": want " << shown(want) << ", whole "
         << shown(whole.Lines()) << ", in pieces of " << piece << " " << shown(pieces.Lines());
}

TEST(EdiReader, LinesGiveTheRecordsTheRuleSays) {
  using namespace std::string_literals;
  const std::string cases[] = {
      "230506;1432;STN2;1;59;001;59;003;;KN05PS;215;;;;",
      "230506;1432;STN2;1;59",  // four ";"
      "12345;;;;;",
      "  123;1;2;3;4;5",    // blanks before the digits
      "123\t\t;a;b;c;d;e",  // blanks after them
      "\0\0"
      "123;;;;;"s,    // zero bytes are blanks too
      "     ;;;;;;",  // nothing but blanks in the first five
      "1 2 3;;;;;",   // a blank between digits
      "1234;;;;;",    // the first ";" among the first five
      "1;2;3;4;5;6",
      "2305A6;1432;STN2;1;59;001",
      "",
      ";;;;;;",
      "pcall=12345;;;;;",  // a key line is never a QSO line
      "230506 ; 1433 ;\tstn3\t;2;599;002;579;004;X;kn05ps;215;N;KN05;1;D;extra;more",
      "12345;a;b;c;d;e;f;g;h;i;j;k",      // twelve fields exactly
      "12345;a;b;c;d;e;f;g;h;i;j;k;",     // an empty thirteenth
      "12345;a;b;c;d;e;f;g;h;i;j; k ;l",  // the twelfth needs trimming
      "00000; a ;b ; c;d;e",
      "99999;\xC3\xA9t\xC3\xA9;\xFF;\x80;a;b",  // bytes past ASCII stay as they are
      "12345;abcdefgh;ijklmnop;qrstuvwx;yz;é",
      "1234567;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;",
  };
  for (const std::string& line : cases)
    for (const std::string_view eol : {"\r\n", ""}) EXPECT_TRUE(ReadsAsTheRuleSays(line, eol, 3));
}

// Bytes that matter to the rule, and some that must not: ";" often, digits and blanks, letters of
// both cases, zero and tab, bytes past ASCII. Never CR or LF: those end the line.
std::string RandomLine(std::mt19937& rng) {
  using namespace std::string_literals;
  static const std::string kAlphabet =
      ";;;;;;;;;;0123456789   \t\0abcdefpqrsxyzABCDPQRXYZ=-/\x80\xA0\xC3\xE9\xFF"s;
  static const std::string kQsoStart = "0123456789012345678  \t\0x"s;
  const auto pick = [&](const std::string& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
  };
  const size_t length = std::uniform_int_distribution<size_t>(0, 300)(rng);
  std::string line;
  // Half the lines start as a QSO line may, or nearly: few would by chance.
  const bool qsoLike = rng() % 2 == 0;
  for (size_t i = 0; i < length; ++i) line += pick(qsoLike && i < 5 ? kQsoStart : kAlphabet);
  return line;
}

TEST(EdiReader, RandomLinesGiveTheRecordsTheRuleSays) {
  std::mt19937 rng(20230506);
  int qsoLines = 0;
  for (int i = 0; i < 5000; ++i) {
    const std::string line = RandomLine(rng);
    const size_t piece = std::uniform_int_distribution<size_t>(1, 40)(rng);
    const bool withEnd = i % 2 == 0;
    const auto result = ReadsAsTheRuleSays(line, withEnd ? "\r\n" : "", piece);
    ASSERT_TRUE(result) << "random line " << i;
    qsoLines += static_cast<int>(ReferenceRecords(line).size());
  }
  // Both kinds in good number, or the comparison proves little.
  EXPECT_GT(qsoLines, 1000);
  EXPECT_LT(qsoLines, 4000);
}

// Bytes at a position of an endless stream: `lead` (short lines), then a line of `length` bytes
// that starts like a QSO line and holds a ";" every seventh byte, then a line end and `tail`.
class LongLineStream {
 public:
  LongLineStream(std::string lead, uint64_t length, std::string tail)
      : lead_(std::move(lead)), length_(length), tail_("\r\n" + std::move(tail)) {}
  uint64_t Size() const { return lead_.size() + length_ + tail_.size(); }
  void Fill(uint64_t at, std::string& piece, size_t n) const {
    piece.clear();
    const uint64_t end = std::min(at + n, Size());
    for (uint64_t p = at; p < end;) {
      // The body's repeating run is copied a stretch at a time: byte by byte, an unoptimised build
      // takes seconds over a 32 MiB line.
      const uint64_t body = p - lead_.size();
      if (p >= lead_.size() && body >= 5 && body < length_) {
        const uint64_t stretch = std::min({end - p, length_ - body, uint64_t{kRun}});
        piece.append(Run(), static_cast<size_t>(body % 7), static_cast<size_t>(stretch));
        p += stretch;
      } else {
        piece += At(p++);
      }
    }
  }

 private:
  char At(uint64_t p) const {
    if (p < lead_.size()) return lead_[p];
    p -= lead_.size();
    if (p >= length_) return tail_[p - length_];
    if (p < 5) return static_cast<char>('1' + p);
    return p % 7 == 5 ? ';' : 'q';
  }
  static constexpr size_t kRun = 4096;
  // The body from a place of period 7 on: kRun bytes from any of its first 7.
  static const std::string& Run() {
    static const std::string run = [] {
      std::string r(kRun + 7, 'q');
      for (size_t i = 5; i < r.size(); i += 7) r[i] = ';';
      return r;
    }();
    return run;
  }
  std::string lead_;
  uint64_t length_;
  std::string tail_;
};

constexpr std::string_view kLastQso = "230506;1500;YO9Z;1;59;001;59;001;;KN05PS;1;;;;";

// However long a line and however the pieces fall, the reader holds no more of it than it keeps,
// and the lines after it read as ever.
TEST(EdiReader, LongLineTakesBoundedMemory) {
  constexpr size_t k64K = size_t{1} << 16;
  const auto leadOf = [](size_t size) {
    const std::string call = "PCALL=YO2ABC\r\n";
    return call + std::string(size - call.size() - 2, 'Z') + "\r\n";
  };
  struct Case {
    const char* what;
    size_t piece;
    std::string lead;
    uint64_t length;
  };
  const Case cases[] = {
      {"32 MiB line in 64 KiB pieces", k64K, "PCALL=YO2ABC\r\n", uint64_t{1} << 25},
      {"its first 40000 bytes end a piece", k64K, leadOf(k64K - 40000), uint64_t{1} << 20},
      {"pieces of 1000 bytes", 1000, "PCALL=YO2ABC\r\n", uint64_t{1} << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LongLineStream stream(c.lead, c.length, std::string(kLastQso) + "\r\n");
    RecordList records;
    EdiReader reader(records);
    std::string piece;
    size_t most = 0;
    for (uint64_t at = 0; at < stream.Size(); at += c.piece) {
      stream.Fill(at, piece, c.piece);
      reader.Feed(piece);
      most = std::max(most, reader.BufferedBytes());
    }
    const LogReading read = reader.Finish();
    EXPECT_LE(most, EdiReader::kMaxLineKept);
    ASSERT_EQ(read.qsoLines, 2);
    ASSERT_EQ(records.Count(), 2);
    EXPECT_EQ(records.View(0).substr(0, 24), "YO2ABC;1;;12345;QQQQQQ;Q");
    EXPECT_EQ(records[1], "YO2ABC;1;;230506;1500;YO9Z;1;59;001;59;001;;KN05PS;1;");
  }
}

// A line's kind is judged on all of it, even where the reader keeps only its start.
TEST(EdiReader, SeparatorsPastTheKeptStartStillCount) {
  struct Case {
    int early;  // ";" at the line's start
    int late;   // ";" after 200 KiB of field text
    bool qso;
  };
  const Case cases[] = {{0, 5, true}, {4, 1, true}, {4, 0, false}, {0, 4, false}, {2, 2, false}};
  for (const Case& c : cases) {
    const std::string line = "12345" + std::string(static_cast<size_t>(c.early), ';') +
                             std::string(size_t{200} << 10, 'x') +
                             std::string(static_cast<size_t>(c.late), ';');
    const std::string log = "PCALL=YO2ABC\r\n" + line + "\r\n" + std::string(kLastQso);
    for (const size_t piece : {log.size(), size_t{1} << 16, size_t{1000}, size_t{1}}) {
      SCOPED_TRACE(std::to_string(c.early) + " early, " + std::to_string(c.late) +
                   " late, pieces of " + std::to_string(piece));
      RecordList records;
      const LogReading read = ReadInPieces(log, piece, records);
      ASSERT_EQ(records.Count(), c.qso ? 2 : 1);
      EXPECT_EQ(read.qsoLines, records.Count());
      if (c.qso) {
        EXPECT_EQ(records.View(0).substr(0, 15), "YO2ABC;1;;12345");
      }
      EXPECT_EQ(records.View(records.Count() - 1).substr(0, 22), "YO2ABC;1;;230506;1500;");
    }
  }
}

// Each byte of an ASCII text followed (little-endian) or preceded (big-endian) by a zero byte.
std::string Utf16(std::string_view text, bool bigEndian) {
  std::string out;
  for (const char c : text) {
    if (bigEndian) out += '\0';
    out += c;
    if (!bigEndian) out += '\0';
  }
  return out;
}

// What a file without a callsign looks like tells the adjudicator what to ask the station for.
TEST(EdiReader, LookOfAFileWithoutCallsign) {
  const std::string log =
      testing::EdiLog({.call = "YO2ABC", .locator = "KN05PS", .section = "SOSB"},
                      {testing::QsoLine({.call = "YO9Z", .locator = "KN05PS"}),
                       testing::QsoLine({.time = "1501", .call = "YO9Y", .locator = "KN15AA"})});
  std::string binary(3000, '\0');
  std::mt19937 rng(7);
  for (size_t i = 0; i < binary.size(); ++i)
    binary[i] = i % 40 == 0 ? '\0' : static_cast<char>(rng() & 0xFF);
  struct Case {
    const char* what;
    std::string bytes;
    FileLook look;
  };
  const Case cases[] = {
      {"UTF-16 LE with BOM", "\xFF\xFE" + Utf16(log, false), FileLook::Utf16},
      {"UTF-16 BE with BOM", "\xFE\xFF" + Utf16(log, true), FileLook::Utf16},
      {"UTF-16 LE without BOM", Utf16(log, false), FileLook::Utf16},
      {"binary", binary, FileLook::Binary},
      {"plain text", "Dear adjudicator,\r\n\tour log follows.\r\n73 de YO2ABC\r\n", FileLook::Text},
      {"text with accents", "Bun\xC4\x83 ziua,\r\nlog-ul nostru \xEEn curand.\r\n", FileLook::Text},
      {"empty", "", FileLook::Text},
  };
  for (const Case& c : cases) {
    for (const size_t piece : {c.bytes.size() + 1, size_t{7}}) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      RecordList records;
      const LogReading read = ReadInPieces(c.bytes, piece, records);
      EXPECT_TRUE(read.calls.empty());
      EXPECT_EQ(read.look, c.look);
    }
  }
}

}  // namespace
}  // namespace corvane
