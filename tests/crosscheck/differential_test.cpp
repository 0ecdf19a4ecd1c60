// The cross-check's main loop against a plain reference written from the matching rule: for each
// QSO record the reference scans the worked station's whole log, line by line, and builds both
// report lists and the station totals. Generated, roughened and hand-made bands must give the same
// lists and the same station records from both.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/gen/gen.h"
#include "crosscheck/pass.h"
#include "intake/loader.h"
#include "rules/distance.h"
#include "rules/qso_time.h"
#include "rules/text.h"
#include "rules/validators.h"
#include "state/state.h"
#include "state/worklist.h"
#include "tests/support/quiet_state.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

// ---------------------------------------------------------------------------------------------
// The reference: the matching rule read literally, with no index and no cache.

using Fields = TExplodeArray;

// Field k of a split record; a record with fewer fields reads as empty there.
const std::string& F(const Fields& r, int k) {
  static const std::string empty;
  return k < static_cast<int>(r.size()) ? r[static_cast<size_t>(k)] : empty;
}

// Fields 3 to 10, each followed by ";": the start of every report entry about a record.
std::string Fields3To10(const Fields& r) {
  std::string out;
  for (int k = 3; k <= 10; ++k) out += F(r, k) + ";";
  return out;
}

// The received exchange (field 11) is left out and the claimed points close the echo.
std::string Echo(const Fields& r) {
  return Fields3To10(r) + ";" + F(r, 12) + ";" + F(r, 13) + ";";
}

// The worked log's [first, end). Two decisions of the shipped matcher are followed: a callsign of
// LogCalls without a range (its log changed callsign inside the file) is an empty log, and
// positions past QsoList are clamped to it.
std::pair<int, int> LogRange(const ProgramState& st, std::string_view worked, int count) {
  for (const corvane::LogRange& r : st.lists.LogRanges)
    if (CompareTextCI(r.call, worked) == 0)
      return {std::min(r.first, count), std::min(r.end, count)};
  return {0, 0};
}

// The confirmation score of a scanned line against the record, with the messages of the failing
// checks in the order the checks run, and those checks as bits from the first one with a message.
int ConfirmationScore(const Fields& r, const Fields& line, const RunSettings& s,
                      std::string& errorText, unsigned* failed = nullptr) {
  struct Check {
    bool passes;
    int weight;
    const char* message;
  };
  const Check checks[] = {
      {F(r, 5) == F(line, 0), 3, nullptr},
      {F(r, 0) == F(line, 5), 4, nullptr},
      {F(r, 2) == F(line, 12), 1, " Qth mismatch (other ham),"},
      {F(r, 12) == F(line, 2), 1, " Qth mismatch,"},
      {CheckDateTime(F(r, 3), F(line, 3), s.contestDate, s.secondDay, F(r, 4), F(line, 4)), 1,
       " Date/time error,"},
      {F(r, 7) == F(line, 9), 1, " Rst mismatch (other ham),"},
      {F(r, 9) == F(line, 7), 1, " Rst mismatch,"},
      {StripLeadingZeros(F(r, 8)) == StripLeadingZeros(F(line, 10)), 1,
       " Serial mismatch (other ham),"},
      {StripLeadingZeros(F(r, 10)) == StripLeadingZeros(F(line, 8)), 1, " Serial mismatch,"},
      {CheckModeReports(F(r, 6), F(line, 6), F(r, 7), F(line, 7)), 1, " Mode mismatch,"},
  };
  int score = 0, bit = 0;
  if (failed) *failed = 0;
  for (const Check& c : checks) {
    if (c.passes)
      score += c.weight;
    else if (c.message)
      errorText += c.message;
    if (c.message) {
      if (!c.passes && failed) *failed |= 1u << bit;
      ++bit;
    }
  }
  return score;
}

struct ReferenceResult {
  std::vector<std::string> confirmed, errors;
  WorkList stationTable, multibandTable;
  std::vector<QsoOutcome> outcomes;  // what each record's entries say
  std::vector<MatchedLine> matched;  // the line each record was matched with, for the analysis
  // Each double with the record counted for its pair; each QSO not found with the line of the
  // worked log naming the station nearest in time, within 30 minutes, the first of those as near.
  std::vector<OtherLine> doubles, nearest;
};

// The record's moment minus the line's, as the outcome keeps it.
int32_t MinutesApart(const Fields& r, const Fields& line) {
  const auto a = QsoMinute(F(r, 3), F(r, 4)), b = QsoMinute(F(line, 3), F(line, 4));
  return a && b ? *a - *b : MatchedLine::kNoMinutes;
}

ReferenceResult ReferencePass(const ProgramState& st) {
  ReferenceResult out;
  out.stationTable = st.lists.StationTable;
  out.multibandTable = st.lists.MultibandTable;
  const RecordList& qsos = st.lists.QsoList;
  const int count = qsos.Count();
  // Every record split once, as the scans read each line many times.
  std::vector<Fields> lookup;
  lookup.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) lookup.push_back(Explode(";", qsos.View(i)));

  out.outcomes.assign(static_cast<size_t>(count), QsoOutcome{});
  out.matched.assign(static_cast<size_t>(count), MatchedLine{});
  WorkList pairKeys(ListKind::Sorted), candidates(ListKind::Sorted);
  std::map<std::string, int> countedOf;  // upper-cased pair key -> the record that counted it
  // The failed checks and the line of each candidate text, of the first line that gave it.
  std::map<std::string, std::pair<unsigned, int>> candidateLines;
  std::string prevConfirmed, prevError = "$$$";
  long long points = 0;  // 64 bits like the matcher's; these bands stay far below 32 anyway
  int confirmedCount = 0, romanianCount = 0;

  for (int i = 0; i < count; ++i) {
    const Fields& r = lookup[static_cast<size_t>(i)];
    const std::string own = F(r, 0), worked = F(r, 5), echo = Echo(r);
    // As the shipped matcher decides: a record whose own callsign has no station record (QSO lines
    // before the log's callsign) is left out of the pass altogether.
    if (out.stationTable.IndexOfName(own) < 0) continue;
    int matches = 0;
    QsoOutcome& outcome = out.outcomes[static_cast<size_t>(i)];
    MatchedLine& matched = out.matched[static_cast<size_t>(i)];
    SetStationField(out.stationTable, own, 0, F(r, 1));
    SetStationField(out.multibandTable, own, 8, F(r, 1));

    if (own != prevConfirmed) {
      out.confirmed.push_back("   ");
      out.confirmed.push_back(own);
    }
    prevConfirmed = own;
    if (own != prevError) {
      out.errors.push_back("  ");
      out.errors.push_back("======  Errors on " + own + " log  ======");
      points = confirmedCount = romanianCount = 0;
    }
    outcome.flags |= QsoOutcome::kJudged;
    prevError = own;

    if (st.lists.LogCalls.Find(worked) < 0) {
      out.errors.push_back(echo + " No log from " + worked);
      outcome.flags |= QsoOutcome::kNoLog;
      continue;
    }

    const auto [first, end] = LogRange(st, worked, count);
    for (int j = first; j < end; ++j) {
      const Fields& line = lookup[static_cast<size_t>(j)];
      std::string errorText;
      unsigned failed = 0;
      const int score = ConfirmationScore(r, line, st.settings, errorText, &failed);
      if (score == 15) {
        const std::string key = own + "-" + worked;
        if (matched.line == MatchedLine::kNoLine) {
          matched.line = qsos.Offset(j);
          matched.minutes = MinutesApart(r, line);
        }
        if (pairKeys.Find(key) >= 0) {
          out.errors.push_back(echo + " Double, already counted");
          out.doubles.push_back(
              {static_cast<uint32_t>(i), static_cast<uint32_t>(countedOf.at(UpperAscii(key)))});
          outcome.flags |= QsoOutcome::kDouble;
        } else {
          outcome.flags |= QsoOutcome::kCounted;
          const int32_t distance = LocatorDistance(F(r, 12), F(line, 12));
          if (IsRomanianCall(worked)) ++romanianCount;
          out.confirmed.push_back(Fields3To10(r) + ";" + F(r, 12) + ";" + std::to_string(distance) +
                                  ";");
          points += static_cast<long long>(distance) * st.settings.bandMultiplier;
          ++confirmedCount;
          SetStationField(out.stationTable, own, 2, std::to_string(points));
          SetStationField(out.multibandTable, own, st.settings.bandNumber, std::to_string(points));
          SetStationField(out.stationTable, own, 3, std::to_string(confirmedCount));
          SetStationField(out.stationTable, own, 4, std::to_string(romanianCount));
          pairKeys.Add(key);
          countedOf.emplace(UpperAscii(key), i);
        }
        ++matches;
      } else if (score >= 13) {
        const std::string candidate = ZeroPad(std::to_string(score), 2) + "   " + echo + errorText;
        candidates.Add(candidate);
        candidateLines.try_emplace(candidate, failed, j);
      }
    }
    if (!candidates.Empty()) {
      const std::string& chosen = candidates[candidates.Count() - 1];
      out.errors.push_back(chosen.substr(5, 145));
      ++matches;
      const auto [failed, j] = candidateLines.at(chosen);
      outcome.flags |= QsoOutcome::kPartial;
      matched.mismatches = static_cast<uint8_t>(failed);
      if (matched.line == MatchedLine::kNoLine) {
        matched.line = qsos.Offset(j);
        matched.minutes = MinutesApart(r, lookup[static_cast<size_t>(j)]);
      }
      candidates.Clear();
      candidateLines.clear();
    }
    if (matches == 0) {
      out.errors.push_back(echo + " No such qso found on " + worked + " log, ");
      outcome.flags |= QsoOutcome::kNotFound;
      const auto mine = QsoMinute(F(r, 3), F(r, 4));
      OtherLine near{static_cast<uint32_t>(i), 0, MatchedLine::kNoMinutes};
      for (int j = first; j < end && mine; ++j) {
        const Fields& line = lookup[static_cast<size_t>(j)];
        const auto theirs = QsoMinute(F(line, 3), F(line, 4));
        if (F(line, 0) != worked || F(line, 5) != own || !theirs) continue;
        const int apart = *mine - *theirs;
        if (std::abs(apart) <= 30 &&
            (near.minutes == MatchedLine::kNoMinutes || std::abs(apart) < std::abs(near.minutes)))
          near = {static_cast<uint32_t>(i), static_cast<uint32_t>(j), apart};
      }
      if (near.minutes != MatchedLine::kNoMinutes) out.nearest.push_back(near);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Comparing the two.

::testing::AssertionResult SameLines(const char* what, const std::vector<std::string>& reference,
                                     const std::vector<std::string>& matcher) {
  const size_t n = std::min(reference.size(), matcher.size());
  for (size_t i = 0; i < n; ++i)
    if (reference[i] != matcher[i])
      return ::testing::AssertionFailure()
             << what << " differ at " << i << "\n  reference: [" << reference[i]
             << "]\n  matcher:   [" << matcher[i] << "]";
  if (reference.size() != matcher.size()) {
    const bool refLonger = reference.size() > matcher.size();
    return ::testing::AssertionFailure()
           << what << ": reference has " << reference.size() << " lines, matcher " << matcher.size()
           << "; first extra line at " << n << " (" << (refLonger ? "reference" : "matcher")
           << "): [" << (refLonger ? reference[n] : matcher[n]) << "]";
  }
  return ::testing::AssertionSuccess();
}

// Runs the reference on the loaded state, then the matcher, and compares everything both produce.
ReferenceResult ExpectSameAsReference(ProgramState& st) {
  ReferenceResult want = ReferencePass(st);
  const JudgedBand got = MatchQsos(st);
  EXPECT_TRUE(SameLines("error lists", want.errors, got.errors.Lines()));
  EXPECT_TRUE(SameLines("confirmed lists", want.confirmed, got.confirmed.Lines()));
  EXPECT_TRUE(SameLines("StationTable", want.stationTable.Lines(), st.lists.StationTable.Lines()));
  EXPECT_TRUE(
      SameLines("MultibandTable", want.multibandTable.Lines(), st.lists.MultibandTable.Lines()));

  // Again, telling what became of each record: the same lists, and outcomes that say what the
  // reference's entries say. The tables are written whole by each pass, so they stay the same.
  st.settings.analysis = true;  // which asks the pass for them
  const JudgedBand told = MatchQsos(st);
  st.settings.analysis = false;
  const std::vector<QsoOutcome>& outcomes = told.outcomes;
  EXPECT_EQ(told.matched.size(), want.matched.size());
  EXPECT_TRUE(SameLines("error lists, outcomes told", want.errors, told.errors.Lines()));
  EXPECT_TRUE(SameLines("confirmed lists, outcomes told", want.confirmed, told.confirmed.Lines()));
  EXPECT_TRUE(SameLines("StationTable, outcomes told", want.stationTable.Lines(),
                        st.lists.StationTable.Lines()));
  EXPECT_EQ(outcomes.size(), want.outcomes.size());
  const size_t n = std::min({outcomes.size(), want.outcomes.size(), told.matched.size()});
  for (size_t i = 0; i < n; ++i) {
    const QsoOutcome &a = want.outcomes[i], &b = outcomes[i];
    const MatchedLine &am = want.matched[i], &bm = told.matched[i];
    if (a.flags != b.flags || am.mismatches != bm.mismatches || am.line != bm.line ||
        am.minutes != bm.minutes) {
      ADD_FAILURE() << "outcome of record " << i << " ["
                    << st.lists.QsoList.View(static_cast<int>(i)) << "]: reference flags "
                    << int(a.flags) << " mismatches " << int(am.mismatches) << " line " << am.line
                    << " minutes " << am.minutes << "; matcher flags " << int(b.flags)
                    << " mismatches " << int(bm.mismatches) << " line " << bm.line << " minutes "
                    << bm.minutes;
      break;
    }
  }
  const auto sameOthers = [](const char* what, const std::vector<OtherLine>& a,
                             const std::vector<OtherLine>& b) {
    EXPECT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
      if (a[i].record != b[i].record || a[i].other != b[i].other || a[i].minutes != b[i].minutes) {
        ADD_FAILURE() << what << " differ at " << i << ": reference record " << a[i].record
                      << " other " << a[i].other << " minutes " << a[i].minutes
                      << "; matcher record " << b[i].record << " other " << b[i].other
                      << " minutes " << b[i].minutes;
        break;
      }
  };
  sameOthers("doubles", want.doubles, told.doubles);
  sameOthers("nearest lines", want.nearest, told.nearest);
  return want;
}

void PrepareState(ProgramState& st, const std::string& programFolder, int bandItem) {
  st.settings.programFolder = programFolder;
  ApplyContestDate(st.settings, {2023, 5, 6});
  ApplyBandItem(st.settings, bandItem);
  st.settings.bandItem = bandItem;
}

int CountEnding(const std::vector<std::string>& lines, std::string_view tail) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.size() >= tail.size() && std::string_view(l).substr(l.size() - tail.size()) == tail;
  }));
}

int CountHolding(const std::vector<std::string>& lines, std::string_view part) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(part) != std::string::npos;
  }));
}

// ---------------------------------------------------------------------------------------------
// Roughening a generated band: shapes the generator never writes.

std::vector<std::string> ReadFileLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  const std::string text = buf.str();
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

void WriteFileLines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& l : lines) out << l << "\r\n";
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

bool IsQso(const std::string& line) {
  return IsAllDigits(line.substr(0, 5)) && CountChar(line, ';') >= 5;
}

std::string Join(const Fields& f) {
  std::string out;
  for (size_t k = 0; k < f.size(); ++k) out += (k ? ";" : "") + f[k];
  return out;
}

// One or two items of a QSO line changed, each of which one check of the score notices.
std::string NearCopy(const std::string& line, std::mt19937& rng) {
  using Change = void (*)(Fields&);
  static constexpr Change kChanges[] = {
      [](Fields& f) { f[0] = "230508"; },                          // not a contest day
      [](Fields& f) { f[1] = f[1] == "1359" ? "1358" : "1359"; },  // far from the other side's time
      [](Fields& f) { f[3] = f[3] == "1" ? "2" : "1"; },           // the other mode
      [](Fields& f) { f[4] = "55"; },                              // sent RST
      [](Fields& f) { f[5] += "9"; },                              // sent number
      [](Fields& f) { f[6] = "55"; },                              // received RST
      [](Fields& f) { f[7] += "9"; },                              // received number
      [](Fields& f) { f[9] = "KN00AA"; },                          // received locator
  };
  Fields f = Explode(";", line);
  for (int n = 1 + static_cast<int>(rng() % 2); n > 0; --n)
    kChanges[rng() % std::size(kChanges)](f);
  return Join(f);
}

// Into every log, by chance: a repeated QSO line (doubles), near copies of a line (competing
// partial candidates), the callsign line in lower case, QSO lines before the callsign line (records
// owned by nobody), a section that changes inside the log, a callsign that changes inside the log
// (one callsign in LogCalls without a range). Then one more log under a sender's callsign.
void Roughen(const std::string& bandFolder, int logs, uint32_t seed) {
  std::mt19937 rng(seed * 7919u + 17u);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(bandFolder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::vector<std::string> lines = ReadFileLines(bandFolder + name);
    std::vector<std::string> qsos;
    for (const std::string& l : lines)
      if (IsQso(l)) qsos.push_back(l);
    if (qsos.empty()) continue;
    const auto pick = [&] { return qsos[rng() % qsos.size()]; };
    if (rng() % 3 == 0) lines.push_back(pick());
    if (rng() % 3 == 0) {
      const std::string base = pick();
      for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n)
        lines.push_back(NearCopy(base, rng));
      if (rng() % 2 == 0) lines.push_back(lines.back());  // an identical candidate counts once
    }
    if (rng() % 8 == 0)
      for (std::string& l : lines)
        if (l.rfind("PCall=", 0) == 0) {
          l = "pcall=" + l.substr(6);
          std::transform(l.begin(), l.end(), l.begin(),
                         [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        }
    if (rng() % 12 == 0) lines.insert(lines.begin() + 1, pick());
    if (rng() % 12 == 0) {
      lines.push_back("PSECT=CHECK");
      lines.push_back(pick());
    }
    if (rng() % 16 == 0) {
      lines.push_back("PCALL=" +
                      gen::SenderCall(static_cast<int>(rng() % static_cast<uint32_t>(logs))));
      lines.push_back(pick());
    }
    WriteFileLines(bandFolder + name, lines);
  }
  // A second log under a sender's callsign, read before or after the first one.
  const std::string& source = names[rng() % names.size()];
  std::vector<std::string> copy;
  for (const std::string& l : ReadFileLines(bandFolder + source))
    if (!IsQso(l) || rng() % 2 == 0) copy.push_back(l);
  WriteFileLines(bandFolder + (rng() % 2 ? "0SECOND.EDI" : "ZSECOND.EDI"), copy);
}

// ---------------------------------------------------------------------------------------------
// Generated bands.

struct BandCase {
  const char* name;
  int logs, qsosPerLog;
  uint32_t seed;
  int errorPercent, noLogPercent;
  int bandItem;
  bool roughen;
};

void PrintTo(const BandCase& c, std::ostream* os) {
  *os << c.name;
}

class GeneratedBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(GeneratedBand, MatcherGivesTheListsAndTotalsOfThePlainScan) {
  const BandCase& c = GetParam();
  testing::TempFolder folder;
  gen::Options opt;
  opt.folder = folder.Path() + "/";
  opt.band = BandTable()[static_cast<size_t>(c.bandItem)].label;
  opt.logs = c.logs;
  opt.qsosPerLog = c.qsosPerLog;
  opt.seed = c.seed;
  opt.errorPercent = c.errorPercent;
  opt.noLogPercent = c.noLogPercent;
  const gen::Result band = gen::WriteBand(opt);
  if (c.roughen) Roughen(band.bandFolder, c.logs, c.seed);

  testing::QuietState st;
  PrepareState(st, folder.Path() + "/", c.bandItem);
  LoadLogs(st);
  ASSERT_GT(st.lists.QsoList.Count(), 0);
  const ReferenceResult ref = ExpectSameAsReference(st);

  // The comparison means something only if the band reached the outcomes it was made for.
  EXPECT_GT(ref.confirmed.size(), 2 * static_cast<size_t>(c.logs));
  if (c.errorPercent == 0 && c.noLogPercent == 0 && !c.roughen) {
    EXPECT_EQ(ref.errors.size(), 2 * static_cast<size_t>(c.logs))
        << "a clean band has station headers only";
  }
  if (c.errorPercent > 0) {
    EXPECT_GT(CountHolding(ref.errors, "mismatch"), 0);
    EXPECT_GT(CountHolding(ref.errors, " No such qso found on "), 0);
  }
  if (c.noLogPercent > 0) {
    EXPECT_GT(CountHolding(ref.errors, " No log from "), 0);
  }
  if (c.roughen) {
    EXPECT_GT(CountEnding(ref.errors, " Double, already counted"), 0);
    EXPECT_GT(st.lists.StationTable.Count(), c.logs) << "the second log under a sender's callsign";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bands, GeneratedBand,
    ::testing::Values(
        // name, logs, QSOs per log, seed, error %, no-log %, band item, roughened
        BandCase{"Clean", 40, 10, 1, 0, 0, 0, false},
        BandCase{"Errors6", 60, 20, 2, 6, 5, 0, false},
        BandCase{"Errors25", 80, 24, 3, 25, 20, 0, false},
        BandCase{"Errors60", 100, 30, 4, 60, 50, 0, false},
        BandCase{"NoLogOnly", 50, 24, 5, 0, 40, 6, false},
        BandCase{"RoughErrors0", 40, 20, 6, 0, 10, 0, true},
        BandCase{"RoughErrors6", 80, 20, 7, 6, 5, 6, true},
        BandCase{"RoughErrors25", 100, 20, 8, 25, 5, 3, true},
        BandCase{"RoughErrors60", 150, 16, 9, 60, 30, 0, true}),
    [](const ::testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Hand-made bands.

// The band whose expected lists the matcher's own tests spell out.
TEST(DifferentialFixture, MatcherGivesTheListsOfThePlainScan) {
  testing::QuietState st;
  PrepareState(st, std::string(CORVANE_TEST_DATA) + "/fixture/", 0);
  LoadLogs(st);
  ExpectSameAsReference(st);
}

void WriteLog(const std::string& dir, const std::string& file, const std::string& text) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir + file, std::ios::binary) << text;
}

// Identical QSOs logged twice on both sides, partial candidates scoring 13 and 14 side by side, and
// a log whose callsign line is in lower case while the other logs name it in upper case.
TEST(DifferentialHandMade, DoublesCompetingCandidatesAndCaseOfCallsigns) {
  testing::TempFolder folder;
  const std::string dir = folder.Path() + "/" + BandTable()[0].folder;
  const std::string head = "[REG1TEST;1]\r\nTDate=20230506;20230507\r\n";
  WriteLog(dir, "A.EDI",
           head +
               "PCALL=YO2AAA\r\nPWWLO=KN05AA\r\nPSECT=SOSB\r\n[QSORecords;5]\r\n"
               "230506;1400;YO3BBB;1;59;001;59;001;;KN15BB;1;;;;\r\n"
               "230506;1400;YO3BBB;1;59;001;59;001;;KN15BB;1;;;;\r\n"
               "230506;1500;DL1CCC;1;59;002;59;005;;JN59CC;1;;;;\r\n"
               "230506;1600;yo3bbb;1;59;003;59;002;;KN15BB;1;;;;\r\n"
               "230507;0100;YO3BBB/P;2;599;4;599;7;;KN15BB;1;;;;\r\n");
  WriteLog(dir, "B.EDI",
           head +
               "pcall= yo3bbb \r\nPWWLO=kn15bb\r\nPSECT=mosb\r\n[QSORecords;3]\r\n"
               "230506;1400;YO2AAA;1;59;001;59;001;;KN05AA;1;;;;\r\n"
               "230506;1400;YO2AAA;1;59;001;59;001;;KN05AA;1;;;;\r\n"
               "230506;1600;yo2aaa;1;59;002;59;003;;kn05aa;1;;;;\r\n");
  // Against YO2AAA's 1500 QSO: received RST wrong (14), that and the serial (13), sent RST wrong
  // (14, the text that sorts last), and one of them twice.
  const std::string longPoints(120, '7');
  WriteLog(dir, "C.EDI",
           head +
               "PCALL=DL1CCC\r\nPWWLO=JN59CC\r\nPSECT=MOSB\r\n[QSORecords;5]\r\n"
               "230506;1500;YO2AAA;1;59;005;57;002;;KN05AA;1;;;;\r\n"
               "230506;1500;YO2AAA;1;59;005;57;009;;KN05AA;1;;;;\r\n"
               "230506;1502;YO2AAA;1;55;005;59;002;;KN05AA;" +
               longPoints +
               ";;;;\r\n"
               "230506;1502;YO2AAA;1;55;005;59;002;;KN05AA;" +
               longPoints +
               ";;;;\r\n"
               "230506;1501;YO2AAA;1;59;005;59;002;;KN05AA;1;;;;\r\n");

  testing::QuietState st;
  PrepareState(st, folder.Path() + "/", 0);
  LoadLogs(st);
  const ReferenceResult ref = ExpectSameAsReference(st);

  // Each side counts its 1400 QSO once; the rest of the lines between the pair are doubles: two for
  // the repeat and one for the 1600 QSO, on each side.
  EXPECT_EQ(CountEnding(ref.errors, " Double, already counted"), 8);
  // Counted by the 1501 line and still reported with the best near match beside it.
  EXPECT_EQ(CountHolding(ref.errors, "230506;1500;DL1CCC;1;59;002;59;005;;JN59CC;1; Rst mismatch,"),
            1);
  EXPECT_EQ(CountHolding(ref.errors, " No log from YO3BBB/P"), 1);
  const auto longEntry = std::find_if(
      ref.errors.begin(), ref.errors.end(),
      [&](const std::string& l) { return l.find(longPoints.substr(0, 60)) != std::string::npos; });
  ASSERT_NE(longEntry, ref.errors.end());
  EXPECT_EQ(longEntry->size(), 145u);
}

// Lists put together by hand, with what a load never produces: callsigns that differ only in case
// between LogCalls, LogRanges, the records and the station records, a log range that reaches past
// the end of QsoList, a LogCalls callsign without range, and a record owned by nobody.
TEST(DifferentialHandMade, CallsignsDifferingOnlyInCaseInTheLists) {
  testing::QuietState st;
  PrepareState(st, "/nonexistent/", 0);
  for (const char* call : {"YO2AAA", "YO3BBB", "DL1CCC", "OK1DDD"}) st.lists.LogCalls.Add(call);
  st.lists.LogRanges = {{"YO2AAA", 0, 3}, {"yo3bbb", 3, 6}, {"DL1CCC", 6, 99}};
  for (const char* r : {
           "YO2AAA;1;KN05AA;230506;1400;YO3BBB;1;59;001;59;001;;KN15BB;1;",
           "YO2AAA;1;KN05AA;230506;1401;yo3bbb;1;59;002;59;002;;KN15BB;1;",
           "YO2AAA;1;KN05AA;230506;1402;OK1DDD;1;59;003;59;003;;JN69DD;1;",
           "YO3BBB;1;KN15BB;230506;1400;YO2AAA;1;59;001;59;001;;KN05AA;1;",
           "yo3bbb;3;KN15BB;230506;1401;YO2AAA;1;59;002;59;002;;KN05AA;1;",
           ";1;;230506;1400;YO2AAA;1;59;001;59;001;;KN05AA;1;",
           "DL1CCC;4;JN59CC;230506;1403;yo2aaa;1;59;001;59;004;;KN05AA;1;",
           "DL1CCC;4;JN59CC;230506;1404;OK1DDD;2;599;002;599;005;;JN69DD;1;",
           "OK1DDD;0;JN69DD;230506;1404;DL1CCC;2;599;005;599;002;;JN59CC;1;",
       })
    st.lists.QsoList.Add(r);
  for (const char* call : {"YO2AAA", "YO3BBB", "DL1CCC", "OK1DDD"}) {
    st.lists.StationTable.Add(NewStationRecord(call));
    st.lists.MultibandTable.Add(NewStationRecord(call));
  }
  const ReferenceResult ref = ExpectSameAsReference(st);
  // "yo3bbb" reaches YO3BBB's log through both lists, whose names ignore case; the full matches
  // against the lines that name the stations in the other case are doubles, as pair keys ignore
  // case.
  EXPECT_EQ(CountEnding(ref.errors, " Double, already counted"), 2);
  // The worked call must equal the line's own callsign exactly.
  EXPECT_EQ(CountHolding(ref.errors, " No such qso found on yo2aaa log, "), 1);
  // OK1DDD has no range: an empty log. DL1CCC's range is cut at the end of QsoList.
  EXPECT_EQ(CountHolding(ref.errors, " No such qso found on OK1DDD log, "), 2);
  EXPECT_EQ(CountHolding(ref.confirmed, "230506;1404;DL1CCC;"), 1);
}

// A QSO not found in a log that names the station in many lines: of the two lines as near in
// time, one before and one after, the one earlier in the list is told, whatever their order in
// time.
TEST(DifferentialHandMade, NearestOfTwoLinesAsNearIsTheFirstInTheList) {
  testing::QuietState st;
  PrepareState(st, "/nonexistent/", 0);
  for (const char* call : {"YO2AAA", "YO3BBB"}) {
    st.lists.LogCalls.Add(call);
    st.lists.StationTable.Add(NewStationRecord(call));
    st.lists.MultibandTable.Add(NewStationRecord(call));
  }
  st.lists.LogRanges = {{"YO2AAA", 0, 1}, {"YO3BBB", 1, 33}};
  st.lists.QsoList.Add("YO2AAA;1;KN05AA;230506;1600;YO3BBB;1;59;901;59;902;;JN00AA;1;");
  st.lists.QsoList.Add("YO3BBB;1;KN15BB;230506;1603;YO2AAA;1;59;001;59;001;;KN05AA;1;");
  for (int i = 0; i < 30; ++i)
    st.lists.QsoList.Add("YO3BBB;1;KN15BB;230506;15" + ZeroPad(std::to_string(i), 2) +
                         ";YO2AAA;1;59;" + ZeroPad(std::to_string(i + 2), 3) +
                         ";59;001;;KN05AA;1;");
  st.lists.QsoList.Add("YO3BBB;1;KN15BB;230506;1557;YO2AAA;1;59;040;59;001;;KN05AA;1;");
  const ReferenceResult ref = ExpectSameAsReference(st);
  ASSERT_FALSE(ref.nearest.empty());
  EXPECT_EQ(ref.nearest[0].record, 0u);
  EXPECT_EQ(ref.nearest[0].other, 1u);
  EXPECT_EQ(ref.nearest[0].minutes, -3);
}

// ---------------------------------------------------------------------------------------------
// Pairs that worked each other many times: the matcher searches their lines through an index of
// their own (by moment and by the items each side sent) rather than scanning them for each record.

struct HeavyCase {
  const char* name;
  int qsos;  // QSOs of the first station, spread over its partners
  int partners;
  int spanMinutes;   // the QSOs' moments spread over this many minutes from 13:50 of the first day
  int roughPercent;  // share of QSOs changed on one side
  uint32_t seed;
  const char* firstDay;  // the contest's days as the records write them
  const char* secondDay;
};

void PrintTo(const HeavyCase& c, std::ostream* os) {
  *os << c.name;
}

// The date and time of minute m after 13:50 of the first day.
std::pair<std::string, std::string> HeavyMoment(const HeavyCase& c, int m) {
  m += 13 * 60 + 50;
  const std::string day = m < 1440 ? c.firstDay : c.secondDay;
  m %= 1440;
  return {day, ZeroPad(std::to_string(m / 60), 2) + ZeroPad(std::to_string(m % 60), 2)};
}

// One side of a QSO changed the way a logger gets it wrong, or a hostile log on purpose: moments
// at and just past the tolerance and the contest's edges, another day, a time that is no time,
// busted or lower-case calls, numbers without or with more leading zeros, no number, one number
// for many QSOs, a report, mode or locator wrong, and two of these at once.
void RoughenSide(Fields& f, const HeavyCase& c, int minute, std::mt19937& rng) {
  const auto moved = [&](int by) {
    const auto [d, t] = HeavyMoment(c, std::max(0, minute + by));
    f[3] = d;
    f[4] = t;
  };
  for (int n = 1 + static_cast<int>(rng() % 4 == 0); n > 0; --n) {
    switch (rng() % 16) {
      case 0:
        moved(static_cast<int>(rng() % 15) - 7);
        break;
      case 1:
        f[4] = rng() % 2 ? "1359" : "1400";
        break;
      case 2:
        f[3] = f[3] == c.firstDay ? c.secondDay : c.firstDay;
        break;
      case 3:
        f[3] = "230508";
        break;
      case 4:
        f[4] = rng() % 2 ? "14a0" : "140";
        break;
      case 5:
        f[5] += "X";
        break;
      case 6:
        std::transform(f[5].begin(), f[5].end(), f[5].begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        break;
      case 7:
        f[8] = StripLeadingZeros(f[8]);
        break;
      case 8:
        f[10] = "00" + f[10];
        break;
      case 9:
        f[rng() % 2 ? 8 : 10] = "";
        break;
      case 10:
        f[8] = "001";
        break;
      case 11:
        f[rng() % 2 ? 7 : 9] = f[6] == "2" ? "579" : "57";
        break;
      case 12:
        f[6] = f[6] == "1" ? "6" : "1";
        break;
      case 13:
        f[12] = "KN00AA";
        break;
      case 14:
        f[2] = "JN00AA";
        break;
      default:
        moved(rng() % 2 ? 30 : -31);
        break;
    }
  }
}

// The band straight into the lists, so that the records may carry days the load would refuse.
void BuildHeavyBand(ProgramState& st, const HeavyCase& c) {
  std::mt19937 rng(c.seed);
  const std::string heavy = "YO2HVY";
  std::vector<std::string> calls = {heavy};
  for (int p = 0; p < c.partners; ++p) calls.push_back("YO" + std::to_string(3 + p) + "P" + "AB");
  const auto locator = [](size_t i) { return "KN" + ZeroPad(std::to_string(i * 11), 2) + "AA"; };
  std::vector<std::vector<std::string>> logs(calls.size());
  std::vector<int> serial(calls.size(), 0);
  for (int n = 0; n < c.qsos; ++n) {
    const size_t p = 1 + static_cast<size_t>(n % c.partners);
    ++serial[p];
    const int minute = n * c.spanMinutes / c.qsos;
    const auto [day, time] = HeavyMoment(c, minute);
    const std::string mode = rng() % 5 == 0 ? "2" : "1", rst = mode == "2" ? "599" : "59";
    const std::string mine = ZeroPad(std::to_string(n + 1), 3),
                      theirs = ZeroPad(std::to_string(serial[p]), 3);
    Fields a = {heavy, "1", locator(0), day, time,       calls[p], mode, rst,
                mine,  rst, theirs,     "",  locator(p), "1",      ""};
    Fields b = {calls[p], "1", locator(p), day, time,       heavy, mode, rst,
                theirs,   rst, mine,       "",  locator(0), "1",   ""};
    bool keepA = true, keepB = true;
    if (static_cast<int>(rng() % 100) < c.roughPercent) {
      const bool first = rng() % 2 == 0;
      if (rng() % 10 == 0)
        (first ? keepA : keepB) = false;  // not logged on one side
      else
        RoughenSide(first ? a : b, c, minute, rng);
    }
    if (keepA) logs[0].push_back(Join(a));
    if (keepB) logs[p].push_back(Join(b));
    if (keepA && keepB && rng() % 40 == 0) {  // logged again on both sides: doubles
      logs[0].push_back(logs[0].back());
      logs[p].push_back(logs[p].back());
    }
  }
  // Lines out of time order, so that list order and time order part.
  for (std::vector<std::string>& log : logs)
    for (size_t i = 0; i + 3 < log.size(); ++i)
      if (rng() % 6 == 0) std::swap(log[i], log[i + 1 + rng() % 3]);
  int at = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    st.lists.LogCalls.Add(calls[i]);
    const int end = at + static_cast<int>(logs[i].size());
    st.lists.LogRanges.push_back({calls[i], at, end});
    for (const std::string& r : logs[i]) st.lists.QsoList.Add(r);
    st.lists.StationTable.Add(NewStationRecord(calls[i]));
    st.lists.MultibandTable.Add(NewStationRecord(calls[i]));
    at = end;
  }
}

class HeavyPair : public ::testing::TestWithParam<HeavyCase> {};

TEST_P(HeavyPair, IndexedPairsGiveTheListsAndLinesOfThePlainScan) {
  const HeavyCase& c = GetParam();
  testing::QuietState st;
  PrepareState(st, "/nonexistent/", 0);
  st.settings.contestDate = c.firstDay;
  st.settings.secondDay = c.secondDay;
  BuildHeavyBand(st, c);
  const ReferenceResult ref = ExpectSameAsReference(st);

  // The comparison means something only if the pairs reached every outcome. A pair counts once
  // (each station's two framing lines and one QSO a partner): every further full match is a double.
  EXPECT_EQ(ref.confirmed.size(), 4u * static_cast<size_t>(c.partners) + 2);
  EXPECT_GT(CountEnding(ref.errors, " Double, already counted"), c.qsos);
  EXPECT_GT(CountHolding(ref.errors, "mismatch,"), 0);
  EXPECT_GT(CountHolding(ref.errors, " Date/time error,"), 0);
  if (std::string_view(c.firstDay) == "230506") {
    EXPECT_GT(CountHolding(ref.errors, " No such qso found on "), 0);
    EXPECT_FALSE(ref.nearest.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, HeavyPair,
    ::testing::Values(
        // name, QSOs, partners, span in minutes, roughened %, seed, first day, second day
        HeavyCase{"TwoStationsOverTheWholeContest", 360, 1, 1440, 30, 11, "230506", "230507"},
        HeavyCase{"FourPartnersCrowdedInTime", 480, 4, 60, 40, 12, "230506", "230507"},
        HeavyCase{"ManyQsosAMinuteAcrossMidnight", 300, 2, 660, 50, 13, "230506", "230507"},
        // Days whose digits the date and time check cannot read: every moment passes.
        HeavyCase{"DaysWithoutNumbers", 160, 2, 600, 40, 14, "2305AA", "2305AB"}),
    [](const ::testing::TestParamInfo<HeavyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
