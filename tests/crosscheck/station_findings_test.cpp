// Faults of a whole log, shown by its partners agreeing: a log YO9XYZ (KN25AA) that worked nine
// partners two hours apart through the contest, one QSO each, and what each fault makes of it.
#include "crosscheck/station_findings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "crosscheck/analysis.h"
#include "crosscheck/pass.h"
#include "rules/text.h"
#include "tests/crosscheck/band_helper.h"
#include "tests/support/text.h"

namespace corvane {
namespace {

using testing::QsoFields;
using testing::QsoLine;

// The scene leans on this number. k runs 0 to 8, so each partner gets one letter (YO5PA to YO5PI)
// and one digit in its locator (KN10AA to KN18AA). From 10 on, the locator would grow a character.
// The expected counts and the midnight split below are written for nine.
constexpr int kPartners = 9;

// One log before it is turned into EDI text: the header's callsign and locator, then its QSO
// lines. The locator inside a QSO is that of the station worked, not of the log's owner.
struct Log {
  std::string call, locator;
  std::vector<QsoFields> qsos;
};

// The log looked at, its partners, and each QSO as both sides logged it.
struct Scene {
  // The partners' lines copy this callsign and locator while the scene is built. A fault that
  // changes the subject afterwards therefore leaves the partners with the original values, and
  // that disagreement is what the analysis has to notice.
  Log subject{"YO9XYZ", "KN25AA", {}};
  std::vector<Log> partners;
  std::vector<Log> others;  // more logs of the band

  Scene() {
    for (int k = 0; k < kPartners; ++k) {
      const std::string call = "YO5P" + std::string(1, static_cast<char>('A' + k));
      const std::string locator = "KN1" + std::to_string(k) + "AA";
      // Minutes from 00:00 of the first day. k = 4 gives 1380, which is 230506 2300, and k = 5
      // gives 1500, which is 230507 0100. So five QSOs fall before midnight and four after it.
      const int minute = 14 * 60 + 60 + 120 * k;  // from 15:00 of the first day
      const std::string date = minute < 1440 ? "230506" : "230507";
      const std::string time = HhMm(minute % 1440);
      const std::string nr = ZeroPad(std::to_string(k + 1), 3);
      subject.qsos.push_back({.date = date,
                              .time = time,
                              .call = call,
                              .sentNr = nr,
                              .rcvdNr = "010",
                              .locator = locator});
      // The mirror image of the subject's line: same date and time, with sent and received numbers
      // swapped. Without a fault both sides agree on every QSO.
      partners.push_back({call,
                          locator,
                          {{.date = date,
                            .time = time,
                            .call = subject.call,
                            .sentNr = "010",
                            .rcvdNr = nr,
                            .locator = subject.locator}}});
    }
  }

  // Takes a minute within one day, 0 to 1439, so callers reduce it modulo 1440 first and work out
  // the date themselves.
  static std::string HhMm(int minute) {
    return ZeroPad(std::to_string(minute / 60), 2) + ZeroPad(std::to_string(minute % 60), 2);
  }
  // The subject's line of its QSO with partner k moved by `minutes` (the date follows).
  void ShiftOwn(int k, int minutes) {
    QsoFields& q = subject.qsos[static_cast<size_t>(k)];
    // Goes back to minutes from the first midnight, so that a shift can cross into the next day:
    // 230506 2300 moved by 70 is 1450, written as 230507 0010. Only these two dates are known, so
    // the result must stay between 0 and 2879.
    int minute = (q.date == "230507" ? 1440 : 0) + std::stoi(q.time.substr(0, 2)) * 60 +
                 std::stoi(q.time.substr(2)) + minutes;
    q.date = minute < 1440 ? "230506" : "230507";
    q.time = HhMm(minute % 1440);
  }
};

// Writes every log of the scene into band 0 and judges it with the analysis switched on. The
// setting has to be in place before Judge, because the analysis is an optional part of the result.
BandAnalysis Analyze(const Scene& scene) {
  testing::Band band;
  band.st.settings.analysis = true;
  int n = 0;
  // The subject goes first and so becomes 0.edi, the file name the tests expect in a finding.
  // Partners and other logs take the numbers after it.
  std::vector<Log> logs = {scene.subject};
  logs.insert(logs.end(), scene.partners.begin(), scene.partners.end());
  logs.insert(logs.end(), scene.others.begin(), scene.others.end());
  for (const Log& log : logs) {
    std::vector<std::string> lines;
    for (const QsoFields& q : log.qsos) lines.push_back(QsoLine(q));
    band.AddRaw(
        0, std::to_string(n++) + ".edi",
        testing::EdiLog({.call = log.call, .locator = log.locator, .section = "SOSB"}, lines));
  }
  JudgedBand lists = band.Judge(0);
  EXPECT_TRUE(lists.analysis);
  // EXPECT_TRUE does not stop the test, so a missing analysis is replaced by an empty one rather
  // than dereferenced. The failure is already recorded, even for a case that expects no finding.
  return lists.analysis ? *lists.analysis : BandAnalysis{};
}

struct Expected {
  FindingKind kind;
  std::string callsign, suggested;
  int agreeing, partners;
};

// A fault is applied to a fresh scene, and the findings must then match the list in number and
// order. An empty list means that nothing may be reported.
struct Case {
  const char* what;
  std::function<void(Scene&)> fault;
  std::vector<Expected> found;
};

TEST(StationFindings, EachKindAndTheLogsThatOnlyLookLikeIt) {
  const std::vector<Case> cases = {
      {"no fault", [](Scene&) {}, {}},
      {"header locator: the partners all logged another one",
       [](Scene& s) { s.subject.locator = "KN35BB"; },
       {{FindingKind::HeaderLocator, "YO9XYZ", "KN25AA", 9, 9}}},
      {"a station that moved: its header's locator first, then another",
       [](Scene& s) {
         // Six of nine partners contradict the header, but the first three logged its KN25AA. A
         // majority for another locator is thus not enough when the header's own was logged at the
         // start.
         for (int k = 3; k < kPartners; ++k)
           s.partners[static_cast<size_t>(k)].qsos[0].locator = "KN26AA";
       },
       {}},
      {"header callsign: the partners logged a call that sent no log",
       [](Scene& s) { s.subject.call = "YO9XYA"; },
       {{FindingKind::HeaderCall, "YO9XYA", "YO9XYZ", 9, 9}}},
      {"a call with and without /P, both real logs",
       [](Scene& s) {
         // Partners and header agree on the /P call here. The plain YO9XYZ has a log of its own
         // and three QSOs with YO2BIG at 1600, 1610 and 1620, so neither call may be suggested in
         // place of the other.
         s.subject.call = "YO9XYZ/P";
         for (Log& p : s.partners) p.qsos[0].call = "YO9XYZ/P";
         s.others.push_back({"YO9XYZ", "KN25AA", {}});
         s.others.push_back({"YO2BIG", "KN05AA", {}});
         for (int k = 0; k < 3; ++k) {
           const std::string time = "16" + ZeroPad(std::to_string(10 * k), 2);
           s.others[0].qsos.push_back({.time = time, .call = "YO2BIG", .locator = "KN05AA"});
           s.others[1].qsos.push_back({.time = time, .call = "YO9XYZ", .locator = "KN25AA"});
         }
       },
       {}},
      {"sent serial numbers counted from 0",
       [](Scene& s) {
         // 001 becomes 000 and 009 becomes 008, while the partners still hold the numbers they
         // received. The suggestion is what must be added to the log's numbers, hence +1.
         for (QsoFields& q : s.subject.qsos)
           q.sentNr = ZeroPad(std::to_string(std::stoi(q.sentNr) - 1), 3);
       },
       {{FindingKind::SentSerialOffset, "YO9XYZ", "+1", 9, 9}}},
      {"sent reports the partners did not log",
       [](Scene& s) {
         for (QsoFields& q : s.subject.qsos) q.sentRst = "57";
       },
       {{FindingKind::SentReport, "YO9XYZ", "59", 9, 9}}},
      {"one partner copying one report wrong is no fault of the log",
       [](Scene& s) { s.partners[0].qsos[0].rcvdRst = "57"; },
       {}},
      {"date not advanced at midnight",
       [](Scene& s) {
         // Changes only the four lines after midnight, the other five having this date already.
         // That is why 4 of 4 partners are expected and not 9.
         for (QsoFields& q : s.subject.qsos) q.date = "230506";
       },
       {{FindingKind::DateNotAdvanced, "YO9XYZ", "230507", 4, 4}}},
      {"clock jump after the fourth QSO",
       [](Scene& s) {
         // k = 4 is the fifth QSO, moved from 2300 to 2320. The suggestion names that first
         // shifted QSO by the time in the subject's log, followed by the size of the jump.
         for (int k = 4; k < kPartners; ++k) s.ShiftOwn(k, 20);
       },
       {{FindingKind::ClockJump, "YO9XYZ", "230506 2320 +20", 9, 9}}},
      {"clock drift, 16 minutes over the log",
       [](Scene& s) {
         // Shifts grow from 0 to 16 minutes between 1500 and 0700, which is 16 hours, so the rate
         // is 1.0 minute per hour.
         for (int k = 0; k < kPartners; ++k) s.ShiftOwn(k, 2 * k);
       },
       {{FindingKind::ClockDrift, "YO9XYZ", "+1.0 min/h", 9, 9}}},
      {"a constant offset is the clock table's, not a jump or a drift",
       [](Scene& s) {
         for (int k = 0; k < kPartners; ++k) s.ShiftOwn(k, 12);
       },
       {}},
      {"two QSOs late are no segment",
       [](Scene& s) {
         // Half an hour is more than the 20 minutes of the jump above, but only the last two QSOs
         // have it, against five there.
         s.ShiftOwn(7, 30);
         s.ShiftOwn(8, 30);
       },
       {}},
  };
  for (const Case& c : cases) {
    Scene scene;
    c.fault(scene);
    const BandAnalysis a = Analyze(scene);
    // Must stop here on a mismatch, since the loop below indexes the findings by the expected
    // count.
    ASSERT_EQ(a.stationFindings.size(), c.found.size()) << c.what;
    for (size_t k = 0; k < c.found.size(); ++k) {
      const StationFinding& f = a.stationFindings[k];
      const Expected& e = c.found[k];
      EXPECT_EQ(f.kind, e.kind) << c.what;
      EXPECT_EQ(f.callsign, e.callsign) << c.what;
      EXPECT_EQ(f.file, "0.edi") << c.what;
      EXPECT_EQ(f.suggested, e.suggested) << c.what;
      EXPECT_EQ(f.agreeing, e.agreeing) << c.what;
      EXPECT_EQ(f.partners, e.partners) << c.what;
    }
  }
}

// What a finding explains is counted, and the busted calls a wrong header callsign explains are
// listed under it once rather than one by one against its partners.
TEST(StationFindings, WhatAFindingExplains) {
  {
    Scene scene;
    scene.subject.call = "YO9XYA";
    const BandAnalysis a = Analyze(scene);
    ASSERT_EQ(a.stationFindings.size(), 1u);
    EXPECT_EQ(a.stationFindings[0].partnerQsos, kPartners);  // each "No log from YO9XYZ"
    EXPECT_EQ(a.stationFindings[0].qsos, kPartners);         // each of its own, not found
    EXPECT_TRUE(a.busted.empty());
    EXPECT_EQ(a.explained, a.notCounted);
    const std::vector<std::string> lines = StationAnalysis(a).Lines("YO9XYA");
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2],
              "Your log, callsign in the header: 9 of 9 partners logged you as YO9XYZ, a call that "
              "sent no log; it would explain 9 of your QSOs not counted and 9 of your partners'");
    EXPECT_EQ(lines[3], "    the partners' QSOs it explains, logged as YO9XYZ:");
    EXPECT_EQ(lines[4],
              "      YO5PA 230506 1500, YO5PB 230506 1700, YO5PC 230506 1900, YO5PD 230506 2100,");
    EXPECT_EQ(lines[6], "      YO5PI 230507 0700");
    std::string text;
    for (const std::string& line : AnalysisLines(a)) text += line + "\n";
    // The leading newline ties the match to the start of a table row, so the same words inside
    // another line cannot satisfy it.
    EXPECT_NE(text.find("\n  YO9XYA       0.edi            header_call        YO9XYZ          "
                        "          9/9  9, 9\n"),
              std::string::npos)
        << text;
  }
  {
    Scene scene;
    scene.subject.locator = "KN35BB";
    const BandAnalysis a = Analyze(scene);
    ASSERT_EQ(a.stationFindings.size(), 1u);
    EXPECT_EQ(a.stationFindings[0].partnerQsos, kPartners);  // "Qth mismatch" on their side
    EXPECT_EQ(a.stationFindings[0].qsos, kPartners);  // "Qth mismatch (other ham)" on its own
  }
}

}  // namespace
}  // namespace corvane
