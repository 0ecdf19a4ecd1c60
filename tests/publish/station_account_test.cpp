// The account of a log in its station report: for each kind of entry of the error report, the
// other side of the QSO as it stands in the other log; what a copying error cost the other
// station; the claimed score against the checked one; and why a station stands at 0 points.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/publish/published_contest.h"
#include "tests/support/poppler.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::EdiLog;
using testing::PublishedContest;
using testing::QsoFields;
using testing::QsoLine;
using Lines = std::vector<std::string>;

// One band with one entry of every kind in YO2AAA's part of the error report: a serial number it
// copied wrong (which costs YO5BBB the QSO too), a station that sent no log, a QSO YO8CCC logged
// 20 minutes later with other numbers, and a QSO with YO3DDD logged twice. DL1EEE and HA1FFF work
// only each other (no Romanian station), YO6GGG sends a check log.
void WriteBand(const std::string& folder) {
  fs::create_directories(folder + "/_Res");
  fs::copy_file(CORVANE_LETTERHEAD_SOURCE, folder + "/_Res/Antet_VLQ.png");
  fs::create_directories(folder + "/Logs144");
  const auto log = [&](const std::string& file, const std::string& call, const std::string& locator,
                       const std::string& section, std::vector<QsoFields> qsos) {
    Lines lines;
    for (const QsoFields& q : qsos) lines.push_back(QsoLine(q));
    testing::WriteBytes(
        folder + "/Logs144/" + file,
        EdiLog({.call = call, .locator = locator, .section = section, .band = "144 MHz"}, lines));
  };
  log("A.EDI", "YO2AAA", "KN05PS", "SOSB",
      {{.time = "1500", .call = "YO5BBB", .sentNr = "001", .rcvdNr = "010", .locator = "KN17UB"},
       {.time = "1510", .call = "YO9XXX", .sentNr = "002", .rcvdNr = "001", .locator = "KN15AA"},
       {.time = "1520", .call = "YO8CCC", .sentNr = "003", .rcvdNr = "004", .locator = "KN37OC"},
       {.time = "1530", .call = "YO3DDD", .sentNr = "004", .rcvdNr = "001", .locator = "KN34AK"},
       {.time = "1530", .call = "YO3DDD", .sentNr = "004", .rcvdNr = "001", .locator = "KN34AK"}});
  log("B.EDI", "YO5BBB", "KN17UB", "SOSB",
      {{.time = "1500", .call = "YO2AAA", .sentNr = "011", .rcvdNr = "001", .locator = "KN05PS"}});
  log("C.EDI", "YO8CCC", "KN37OC", "SOSB",
      {{.time = "1540", .call = "YO2AAA", .sentNr = "005", .rcvdNr = "009", .locator = "KN05PS"}});
  log("D.EDI", "YO3DDD", "KN34AK", "SOSB",
      {{.time = "1530", .call = "YO2AAA", .sentNr = "001", .rcvdNr = "004", .locator = "KN05PS"},
       {.time = "1550", .call = "YO6GGG", .sentNr = "002", .rcvdNr = "001", .locator = "KN16SS"}});
  log("E.EDI", "DL1EEE", "JO62QM", "SOSB",
      {{.time = "1600", .call = "HA1FFF", .sentNr = "001", .rcvdNr = "001", .locator = "JN87AA"}});
  log("F.EDI", "HA1FFF", "JN87AA", "SOSB",
      {{.time = "1600", .call = "DL1EEE", .sentNr = "001", .rcvdNr = "001", .locator = "JO62QM"}});
  log("G.EDI", "YO6GGG", "KN16SS", "CHECK",
      {{.time = "1550", .call = "YO3DDD", .sentNr = "001", .rcvdNr = "002", .locator = "KN34AK"}});
}

// The account block of a station's site page (the text under its heading), entities read back.
Lines Account(const PublishedContest& c, const std::string& call) {
  const std::string page = testing::ReadBytes(c.Out("site/144/stations/" + call + ".html"));
  const size_t heading = page.find("<h2>Account of the log</h2>\n<pre>");
  EXPECT_NE(heading, std::string::npos) << call;
  if (heading == std::string::npos) return {};
  const size_t from = page.find("<pre>", heading) + 5, to = page.find("</pre>", from);
  std::string text = page.substr(from, to - from);
  for (const auto& [entity, c] :
       {std::pair{"&#39;", "'"}, std::pair{"&quot;", "\""}, std::pair{"&lt;", "<"},
        std::pair{"&gt;", ">"}, std::pair{"&amp;", "&"}})
    for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
      text.replace(at, std::string(entity).size(), c);
  Lines lines = testing::SplitLines(text);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

TEST(StationAccount, EachKindOfEntryWithTheOtherSideAndTheFigures) {
  testing::TempFolder base;
  WriteBand(base.Path());
  PublishedContest c(base.Path(), {2023, 5, 6});
  c.Run({.exportFormats = {.csv = false, .json = true}, .site = true, .siteLang = "en"}, {0});

  EXPECT_EQ(
      Account(c, "YO2AAA"),
      (Lines{
          "The other side of each QSO not counted:",
          "230506 1500 YO5BBB: Serial mismatch; the line of YO5BBB:",
          "   YO5BBB line 7: 230506;1500;YO2AAA;1;59;011;59;001;;KN05PS;1;;;;",
          "   you logged receiving 010 from YO5BBB; YO5BBB logged sending 011",
          "   your copying error also cost YO5BBB this QSO (its YO5BBB line 7)",
          "230506 1510 YO9XXX: No log from YO9XXX; no other log has it: a unique",
          "230506 1520 YO8CCC: No such qso found on YO8CCC log; its line naming you "
          "nearest in time, 20 minutes apart:",
          "   YO8CCC line 7: 230506;1540;YO2AAA;1;59;005;59;009;;KN05PS;1;;;;",
          "   you logged 230506 1520; YO8CCC logged 230506 1540 (20 minutes apart)",
          "   you logged sending 003; YO8CCC logged receiving 009",
          "   you logged receiving 004 from YO8CCC; YO8CCC logged sending 005",
          "230506 1530 YO3DDD: Double, already counted; counted before, with your",
          "   YO2AAA line 10: 230506;1530;YO3DDD;1;59;004;59;001;;KN34AK;1;;;;",
          "Claimed against checked:",
          "   QSO lines 5: confirmed 1, not counted 4 (no log 1, not found 1, near matches 1, "
          "doubles 1)",
          "   near matches by check: Serial mismatch 1",
          "   error rate 75.0% of the 4 QSOs that could be checked (the worked station sent "
          "a log)",
          "   claimed points 5",
          "   checked raw points 402; band ranking points 402",
          "   your copying errors cost other stations 1 QSO",
      }));
  // The other side of the same QSO: the error was the other station's.
  EXPECT_EQ(
      Account(c, "YO5BBB"),
      (Lines{"The other side of each QSO not counted:",
             "230506 1500 YO2AAA: Serial mismatch (other ham); the line of YO2AAA:",
             "   YO2AAA line 7: 230506;1500;YO5BBB;1;59;001;59;010;;KN17UB;1;;;;",
             "   you logged sending 011; YO2AAA logged receiving 010", "Claimed against checked:",
             "   QSO lines 1: confirmed 0, not counted 1 (no log 0, not found 0, near "
             "matches 1, doubles 0)",
             "   near matches by check: Serial mismatch (other ham) 1",
             "   error rate 100.0% of the 1 QSOs that could be checked (the worked station "
             "sent a log)",
             "   claimed points 1", "   checked raw points 0 (100.0% less); band ranking points 0",
             "   your copying errors cost other stations 0 QSOs"}));
  // YO2AAA logged the QSO with YO3DDD twice: for YO3DDD, the second line doubles the first.
  const Lines d = Account(c, "YO3DDD");
  ASSERT_GE(d.size(), 2u);
  EXPECT_EQ(d[1],
            "230506 1530 YO2AAA: Double, already counted; YO2AAA logged it more than once, and "
            "it counted once, with YO2AAA line 10");
  const Lines dl = Account(c, "DL1EEE");
  ASSERT_FALSE(dl.empty());
  EXPECT_EQ(dl.back(),
            "   the minimum-YO rule: 0 confirmed QSOs with Romanian stations, 1 needed; the "
            "multi-band total keeps the band's 641 points");
  const Lines check = Account(c, "YO6GGG");
  ASSERT_FALSE(check.empty());
  EXPECT_EQ(check.back(),
            "   a check log: listed without points; the multi-band total keeps the band's 325 "
            "points");

  // The same figures in the data.
  const nlohmann::json data = nlohmann::json::parse(testing::ReadBytes(c.Out("results.json")));
  const nlohmann::json& band = data["bands"]["144"];
  const auto standing = [&](const std::string& call) {
    for (const char* section : {"sosb", "mosb", "check_logs"})
      for (const nlohmann::json& s : band[section])
        if (s["callsign"] == call) return s;
    return nlohmann::json();
  };
  const nlohmann::json a = standing("YO2AAA");
  EXPECT_EQ(a["qsos_no_log"], 1);
  EXPECT_EQ(a["qsos_not_found"], 1);
  EXPECT_EQ(a["qsos_near_match"], 1);
  EXPECT_EQ(a["qsos_double"], 1);
  EXPECT_EQ(a["cost_others"], 1);
  EXPECT_EQ(a["error_rate_percent"], 75.0);
  EXPECT_EQ(standing("DL1EEE")["zero_reason"], "minimum_yo");
  EXPECT_EQ(standing("YO6GGG")["zero_reason"], "check_log");
  EXPECT_TRUE(standing("YO3DDD")["zero_reason"].is_null());
  EXPECT_EQ(band["summary"]["unique"], 1);
  EXPECT_EQ(band["summary"]["qsos"], 12);
}

// The site and the entrants' reports of other stations never carry an entrant's address, and the
// site names a quoted line by the callsign and line number, never by its file's name (real file
// names are often the sender's mailbox).
TEST(StationAccount, TheSiteNamesNoFileAndNoAddress) {
  testing::TempFolder base;
  WriteBand(base.Path());
  for (const auto& e : fs::directory_iterator(base.File("Logs144"))) {
    std::string log = testing::ReadBytes(e.path().string());
    const size_t at = log.find("\r\n") + 2;  // after [REG1TEST;1]
    log.insert(at, "RHBBS=" + e.path().stem().string() + "@mailbox.example\r\n");
    fs::remove(e.path());
    testing::WriteBytes(base.File("Logs144/mailbox_" + e.path().filename().string()), log);
  }
  PublishedContest c(base.Path(), {2023, 5, 6});
  c.Run({.stationReports = true, .site = true, .siteLang = "en"}, {0});
  size_t pages = 0;
  for (const auto& e : fs::recursive_directory_iterator(c.Out("site"))) {
    if (e.path().extension() != ".html") continue;
    ++pages;
    const std::string page = testing::ReadBytes(e.path().string());
    EXPECT_EQ(page.find("mailbox"), std::string::npos) << e.path();
    EXPECT_EQ(page.find('@'), std::string::npos) << e.path();
  }
  EXPECT_GT(pages, 5u);
  EXPECT_NE(testing::ReadBytes(c.Out("site/144/stations/YO2AAA.html")).find("YO5BBB line 8"),
            std::string::npos);
  // A report quotes the other logs' lines, never an address.
  for (const auto& e : fs::directory_iterator(c.Out("stations"))) {
    if (e.path().extension() != ".pdf") continue;
    EXPECT_EQ(testing::PdfText(e.path().string()).find('@'), std::string::npos) << e.path();
  }
}

}  // namespace
}  // namespace corvane
