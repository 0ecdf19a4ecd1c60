// The generator's faults of whole logs against the same band without them: each changes only what
// its kind changes, in the faulty log or in its partners' logs, and the station truth names the
// stations as the logs show them. Then the score of station findings against that truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bench/gen/gen.h"
#include "bench/gen/truth.h"
#include "rules/text.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

constexpr int kEach = 2;  // stations of each kind
const std::string kDay1 = "230506", kDay2 = "230507";
// Fields of a QSO line.
constexpr size_t kDate = 0, kTime = 1, kCall = 2, kSentRst = 4, kSentNr = 5, kLocator = 9;

using Fields = std::vector<std::string>;

// A log's lines cut into fields at ';' (a header line is one field), line ends left out.
std::vector<Fields> ReadLog(const fs::path& path) {
  std::vector<Fields> out;
  for (std::string line : testing::SplitLines(testing::ReadBytes(path.string()))) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(Explode(";", line));
  }
  return out;
}

bool IsQso(const Fields& f) {
  return f.size() > kLocator;
}

// Minutes since 00:00 of the first day.
int Minutes(const Fields& f) {
  return (f[kDate] == kDay2 ? 1440 : 0) + std::stoi(f[kTime].substr(0, 2)) * 60 +
         std::stoi(f[kTime].substr(2, 2));
}

// One character changed (digit for digit, letter for letter), dropped, or two neighbours swapped.
bool OneEditApart(const std::string& a, const std::string& b) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (a.size() == b.size() + 1 || b.size() == a.size() + 1) {
    const std::string& longer = a.size() > b.size() ? a : b;
    for (size_t i = 0; i < longer.size(); ++i)
      if (std::string(longer).erase(i, 1) == (a.size() > b.size() ? b : a)) return true;
    return false;
  }
  if (a.size() != b.size()) return false;
  std::vector<size_t> at;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) at.push_back(i);
  if (at.size() == 1) return digit(a[at[0]]) == digit(b[at[0]]);
  return at.size() == 2 && at[1] == at[0] + 1 && a[at[0]] == b[at[1]] && a[at[1]] == b[at[0]];
}

// A line of a log that differs between the two bands, with the fields no fault has explained yet.
struct Diff {
  size_t line;
  Fields plain, faulty;
  std::set<size_t> open;
};

// One band of 300 logs written without and with station faults, from one seed.
class StationFaultsGen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<testing::TempFolder>();
    gen::Options opt;
    opt.logs = 300;
    opt.qsosPerLog = 120;
    opt.seed = 23;
    opt.folder = folder_->File("plain") + "/";
    gen::WriteBand(opt);
    opt.folder = folder_->File("faulty") + "/";
    opt.stationFaults = kEach;
    opt.stationTruthFile = folder_->File("stations.csv");
    gen::WriteBand(opt);
    truth_ = gen::ReadStationTruth(opt.stationTruthFile);
    for (const char* band : {"plain", "faulty"}) {
      auto& logs = band[0] == 'p' ? plain_ : faulty_;
      for (const auto& e : fs::directory_iterator(folder_->File(band) + "/Logs144"))
        logs[e.path().filename().string()] = ReadLog(e.path());
    }
  }
  static void TearDownTestSuite() { folder_.reset(); }

  static std::unique_ptr<testing::TempFolder> folder_;
  static std::vector<gen::StationFault> truth_;
  static std::map<std::string, std::vector<Fields>> plain_, faulty_;  // by file name
};

std::unique_ptr<testing::TempFolder> StationFaultsGen::folder_;
std::vector<gen::StationFault> StationFaultsGen::truth_;
std::map<std::string, std::vector<Fields>> StationFaultsGen::plain_, StationFaultsGen::faulty_;

TEST_F(StationFaultsGen, EachFaultChangesOnlyWhatItsKindChanges) {
  ASSERT_EQ(truth_.size(), 9u * kEach);
  // A portable twin's log is a log of the plain band under another name: the one that differs in
  // a few lines only (its header call, and a twin it worked).
  std::map<std::string, std::string> plainName;  // faulty band's file -> plain band's
  for (const auto& [name, lines] : faulty_)
    if (plain_.count(name) > 0) plainName[name] = name;
  for (const gen::StationFault& t : truth_) {
    if (t.kind != "portable_twin") continue;
    ASSERT_EQ(plain_.count(t.file), 0u) << t.file;
    const auto& twin = faulty_[t.file];
    size_t fewest = 10;
    for (const auto& [name, lines] : plain_) {
      if (faulty_.count(name) > 0 || lines.size() != twin.size()) continue;
      size_t differing = 0;
      for (size_t i = 0; i < lines.size(); ++i) differing += lines[i] != twin[i];
      if (differing < fewest) {
        fewest = differing;
        plainName[t.file] = name;
      }
    }
    ASSERT_EQ(plainName.count(t.file), 1u) << t.file;
    EXPECT_EQ(faulty_.count(t.suggested + ".EDI"), 1u) << "the twin's log is gone";
  }
  ASSERT_EQ(plainName.size(), plain_.size());
  ASSERT_EQ(faulty_.size(), plain_.size());

  std::map<std::string, std::vector<Diff>> diffs;  // by the faulty band's file name
  for (const auto& [name, from] : plainName) {
    const auto &a = plain_[from], &b = faulty_[name];
    ASSERT_EQ(a.size(), b.size()) << name;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] == b[i]) continue;
      Diff d{i, a[i], b[i], {}};
      for (size_t f = 0; f < std::max(a[i].size(), b[i].size()); ++f)
        if (f >= a[i].size() || f >= b[i].size() || a[i][f] != b[i][f]) d.open.insert(f);
      diffs[name].push_back(d);
    }
  }
  // The QSO lines of the other logs that worked the call (as the plain band has it) and differ in
  // the field.
  const auto partnerLines = [&](const gen::StationFault& t, const std::string& call, size_t field) {
    std::vector<Diff*> out;
    for (auto& [name, list] : diffs)
      if (name != t.file)
        for (Diff& d : list)
          if (IsQso(d.plain) && d.plain[kCall] == call && d.open.count(field) > 0)
            out.push_back(&d);
    return out;
  };
  // The lines of the station's own log that differ in what its partners' faults left open, all
  // explained by the check it is handed to.
  const auto own = [&](const gen::StationFault& t) {
    std::vector<Diff> out;
    for (Diff& d : diffs[t.file])
      if (!d.open.empty()) {
        out.push_back(d);
        d.open.clear();
      }
    return out;
  };
  const auto qsoLines = [&](const gen::StationFault& t) {
    size_t n = 0;
    for (const Fields& f : faulty_[t.file]) n += IsQso(f);
    return n;
  };
  const auto only = [](const Diff& d, std::set<size_t> fields) {
    return std::includes(fields.begin(), fields.end(), d.open.begin(), d.open.end());
  };

  // What changes in other logs, checked first: a station with a fault of its own may have worked
  // a moved station or a twin.
  using Check = std::function<void(const gen::StationFault&)>;
  const std::map<std::string, Check> partnerChecks = {
      {"moved",
       [&](const gen::StationFault& t) {
         const auto lines = partnerLines(t, t.callsign, kLocator);
         size_t partnerQsos = 0;
         for (const auto& [name, logLines] : plain_)
           for (const Fields& f : logLines) partnerQsos += IsQso(f) && f[kCall] == t.callsign;
         // Those after a point between 30 % and 70 % of its log.
         EXPECT_GT(lines.size(), partnerQsos / 4);
         EXPECT_LT(lines.size(), partnerQsos * 3 / 4);
         for (Diff* x : lines) {
           // A partner that miscopied the subsquare miscopies it the same way.
           EXPECT_EQ(x->faulty[kLocator].substr(0, 5), t.suggested.substr(0, 5));
           x->open.erase(kLocator);
         }
       }},
      {"portable_twin",
       [&](const gen::StationFault& t) {
         ASSERT_FALSE(diffs[t.file].empty());
         Diff& header = diffs[t.file].front();
         ASSERT_EQ(header.faulty, Fields{"PCall=" + t.callsign});
         header.open.clear();
         const std::string was = header.plain[0].substr(6);
         const auto lines = partnerLines(t, was, kCall);
         EXPECT_FALSE(lines.empty());
         for (Diff* x : lines) {
           EXPECT_EQ(x->faulty[kCall], t.callsign);
           x->open.erase(kCall);
         }
         for (const auto& [name, logLines] : faulty_)
           for (const Fields& f : logLines) EXPECT_FALSE(IsQso(f) && f[kCall] == was) << name;
       }},
  };
  const std::map<std::string, Check> ownChecks = {
      {"header_locator",
       [&](const gen::StationFault& t) {
         const auto d = own(t);
         ASSERT_EQ(d.size(), 1u);
         EXPECT_EQ(d[0].plain, Fields{"PWWLo=" + t.suggested});
         const std::string written = d[0].faulty[0].substr(6);
         EXPECT_EQ(written.size(), 6u);
         EXPECT_NE(written.substr(0, 4), t.suggested.substr(0, 4)) << "same square";
       }},
      {"header_call",
       [&](const gen::StationFault& t) {
         const auto d = own(t);
         ASSERT_EQ(d.size(), 1u);
         EXPECT_EQ(d[0].plain, Fields{"PCall=" + t.suggested});
         EXPECT_EQ(d[0].faulty, Fields{"PCall=" + t.callsign});
         EXPECT_EQ(t.file, t.suggested + ".EDI");
         EXPECT_TRUE(OneEditApart(t.callsign, t.suggested)) << t.callsign;
         // No log of the band is under that call, and no log worked it.
         EXPECT_EQ(faulty_.count(t.callsign + ".EDI"), 0u);
         for (const auto& [name, lines] : faulty_)
           for (const Fields& f : lines) EXPECT_FALSE(IsQso(f) && f[kCall] == t.callsign) << name;
       }},
      {"sent_serial_offset",
       [&](const gen::StationFault& t) {
         ASSERT_TRUE(t.suggested == "+1" || t.suggested == "-1") << t.suggested;
         const auto d = own(t);
         EXPECT_EQ(d.size(), qsoLines(t));
         for (const Diff& x : d) {
           ASSERT_EQ(x.open, std::set<size_t>{kSentNr}) << x.line;
           EXPECT_EQ(std::stoi(x.faulty[kSentNr]) + std::stoi(t.suggested),
                     std::stoi(x.plain[kSentNr]));
         }
       }},
      {"sent_report",
       [&](const gen::StationFault& t) {
         EXPECT_EQ(t.suggested, "59");
         const auto d = own(t);
         EXPECT_EQ(d.size(), qsoLines(t));
         for (const Diff& x : d) {
           ASSERT_EQ(x.open, std::set<size_t>{kSentRst}) << x.line;
           EXPECT_EQ(x.plain[kSentRst] == "599" ? "579" : "57", x.faulty[kSentRst]);
         }
       }},
      {"date_not_advanced",
       [&](const gen::StationFault& t) {
         EXPECT_EQ(t.suggested, kDay2);
         const auto d = own(t);
         EXPECT_GE(d.size(), 3u);
         for (const Diff& x : d) {
           ASSERT_EQ(x.open, std::set<size_t>{kDate}) << x.line;
           EXPECT_EQ(x.plain[kDate], kDay2);
           EXPECT_EQ(x.faulty[kDate], kDay1);
         }
         for (const Fields& f : faulty_[t.file]) EXPECT_FALSE(IsQso(f) && f[kDate] == kDay2);
       }},
      {"clock_jump",
       [&](const gen::StationFault& t) {
         const auto d = own(t);
         ASSERT_FALSE(d.empty());
         // A tail of the log, every line of it off by the same minutes.
         EXPECT_EQ(d.back().line, faulty_[t.file].size() - 1);
         EXPECT_EQ(d.back().line - d.front().line + 1, d.size());
         const size_t tail = d.size(), all = qsoLines(t);
         EXPECT_GE(tail * 100, all * 29);
         EXPECT_LE(tail * 100, all * 71);
         const int jump = Minutes(d[0].faulty) - Minutes(d[0].plain);
         EXPECT_GE(std::abs(jump), 15);
         EXPECT_LE(std::abs(jump), 60);
         for (const Diff& x : d) {
           EXPECT_TRUE(only(x, {kDate, kTime})) << x.line;
           EXPECT_EQ(Minutes(x.faulty) - Minutes(x.plain), jump) << x.line;
         }
         EXPECT_EQ(t.suggested, d[0].faulty[kDate] + " " + d[0].faulty[kTime] + " " +
                                    (jump > 0 ? "+" : "") + std::to_string(jump));
       }},
      {"clock_drift",
       [&](const gen::StationFault& t) {
         for (const Diff& x : own(t)) EXPECT_TRUE(only(x, {kDate, kTime})) << x.line;
         std::vector<const Fields*> plain, faulty;
         for (const Fields& f : plain_[t.file])
           if (IsQso(f)) plain.push_back(&f);
         for (const Fields& f : faulty_[t.file])
           if (IsQso(f)) faulty.push_back(&f);
         ASSERT_EQ(plain.size(), faulty.size());
         const auto offset = [&](size_t i) { return Minutes(*faulty[i]) - Minutes(*plain[i]); };
         const int drift = offset(plain.size() - 1);
         EXPECT_EQ(offset(0), 0);
         EXPECT_GE(std::abs(drift), 12);
         EXPECT_LE(std::abs(drift), 30);
         const double span = Minutes(*plain.back()) - Minutes(*plain.front());
         // Rounded, and the plain band's times are true but for a few QSOs logged 11 minutes late.
         for (size_t i = 0; i < plain.size(); ++i)
           EXPECT_NEAR(offset(i), drift * (Minutes(*plain[i]) - Minutes(*plain.front())) / span,
                       1.0)
               << i;
         ASSERT_TRUE(std::regex_match(t.suggested, std::regex(R"([+-]\d+\.\d min/h)")))
             << t.suggested;
         EXPECT_EQ(t.suggested[0], drift > 0 ? '+' : '-');
         EXPECT_NEAR(std::stod(t.suggested), drift * 60 / span, 0.1);
       }},
      {"moved",
       [&](const gen::StationFault& t) {
         EXPECT_TRUE(own(t).empty()) << "its own log changed";
         const std::string header = faulty_[t.file][4][0].substr(6);  // PWWLo=
         // The neighbouring square: the same field, the square's number one off.
         EXPECT_EQ(t.suggested.substr(0, 3), header.substr(0, 3));
         EXPECT_EQ(std::abs(t.suggested[3] - header[3]), 1);
         EXPECT_EQ(t.suggested.substr(4), header.substr(4));
       }},
      {"portable_twin",
       [&](const gen::StationFault& t) {
         EXPECT_EQ(t.callsign, t.suggested + "/P");
         EXPECT_EQ(t.file, t.suggested + "_P.EDI");
         EXPECT_TRUE(own(t).empty());
       }},
  };
  for (const auto* checks : {&partnerChecks, &ownChecks})
    for (const gen::StationFault& t : truth_) {
      SCOPED_TRACE(t.kind + " " + t.callsign);
      ASSERT_EQ(ownChecks.count(t.kind), 1u);
      if (checks->count(t.kind) > 0) checks->at(t.kind)(t);
    }
  for (const auto& [name, list] : diffs)
    for (const Diff& d : list) EXPECT_TRUE(d.open.empty()) << name << " line " << d.line;
}

TEST_F(StationFaultsGen, TruthNamesEachStationAsItsLogAndPartnersShowIt) {
  std::map<std::string, int> kinds;
  std::set<std::string> files;
  for (const gen::StationFault& t : truth_) {
    SCOPED_TRACE(t.kind + " " + t.callsign);
    ++kinds[t.kind];
    EXPECT_TRUE(files.insert(t.file).second) << "a station with two faults";
    ASSERT_EQ(faulty_.count(t.file), 1u);
    EXPECT_EQ(faulty_[t.file][3], Fields{"PCall=" + t.callsign});
    // Partners log the true call of a mistyped header.
    const std::string worked = t.kind == "header_call" ? t.suggested : t.callsign;
    int partners = 0, afterMidnight = 0;
    for (const auto& [name, lines] : faulty_) {
      bool holds = false;
      for (const Fields& f : lines) holds |= IsQso(f) && f[kCall] == worked;
      partners += holds;
    }
    for (const Fields& f : plain_[t.file])
      afterMidnight += IsQso(f) && f[kDate] == kDay2 && plain_.count(f[kCall] + ".EDI") > 0;
    EXPECT_EQ(t.partners, partners);
    if (t.kind == "date_not_advanced") {
      EXPECT_GE(afterMidnight, 3);
    }
  }
  for (const char* k : {"header_locator", "header_call", "sent_serial_offset", "sent_report",
                        "date_not_advanced", "clock_jump", "clock_drift", "moved", "portable_twin"})
    EXPECT_EQ(kinds[k], kEach) << k;
}

TEST(StationFaultsGenLimits, RefusesMoreStationsThanTheBandHolds) {
  testing::TempFolder folder;
  gen::Options opt;
  opt.folder = folder.Path() + "/";
  opt.logs = 29;
  opt.qsosPerLog = 20;
  opt.stationFaults = 3;
  EXPECT_THROW(gen::WriteBand(opt), std::runtime_error);
  const std::string bad = folder.File("bad.csv");
  testing::WriteBytes(bad, "kind,callsign,file,suggested,partners\nmoved,YO2AAA,YO2AAA.EDI\n");
  EXPECT_THROW(gen::ReadStationTruth(bad), std::runtime_error);
}

// A finding is right only for a station of its kind in the truth; recall counts the stations with
// at least 3 partners.
TEST(StationFindingsScore, CountsPerKind) {
  const std::vector<gen::StationFault> truth = {
      {"header_call", "YO2AB", "YO2ABC.EDI", "YO2ABC", 40},
      {"header_call", "YO3ABC", "YO3ABD.EDI", "YO3ABD", 2},  // too few partners to be expected
      {"header_locator", "YO5AAA", "YO5AAA.EDI", "KN16AB", 40},
      {"clock_jump", "YO6AAA", "YO6AAA.EDI", "230507 0312 +25", 40},
      {"moved", "YO8AAA", "YO8AAA.EDI", "KN27AA", 40},
      {"portable_twin", "YO9AAA/P", "YO9AAA_P.EDI", "YO9AAA", 40},
  };
  BandAnalysis a;
  const auto find = [&](FindingKind k, const std::string& call) {
    StationFinding f;
    f.kind = k;
    f.callsign = call;
    a.stationFindings.push_back(f);
  };
  find(FindingKind::HeaderCall, "YO2AB");
  find(FindingKind::HeaderCall, "YO2AB");  // twice: once right
  find(FindingKind::HeaderCall, "YO3ABC");
  find(FindingKind::HeaderLocator, "YO8AAA");    // moved
  find(FindingKind::HeaderLocator, "YO9AAA/P");  // a twin
  find(FindingKind::ClockJump, "YO7AAA");        // not in the truth
  find(FindingKind::ClockDrift, "YO6AAA");       // another kind's station
  const gen::StationTruthScore s = gen::ScoreStationFindings(a, truth);

  struct Row {
    FindingKind kind;
    int stations, given, right, recalled;
    double precision, recall;
  };
  const Row rows[] = {
      {FindingKind::HeaderCall, 1, 3, 2, 1, 2.0 / 3, 1.0},
      {FindingKind::HeaderLocator, 1, 2, 0, 0, 0.0, 0.0},
      {FindingKind::ClockJump, 1, 1, 0, 0, 0.0, 0.0},
      {FindingKind::ClockDrift, 0, 1, 0, 0, 0.0, 1.0},
      {FindingKind::SentReport, 0, 0, 0, 0, 1.0, 1.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(FindingKindText(r.kind));
    const auto i = static_cast<size_t>(r.kind);
    EXPECT_EQ(s.stations[i], r.stations);
    EXPECT_EQ(s.given[i], r.given);
    EXPECT_EQ(s.right[i], r.right);
    EXPECT_EQ(s.recalled[i], r.recalled);
    EXPECT_DOUBLE_EQ(s.Precision(r.kind), r.precision);
    EXPECT_DOUBLE_EQ(s.Recall(r.kind), r.recall);
  }
}

}  // namespace
}  // namespace corvane
