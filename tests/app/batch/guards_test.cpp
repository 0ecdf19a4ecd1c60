// Guards against publishing a wrong result: a run whose documents are right for what they were
// given, but where what they were given is probably not what the committee meant, says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/batch/band_fixture.h"
#include "tests/app/batch/in_process.h"

namespace {

namespace fs = std::filesystem;
using corvane::testing::BatchOutcome;
using corvane::testing::EdiLog;
using corvane::testing::Log;
using corvane::testing::ProgramFolder;
using corvane::testing::QsoLine;
using corvane::testing::ReadBytes;
using corvane::testing::RunBand;
using corvane::testing::SplitLines;
using corvane::testing::TempFolder;
using corvane::testing::WriteBytes;

// The three logs of the fixture with every QSO on another day, or a "TDATE=" line of another
// contest.
void Redate(const std::string& base, const std::string& qsoDate, const std::string& tdate) {
  // Each station works the other two, so the three logs hold two QSO lines each, six in all; the
  // counts "3 of 3 logs" and "6 of 6 QSO lines" expected further down rest on this table.
  const std::vector<std::pair<std::string, std::string>> stations = {
      {"YO2AAA", "KN05PS"}, {"YO5BBB", "KN17UB"}, {"YO8CCC", "KN37OC"}};
  for (const auto& [call, locator] : stations) {
    std::vector<std::string> lines;
    for (const auto& [other, loc] : stations)
      if (other != call) lines.push_back(QsoLine({.date = qsoDate, .call = other, .locator = loc}));
    std::string log =
        EdiLog({.call = call, .locator = locator, .section = "SOSB", .band = "144 MHz"}, lines);
    // The line goes in right after the first CRLF, which keeps the log's opening line first;
    // EdiLog must therefore have ended that line with CRLF. With an empty tdate the log stays as
    // EdiLog built it.
    if (!tdate.empty()) log.insert(log.find("\r\n") + 2, "TDate=" + tdate + "\r\n");
    WriteBytes(base + "/Logs144/" + call + ".EDI", log);
  }
}

// Every case gets a fresh folder, lets setup change it, then runs one band choice and looks for
// each expected warning twice: its kind in results.json and its words on standard error. Cases
// with an empty list must print nothing at all.
TEST(RunWarnings, EachCaseSaysWhatAndWhereAndTheRestStaysSilent) {
  struct Case {
    const char* what;
    std::function<void(const std::string& base)> setup;
    std::string band;
    // Each warning: its kind and a part of its line.
    std::vector<std::pair<std::string, std::string>> warnings;
  };
  // The two date cases pull apart two checks. In the first the QSOs stay on 230506, inside the
  // contest, and the header's first day, 20230507, disagrees with 2023-05-06. In the second there
  // is no "TDATE=" line, and 230508 lies past the end at 230507 13:59. Texts that would run into a
  // modification time or a temporary path stop just before it.
  const Case cases[] = {
      {"a clean run", [](const std::string&) {}, "144", {}},
      {"logs of another contest date",
       [](const std::string& base) { Redate(base, "230506", "20230507;20230508"); },
       "144",
       {{"contest_date",
         "144 MHz: 3 of 3 logs with a \"TDATE=\" line give 2023-05-07 as the first contest day, "
         "not 2023-05-06: check the contest date; a wrong one costs every station every QSO"}}},
      {"QSOs outside the contest",
       [](const std::string& base) { Redate(base, "230508", ""); },
       "144",
       {{"contest_date",
         "144 MHz: 6 of 6 QSO lines fall outside the contest, 230506 14:00 to 230507 13:59"}}},
      {"a corrected log under a new name",
       [](const std::string& base) {
         // This stands beside the fixture's own YO2AAA log, so the callsign has two files. Both
         // second_log entries are parts of one warning, from either side of the modification
         // times, which differ from run to run.
         WriteBytes(base + "/Logs144/yo2aaa-corrected.edi",
                    Log("YO2AAA", "KN05PS", {{"YO5BBB", "KN17UB"}}));
       },
       "144",
       {{"second_log",
         "144 MHz: YO2AAA sent 2 logs, Logs144/yo2aaa-corrected.edi (1 QSO line, modified "},
        {"second_log",
         ": they are not added up: the station's ranking line shows the QSO lines of the log read "
         "last and the totals of one run of its QSO records (both logs' together only when the "
         "files are read one right after the other); its partners' QSOs are checked against the "
         "log read first only, so they lose QSOs that only another log holds; and a second line "
         "with 0 in every count stands in the check-log section. If one replaces the others, "
         "decide it: a use_log decision naming yo2aaa-corrected.edi (the newest), or leave only "
         "it in Logs144/ and run the band again"}}},
      {"a section in free words",
       [](const std::string& base) {
         // The blanks and small letters are deliberate input: the warning must show the section as
         // "MULTI", trimmed and in capitals.
         WriteBytes(base + "/Logs144/yo9mmm.edi",
                    EdiLog({.call = "YO9MMM", .locator = "KN05PS", .section = " multi "},
                           {QsoLine({.call = "YO2AAA", .locator = "KN05PS"})}));
       },
       "144",
       {{"section_words",
         "144 MHz: 1 log gives the section \"MULTI\", which names none of SOSB, SOMB, MOSB, MOMB "
         "and CHECK: the check reads it as SOSB (YO9MMM); a section_words or category decision "
         "can say otherwise"}}},
      {"a band named without a folder",
       [](const std::string&) {},
       "1296",
       {{"missing_band_folder", "1296 MHz: there is no band folder Logs1296/ in "},
        {"partial_rankings",
         "the ranking documents hold 1296 MHz only, but Logs144/ holds logs too: 144 MHz is left "
         "out of CLASAMENT-WW.pdf, CLASAMENT-YO.pdf and the multi-band totals; run with --band "
         "all"}}},
      {"all bands, most without a folder", [](const std::string&) {}, "all", {}},
      {"one band of two with logs",
       [](const std::string& base) {
         // A log with an empty list of partners is enough for 432 MHz to count as a band with
         // logs.
         fs::create_directories(base + "/Logs432");
         WriteBytes(base + "/Logs432/YO2AAA.EDI", Log("YO2AAA", "KN05PS", {}));
       },
       "144",
       {{"partial_rankings",
         "the ranking documents hold 144 MHz only, but Logs432/ holds logs too: 432 MHz is left "
         "out of"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tmp;
    const std::string base = ProgramFolder(tmp), out = tmp.File("out");
    c.setup(base);
    const BatchOutcome o = RunBand(base, out, "r", {"--export", "json,csv", "--strict"}, c.band);
    // With --strict a run that warned ends with status 3 instead of 0, yet its data files are
    // written, since results.json is parsed next in either case.
    EXPECT_EQ(o.status, c.warnings.empty() ? 0 : 3) << ::testing::PrintToString(o.err);
    const nlohmann::json doc = nlohmann::json::parse(ReadBytes(out + "/results.json"));
    std::vector<std::string> kinds;
    for (const nlohmann::json& w : doc["warnings"]) kinds.push_back(w["kind"]);
    for (const auto& warning : c.warnings) {
      const auto& [kind, text] = warning;
      EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << kind;
      // The init-capture names the pair's member directly, because not every compiler lets a
      // lambda capture a structured binding. The prefix must open the same line that holds the
      // text.
      EXPECT_TRUE(std::any_of(o.err.begin(), o.err.end(),
                              [&, &text = warning.second](const std::string& line) {
                                return line.rfind("corvane-batch: warning: ", 0) == 0 &&
                                       line.find(text) != std::string::npos;
                              }))
          << text << "\n"
          << ::testing::PrintToString(o.err);
    }
    if (c.warnings.empty()) {
      EXPECT_TRUE(o.err.empty()) << ::testing::PrintToString(o.err);
      EXPECT_TRUE(kinds.empty());
    }
  }
}

// A file a warning names says so in the data: the CSV column and the JSON list of its row.
TEST(RunWarnings, TheFilesOfASecondLogAreMarkedInTheData) {
  TempFolder tmp;
  const std::string base = ProgramFolder(tmp), out = tmp.File("out");
  WriteBytes(base + "/Logs144/YO2AAA-2.EDI", Log("YO2AAA", "KN05PS", {{"YO5BBB", "KN17UB"}}));
  // The same kind of warning without --strict leaves the status at 0.
  ASSERT_EQ(RunBand(base, out, "r", {"--export", "json,csv"}).status, 0);
  const std::vector<std::string> rows = SplitLines(ReadBytes(out + "/results_files.csv"));
  // The header, the fixture's three logs and the added one. It is an ASSERT because rows[0] is
  // read next.
  ASSERT_EQ(rows.size(), 5u);
  // The comparison ends before ",note", so the columns from there on are not pinned.
  EXPECT_EQ(rows[0].substr(0, rows[0].find(",note")),
            "band,folder,name,fate,callsign,qso_lines,lines_before_call,size_change,warnings,"
            "charset,club,operator_name");
  // Comparing the two conditions checks both directions: each YO2AAA row is marked, the older
  // file's included, and no other row is. The header passes too, having neither text. The commas
  // around second_log make it match as a whole field.
  for (const std::string& row : rows)
    EXPECT_EQ(row.find(",second_log,") != std::string::npos,
              row.find("YO2AAA") != std::string::npos)
        << row;
  const nlohmann::json doc = nlohmann::json::parse(ReadBytes(out + "/results.json"));
  // The list must hold exactly this one kind for YO2AAA's files and differ from it for the other
  // stations'.
  for (const nlohmann::json& f : doc["files"])
    EXPECT_EQ(f["warnings"] == nlohmann::json({"second_log"}), f["callsign"] == "YO2AAA") << f;
  // Two files of one station make one warning, not one per file.
  ASSERT_EQ(doc["warnings"].size(), 1u);
  // JSON arrays compare in order, so the sequence of the names counts; in byte order "-" comes
  // before ".", which puts YO2AAA-2.EDI first.
  EXPECT_EQ(doc["warnings"][0]["files"],
            nlohmann::json({"Logs144/YO2AAA-2.EDI", "Logs144/YO2AAA.EDI"}));
  // The band is a JSON string, so a number 144 would not compare equal.
  EXPECT_EQ(doc["warnings"][0]["band"], "144");
}

}  // namespace
