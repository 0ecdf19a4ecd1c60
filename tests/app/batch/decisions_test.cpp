// The committee's decisions file in a run: found in the program folder or named, a wrong one
// stops the run before any document, an unused decision is warned about, and without decisions
// every output stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/app/batch/band_fixture.h"
#include "tests/app/batch/in_process.h"

namespace {

namespace fs = std::filesystem;
using corvane::testing::ProgramFolder;
using corvane::testing::ReadBytes;
using corvane::testing::RunBand;
using corvane::testing::TempFolder;
using corvane::testing::WriteBytes;

// "csv,json" is the value of --export, so the two must stay next to each other.
const std::vector<std::string> kEverything = {"--text",   "--station-reports", "--analysis",
                                              "--export", "csv,json",          "--site"};

// Every file under a folder with its bytes, by its path inside it.
std::map<std::string, std::string> EveryFileUnder(const std::string& root) {
  // Paths are taken relative to the root so that trees in different folders can be compared; map
  // equality then checks both the set of files and their bytes.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file())
      files[fs::relative(e.path(), root).string()] = ReadBytes(e.path().string());
  return files;
}

bool AnyLineHolds(const std::vector<std::string>& lines, const std::string& part) {
  // A substring is enough, so the test does not depend on which other messages the run prints or
  // in what order.
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// Both runs share the program folder and the run id, which leaves the comment-only decisions file
// as the difference under test.
TEST(DecisionsRun, WithoutAFileOrWithAnEmptyOneEveryOutputIsTheSame) {
  TempFolder tmp;
  const std::string base = ProgramFolder(tmp);
  ASSERT_EQ(RunBand(base, tmp.File("none"), "fixed", kEverything).status, 0);
  WriteBytes(base + "/adjudication.toml", "# no decisions yet\n");
  ASSERT_EQ(RunBand(base, tmp.File("empty"), "fixed", kEverything).status, 0);
  const auto none = EveryFileUnder(tmp.File("none")), empty = EveryFileUnder(tmp.File("empty"));
  // Two empty trees would compare equal too, so this makes sure the runs really wrote their
  // documents.
  EXPECT_GT(none.size(), 10u);
  // EXPECT_EQ would print both maps, with the bytes of the files, on a failure.
  EXPECT_TRUE(none == empty);
}

// Each case passes its file with --decisions, while the other tests in this suite place
// adjudication.toml in the program folder.
TEST(DecisionsRun, AWrongFileStopsTheRunBeforeAnyDocument) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // after the file's path
  };
  const Case cases[] = {
      {"a syntax error", "[[decision]]\nid = \"D1\nkind = 1\n",
       ":2:9: Error while parsing string: unescaped control characters other than TAB (U+0009) "
       "are explicitly prohibited"},
      {"an unknown key",
       "[[decision]]\nid = \"D1\"\nkind = \"disqualify\"\nstation = \"YO2AAA\"\n"
       "reason = \"r\"\npoint = 3\n",
       ":6:1: unknown key \"point\" for the kind disqualify"},
      {"an unknown key of [contest]", "[contest]\ntitle = \"CUPA\"\nedition = 20\n",
       ":3:1: unknown key \"edition\" in [contest] (title, subtitle, status, appeals_until)"},
      {"a status of its own", "[contest]\nstatus = \"draft\"\n",
       ":2:10: \"status\" must be \"preliminary\" or \"final\""},
      {"a file not in its band folder",
       "[[decision]]\nid = \"D1\"\nkind = \"use_log\"\nstation = \"YO2AAA\"\nband = 144\n"
       "file = \"yo2aaa_new.edi\"\nreason = \"r\"\n",
       ":1:1: no file \"yo2aaa_new.edi\" in the band folder Logs144/"},
  };
  // Each case gets a new temporary folder, so an output folder from an earlier case cannot affect
  // the last check.
  for (const Case& c : cases) {
    TempFolder tmp;
    const std::string base = ProgramFolder(tmp);
    const std::string file = tmp.File("decisions.toml");
    WriteBytes(file, c.text);
    const auto o = RunBand(base, tmp.File("out"), "fixed", {"--decisions", file});
    EXPECT_EQ(o.status, 2) << c.what;
    // The whole error output is compared, so a second message would also fail the case.
    EXPECT_EQ(o.err, std::vector<std::string>{"corvane-batch: error: " + file + c.error}) << c.what;
    EXPECT_TRUE(o.out.empty()) << c.what;
    // Not even the output folder may exist: the decisions have to be checked before the run
    // creates it.
    EXPECT_FALSE(fs::exists(tmp.File("out"))) << c.what;
  }
}

// The committee's [contest] names the contest on both rankings' first line and the world's second
// (placed as the built-in ones), on the site and in the data; letters Windows-1253 lacks print as
// their base letters, and a warning says so; the national line 2 stays.
TEST(DecisionsRun, TheContestNamedAndItsStatus) {
  TempFolder tmp;
  const std::string base = ProgramFolder(tmp);
  WriteBytes(base + "/adjudication.toml",
             "[contest]\ntitle = \"CUPA NAPOCA Ștefăniță\"\nsubtitle = \"VHF-UHF-SHF\"\n"
             "status = \"final\"\n");
  const auto o = RunBand(base, tmp.File("out"), "fixed", {"--text", "--export", "json", "--site"});
  ASSERT_EQ(o.status, 0);
  const auto lines = [&](const std::string& name) {
    return corvane::testing::SplitLines(ReadBytes(tmp.File("out/" + name)));
  };
  const std::vector<std::string> world = lines("CLASAMENT-WW.txt"), yo = lines("CLASAMENT-YO.txt");
  // The lines are indexed below, so a ranking that is too short must end the test here.
  ASSERT_GE(world.size(), 2u);
  ASSERT_GE(yo.size(), 2u);
  EXPECT_EQ(world[0], "    CUPA NAPOCA Stefanita");
  // The subtitle shows on the world ranking only; the national one keeps its line without it, with
  // its own indent.
  EXPECT_EQ(world[1], std::string(21, ' ') + "VHF-UHF-SHF Editia 2023");
  EXPECT_EQ(yo[0], "    CUPA NAPOCA Stefanita");
  EXPECT_EQ(yo[1], std::string(29, ' ') + "Editia 2023");
  // The count is of letters as they occur, not of different ones: Ș, ă, ț and ă make 4, though ă
  // appears twice.
  EXPECT_TRUE(AnyLineHolds(o.err,
                           "warning: the ranking documents print \"CUPA NAPOCA Ștefăniță\" "
                           "as \"CUPA NAPOCA Stefanita\": their code page lacks 4 letters"));
  // The site keeps the title as the committee wrote it, with no letters replaced.
  EXPECT_NE(ReadBytes(tmp.File("out/site/index.html")).find("CUPA NAPOCA Ștefăniță"),
            std::string::npos);
  const auto data = nlohmann::json::parse(ReadBytes(tmp.File("out/results.json")));
  EXPECT_EQ(data["status"], "final");
}

TEST(DecisionsRun, ADecidedCategoryRanksTheStationInItsSectionAndOthersStay) {
  TempFolder tmp;
  const std::string base = ProgramFolder(tmp);
  // This run must come before the file is written, because a run picks up adjudication.toml from
  // the program folder by itself.
  ASSERT_EQ(RunBand(base, tmp.File("before"), "fixed", {"--text"}).status, 0);
  WriteBytes(base + "/adjudication.toml",
             "[[decision]]\nid = \"D1\"\nkind = \"category\"\nstation = \"YO5BBB\"\n"
             "category = \"MOSB\"\nreason = \"a club station\"\ndecided = 2023-05-20\n");
  // Under --strict an unused decision gives status 3, so a 0 here also shows that D1 was matched
  // to a log.
  const auto o = RunBand(base, tmp.File("after"), "fixed", {"--text", "--strict"});
  ASSERT_EQ(o.status, 0);
  const std::string before = ReadBytes(tmp.File("before/CLASAMENT-WW.txt"));
  const std::string after = ReadBytes(tmp.File("after/CLASAMENT-WW.txt"));
  // The search for the callsign starts at the first "MOSB", so it has to stand somewhere after
  // that point, not merely in the ranking.
  const size_t mosb = after.find("MOSB");
  ASSERT_NE(mosb, std::string::npos);
  EXPECT_NE(after.find("YO5BBB", mosb), std::string::npos);
  // If the earlier ranking has no "MOSB" at all, the inner find gives npos, the outer search from
  // there also gives npos, and the check still holds.
  EXPECT_EQ(before.find("YO5BBB", before.find("MOSB")), std::string::npos);
  // The check reports judge the same QSOs either way.
  EXPECT_EQ(ReadBytes(tmp.File("before/Lista_OK_144.txt")),
            ReadBytes(tmp.File("after/Lista_OK_144.txt")));
  // The decisions document lists it with its effect; a run without decisions writes none.
  EXPECT_FALSE(fs::exists(tmp.File("before/DECIZII.pdf")));
  EXPECT_TRUE(fs::exists(tmp.File("after/DECIZII.pdf")));
  // D1 names no band, hence "every band"; the effect line quotes the section from the log itself,
  // SOSB, beside the category that replaced it.
  const std::string decisions = ReadBytes(tmp.File("after/DECIZII.txt"));
  EXPECT_NE(decisions.find("D1  category  YO5BBB  every band  2023-05-20\n"
                           "    a club station\n"
                           "    -> 144 MHz: YO5BBB read as MOSB (section \"SOSB\")\n"),
            std::string::npos)
      << decisions;
}

TEST(DecisionsRun, ADecisionThatMatchesNothingIsAWarning) {
  TempFolder tmp;
  const std::string base = ProgramFolder(tmp);
  // The hash expected below is taken over these exact bytes, so any change to this text, even a
  // space, needs a new hash.
  WriteBytes(base + "/adjudication.toml",
             "[[decision]]\nid = \"D9\"\nkind = \"category\"\nstation = \"YO9NONE\"\n"
             "category = \"MOSB\"\nreason = \"r\"\n");
  const auto o = RunBand(base, tmp.File("out"), "fixed", {"--export", "json"});
  EXPECT_EQ(o.status, 0);
  // The warning points to the decision by file, line and column: 1:1 is its [[decision]] header.
  const std::string warning = "decision \"D9\" (" + base +
                              "/adjudication.toml:1:1, category) matches nothing: no log of "
                              "YO9NONE on the bands run";
  EXPECT_TRUE(AnyLineHolds(o.err, "corvane-batch: warning: " + warning));
  const nlohmann::json results = nlohmann::json::parse(ReadBytes(tmp.File("out/results.json")));
  EXPECT_EQ(results["warnings"][0]["kind"], "decision_unused");
  // The file named by its SHA-256 (as sha256sum gives it), each decision with its effect.
  EXPECT_EQ(results["decisions_sha256"],
            "33fd26e4c5f0b33e34b9523f62a988a237ba839b6bd6a41d6cf3446b13ef6b72");
  // Parsed JSON is compared, so the order of keys and the spacing in the results file do not
  // matter.
  EXPECT_EQ(results["decisions"],
            nlohmann::json::parse(R"([{"id": "D9", "kind": "category", "reason": "r",
                                       "used": false, "effect": []}])"));
  // The same folder that gave status 0 above gives 3 once --strict is added.
  EXPECT_EQ(RunBand(base, tmp.File("strict"), "fixed", {"--strict"}).status, 3);
}

}  // namespace

namespace {

// The points of the callsign's standing line in a ranking text; "" when it stands nowhere.
std::string PointsIn(const std::string& ranking, const std::string& call) {
  for (const std::string& line : corvane::testing::SplitLines(ranking)) {
    // The spaces on both sides make the callsign match as a whole column entry, not as part of a
    // longer word.
    const size_t at = line.find("   " + call + " ");
    // The points are read from fixed columns, 3 to 10 counted from 0, so a change in the ranking's
    // layout must be followed here. Leading blanks may remain; stoll skips them.
    if (at != std::string::npos && line.size() > 11) return line.substr(3, 8);
  }
  // Passing this empty text to stoll throws, so a station missing where points are expected fails
  // the test.
  return {};
}

TEST(DecisionsRun, PenaltiesAndDisqualificationsActOnTheRankingOnly) {
  TempFolder tmp;
  const std::string base = ProgramFolder(tmp);
  ASSERT_EQ(RunBand(base, tmp.File("before"), "fixed", {"--text"}).status, 0);
  const std::string before = ReadBytes(tmp.File("before/CLASAMENT-WW.txt"));
  const long long a = std::stoll(PointsIn(before, "YO2AAA"));
  const long long c = std::stoll(PointsIn(before, "YO8CCC"));
  // Keeps the expected a - 100 above zero, so the penalty can be checked as a plain subtraction.
  ASSERT_GT(a, 100);
  // One decision of each sort, each for a different station, so that every effect can be read from
  // its own line: fixed points, a percentage and a disqualification.
  WriteBytes(base + "/adjudication.toml",
             "[[decision]]\nid = \"P1\"\nkind = \"penalty\"\nstation = \"YO2AAA\"\nband = 144\n"
             "points = 100\nreason = \"late log\"\n"
             "[[decision]]\nid = \"P2\"\nkind = \"penalty\"\nstation = \"YO8CCC\"\nband = 144\n"
             "percent = 10\nreason = \"r\"\n"
             "[[decision]]\nid = \"Q1\"\nkind = \"disqualify\"\nstation = \"YO5BBB\"\n"
             "reason = \"rules\"\n");
  ASSERT_EQ(RunBand(base, tmp.File("after"), "fixed", {"--text", "--strict"}).status, 0);
  const std::string after = ReadBytes(tmp.File("after/CLASAMENT-WW.txt"));
  EXPECT_EQ(std::stoll(PointsIn(after, "YO2AAA")), a - 100);
  // The integer division drops the fraction of the tenth: 1234 points would lose 123 and leave
  // 1111.
  EXPECT_EQ(std::stoll(PointsIn(after, "YO8CCC")), c - c / 10);
  EXPECT_EQ(PointsIn(after, "YO5BBB"), "");
  // The disqualified log still confirms its partners' QSOs: the check reports are as before.
  EXPECT_EQ(ReadBytes(tmp.File("before/Lista_OK_144.txt")),
            ReadBytes(tmp.File("after/Lista_OK_144.txt")));
  // The error list is compared as well, so a partner's QSO with the disqualified station may not
  // turn into an error.
  EXPECT_EQ(ReadBytes(tmp.File("before/Lista_Erori_144.txt")),
            ReadBytes(tmp.File("after/Lista_Erori_144.txt")));
}

}  // namespace

namespace {

// check-log reads the same file: the category it prints is the decided one.
TEST(DecisionsRun, CheckLogPrintsTheDecidedCategory) {
  TempFolder tmp;
  const std::string base = ProgramFolder(tmp);
  WriteBytes(base + "/adjudication.toml",
             "[[decision]]\nid = \"D1\"\nkind = \"category\"\nstation = \"YO5BBB\"\n"
             "category = \"MOSB\"\nreason = \"club\"\n");
  const std::string log = base + "/Logs144/YO5BBB.EDI";
  // check-log finds the decisions through --base; the log's path alone does not lead it there, as
  // the second call shows.
  const auto decided = corvane::testing::Batch({"check-log", "--base", base, log});
  ASSERT_FALSE(decided.out.empty());
  // The quoted text is the section as the log gives it and the brackets hold the category it is
  // read as, so only the latter changes.
  EXPECT_NE(decided.out[0].find("section \"SOSB\" (MOSB)"), std::string::npos) << decided.out[0];
  // The decisions file is still in place for this call, yet without --base the category stays
  // SOSB.
  const auto plain = corvane::testing::Batch({"check-log", log});
  ASSERT_FALSE(plain.out.empty());
  EXPECT_NE(plain.out[0].find("section \"SOSB\" (SOSB)"), std::string::npos) << plain.out[0];
  // Replaces the valid file with a decision that has only an id, to show that check-log refuses a
  // wrong file with status 2 just as a band run does.
  WriteBytes(base + "/adjudication.toml", "[[decision]]\nid = \"D1\"\n");
  const auto wrong = corvane::testing::Batch({"check-log", "--base", base, log});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, std::vector<std::string>{"corvane-batch: error: " + base +
                                                "/adjudication.toml:1:1: missing key \"kind\""});
}

}  // namespace
