// What a run leaves that belongs together: logs read as they stood when opened (a logger still
// appending cannot hold a reader), data files and station reports of the run that wrote the
// documents, never of an earlier one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/temp_files.h"
#include "publish/results_export.h"
#include "tests/app/batch/band_fixture.h"
#include "tests/app/batch/in_process.h"
#include "tests/support/edi.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using corvane::testing::Batch;
using corvane::testing::BatchOutcome;
using corvane::testing::EdiLog;
using corvane::testing::Log;
using corvane::testing::ProgramFolder;
using corvane::testing::QsoLine;
using corvane::testing::ReadBytes;
using corvane::testing::RunBand;
using corvane::testing::TempFolder;
using corvane::testing::WriteBytes;

bool Has(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// ---- logs that change while they are read ----------------------------------------------------

// What the test does to the victim each time a reader has taken a piece of a file.
std::string victim;
bool shrink = false;
void ChangeTheVictim(const char* point) {
  if (std::string(point) != "file piece read") return;
  if (shrink) {
    // The victim is read too after other files: it has to shrink while it is read itself.
    if (const auto size = fs::file_size(victim); size > 150000)
      fs::resize_file(victim, size - 20000);
  } else {
    std::FILE* f = std::fopen(victim.c_str(), "ab");
    const std::string more(1 << 16, '\n');  // a logger that keeps writing
    std::fwrite(more.data(), 1, more.size(), f);
    std::fclose(f);
  }
}

// A log of several pieces: its QSO lines, then blank lines to 300,000 bytes.
std::string LongLog() {
  std::string log = Log("YO8CCC", "KN37OC", {{"YO2AAA", "KN05PS"}, {"YO5BBB", "KN17UB"}});
  log.resize(300000, '\n');
  return log;
}

// The load, check-log and sort-logs each read the file as it stood when opened (or as far as it
// went), end, and say so; the log read is still adjudicated.
TEST(ChangingLogs, EveryReaderStopsAndSaysSo) {
  for (const bool shrinks : {false, true}) {
    SCOPED_TRACE(shrinks ? "shrinks" : "grows");
    const std::string change = shrinks ? "shrank" : "grew";
    TempFolder tmp;
    const std::string base = ProgramFolder(tmp), out = tmp.File("out");
    victim = base + "/Logs144/YO8CCC.EDI";
    WriteBytes(victim, LongLog());
    shrink = shrinks;
    corvane::SetPausePointHook(ChangeTheVictim);
    const BatchOutcome run = RunBand(base, out, "r", {"--export", "csv"});
    WriteBytes(victim, LongLog());
    const BatchOutcome check = Batch({"check-log", victim});
    WriteBytes(victim, LongLog());
    fs::create_directories(tmp.File("inbox"));
    fs::rename(victim, tmp.File("inbox/YO8CCC.EDI"));
    victim = tmp.File("inbox/YO8CCC.EDI");
    const BatchOutcome sort = Batch({"sort-logs", "--inbox", tmp.File("inbox"), "--base", base});
    corvane::SetPausePointHook(nullptr);

    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Has(run.err, "corvane-batch: warning: 144 MHz: Logs144/YO8CCC.EDI: it " + change +
                                 " while being read"))
        << ::testing::PrintToString(run.err);
    EXPECT_TRUE(
        Has({ReadBytes(out + "/results_files.csv")}, "YO8CCC.EDI,read,YO8CCC,2,0," + change));
    // The log counts as read: both its QSOs are confirmed.
    const std::vector<std::string> bands =
        corvane::testing::SplitLines(ReadBytes(out + "/results_bands.csv"));
    EXPECT_TRUE(std::any_of(bands.begin(), bands.end(), [](const std::string& l) {
      std::vector<std::string> cells(1);
      for (const char c : l) {
        if (c == ',')
          cells.emplace_back();
        else
          cells.back().push_back(c);
      }
      return cells.size() > 7 && cells[3] == "YO8CCC" && cells[5] == "2" && cells[6] == "2" &&
             cells[7] == "2";
    })) << ::testing::PrintToString(bands);

    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(Has(check.out, ": warning: the file " + change + " while being read"))
        << ::testing::PrintToString(check.out);

    EXPECT_EQ(sort.status, 1);
    EXPECT_TRUE(Has(sort.out, "stays " + victim + ": it " + change +
                                  " while being read (is a program still writing it?)"))
        << ::testing::PrintToString(sort.out);
    EXPECT_FALSE(fs::exists(base + "/Logs144/YO8CCC.EDI"));
  }
}

// A file larger than any log is not read by any of them: named, as an unreadable file is.
TEST(ChangingLogs, AFileLargerThanAnyLogIsNotRead) {
  TempFolder tmp;
  const std::string base = ProgramFolder(tmp), out = tmp.File("out");
  const std::string big = base + "/Logs144/BIG.EDI";
  WriteBytes(big, Log("YO9BIG", "KN15AA", {{"YO2AAA", "KN05PS"}}));
  fs::resize_file(big, (64u << 20) + 1);  // a hole: no disk space taken
  const BatchOutcome run = RunBand(base, out, "r", {"--export", "csv"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Has(run.err,
                  "corvane-batch: warning: 144 MHz: skipped Logs144/BIG.EDI: it is "
                  "67108865 bytes, larger than 64 MiB, far more than any log: not read"))
      << ::testing::PrintToString(run.err);
  EXPECT_TRUE(Has({ReadBytes(out + "/results_files.csv")}, "BIG.EDI,too_large,"));
  EXPECT_EQ(ReadBytes(out + "/results_bands.csv").find("YO9BIG"), std::string::npos);

  const BatchOutcome check = Batch({"check-log", big});
  EXPECT_EQ(check.status, 1);
  EXPECT_TRUE(Has(check.out, big + ": problem: not adjudicated: it is 67108865 bytes, larger than"))
      << ::testing::PrintToString(check.out);

  fs::create_directories(tmp.File("inbox"));
  fs::create_directories(tmp.File("sorted"));
  fs::rename(big, tmp.File("inbox/BIG.EDI"));
  const BatchOutcome sort =
      Batch({"sort-logs", "--inbox", tmp.File("inbox"), "--base", tmp.File("sorted")});
  EXPECT_EQ(sort.status, 1);
  EXPECT_TRUE(Has(sort.out, "not read by the adjudication")) << ::testing::PrintToString(sort.out);
}

// ---- one run's data and station reports --------------------------------------------------------

std::string RunIdOf(const std::string& jsonFile) {
  const nlohmann::json doc = nlohmann::json::parse(ReadBytes(jsonFile), nullptr, false);
  return doc.is_object() && doc.contains("run_id") ? doc["run_id"].get<std::string>() : "";
}

const std::vector<std::string> kDataFiles = {"results.json", "results_bands.csv",
                                             "results_multiband.csv", "results_qsos.csv",
                                             "results_files.csv"};

// The outputs are one run's: data files, site, analysis and station reports of the run that wrote
// the documents, or, after a run that failed, the last good ones. A run sets aside the kinds it
// does not write into results.previous/, one run's set with outputs.json naming it.
TEST(RunData, OneRunsOutputsOrTheLastGoodOnes) {
  TempFolder tmp;
  const std::string base = ProgramFolder(tmp), out = tmp.File("out");
  ASSERT_EQ(RunBand(base, out, "first", {"--export", "csv,json", "--analysis"}).status, 0);
  EXPECT_EQ(RunIdOf(out + "/results.json"), "first");
  EXPECT_EQ(RunIdOf(out + "/outputs.json"), "first");
  const nlohmann::json doc = nlohmann::json::parse(ReadBytes(out + "/results.json"));
  EXPECT_EQ(doc["schema_version"], corvane::kResultsSchemaVersion);

  // A run without the data nor the analysis: they go aside, with the run that made them.
  ASSERT_EQ(RunBand(base, out, "second").status, 0);
  for (const std::string& f : kDataFiles) {
    EXPECT_FALSE(fs::exists(out + "/" + f)) << f;
    EXPECT_TRUE(fs::exists(out + "/results.previous/" + f)) << f;
  }
  EXPECT_FALSE(fs::exists(out + "/analysis"));
  EXPECT_TRUE(fs::exists(out + "/results.previous/analysis/144.txt"));
  EXPECT_FALSE(fs::exists(out + "/outputs.json"));
  EXPECT_EQ(RunIdOf(out + "/results.previous/outputs.json"), "first");
  EXPECT_EQ(RunIdOf(out + "/results.previous/results.json"), "first");

  // Data again, then a run that fails after its check reports (a ranking document that cannot be
  // replaced): the data of the last good run stay, and the failed run lists none of its own.
  ASSERT_EQ(RunBand(base, out, "third", {"--export", "json"}).status, 0);
  ::chmod((out + "/CLASAMENT-WW.pdf").c_str(), 0444);
  const BatchOutcome failed = RunBand(base, out, "fourth", {"--export", "csv,json", "--site"});
  ::chmod((out + "/CLASAMENT-WW.pdf").c_str(), 0644);
  EXPECT_EQ(failed.status, 1);
  EXPECT_FALSE(Has(failed.out, "results")) << ::testing::PrintToString(failed.out);
  EXPECT_FALSE(Has(failed.out, "site")) << ::testing::PrintToString(failed.out);
  EXPECT_EQ(RunIdOf(out + "/results.json"), "third");
  EXPECT_FALSE(fs::exists(out + "/results_bands.csv"));
  EXPECT_FALSE(fs::exists(out + "/site"));
  EXPECT_EQ(RunIdOf(out + "/results.previous/results.json"), "first");
  for (const auto& e : fs::directory_iterator(out))
    EXPECT_NE(e.path().filename().string().rfind(".corvane-tmp-", 0), 0u) << e.path();
}

// Runs A (site and data), B (data, a log withdrawn), C (site): the folder holds one run's outputs
// after each, and results.previous/ the whole set of the run before.
TEST(RunData, OutputsOfTwoRunsNeverMix) {
  TempFolder tmp;
  const std::string base = ProgramFolder(tmp), out = tmp.File("out");
  ASSERT_EQ(RunBand(base, out, "A", {"--site", "--export", "json"}).status, 0);
  fs::remove(base + "/Logs144/YO8CCC.EDI");
  ASSERT_EQ(RunBand(base, out, "B", {"--export", "json"}).status, 0);
  EXPECT_EQ(RunIdOf(out + "/results.json"), "B");
  EXPECT_FALSE(fs::exists(out + "/site"));
  EXPECT_EQ(RunIdOf(out + "/results.previous/outputs.json"), "A");
  EXPECT_EQ(RunIdOf(out + "/results.previous/results.json"), "A");
  EXPECT_TRUE(fs::exists(out + "/results.previous/site/144/stations/YO8CCC.html"));

  ASSERT_EQ(RunBand(base, out, "C", {"--site"}).status, 0);
  EXPECT_TRUE(fs::exists(out + "/site/index.html"));
  EXPECT_FALSE(fs::exists(out + "/site/144/stations/YO8CCC.html"));
  EXPECT_FALSE(fs::exists(out + "/results.json"));
  EXPECT_EQ(RunIdOf(out + "/outputs.json"), "C");
  EXPECT_EQ(RunIdOf(out + "/results.previous/outputs.json"), "B");
  EXPECT_EQ(RunIdOf(out + "/results.previous/results.json"), "B");
  EXPECT_FALSE(fs::exists(out + "/results.previous/site"));
}

// An output's place taken by a link (which could lead the run's files anywhere) or by something
// of another kind: the run stops before it writes anything, naming it; nothing is written through
// the link.
TEST(RunData, AnOutputPlaceThatIsNoPlainFolderIsRefused) {
  struct Row {
    const char* name;
    bool link;  // a link to a folder outside; otherwise a file
    std::vector<std::string> args;
  };
  const Row rows[] = {
      {"analysis", true, {"--analysis"}},
      {"stations", true, {"--station-reports"}},
      {"site", true, {"--site"}},
      {"results.previous", true, {"--export", "json"}},
      {"site", false, {"--site", "--export", "csv,json"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder tmp;
    const std::string base = ProgramFolder(tmp), out = tmp.File("out");
    const std::string elsewhere = tmp.File("elsewhere");
    fs::create_directories(out);
    fs::create_directories(elsewhere);
    if (row.link)
      fs::create_directory_symlink(elsewhere, out + "/" + row.name);
    else
      WriteBytes(out + "/" + row.name, "a file of the committee's");
    const BatchOutcome o = RunBand(base, out, "refused", row.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.out.empty()) << ::testing::PrintToString(o.out);
    ASSERT_FALSE(o.err.empty());
    EXPECT_NE(o.err.back().find(out + "/" + row.name), std::string::npos) << o.err.back();
    EXPECT_TRUE(fs::is_empty(elsewhere));
    for (const std::string& f : kDataFiles) EXPECT_FALSE(fs::exists(out + "/" + f)) << f;
  }
}

// stations/ is rebuilt by each run that writes it and set aside by one that does not: the reports
// of a callsign no longer in the contest go, files the program did not name stay in stations/, the
// manifest names the run, and the per-band reports an earlier version named go with their folder.
TEST(RunData, StationReportsAreRebuiltByEachRunThatWritesThem) {
  TempFolder tmp;
  const std::string base = ProgramFolder(tmp), out = tmp.File("out");
  const std::string stations = out + "/stations";
  // What an earlier version left: per-band reports its manifest names, and one it does not.
  fs::create_directories(stations + "/144");
  WriteBytes(stations + "/144/YO2AAA.pdf", "an old per-band report");
  WriteBytes(stations + "/144/YO2AAA.txt", "its twin");
  WriteBytes(stations + "/manifest.json",
             R"({"schema_version": 1, "run_id": "old", "bands": {"144": {"run_id": "old", )"
             R"("files": ["YO2AAA.pdf", "YO2AAA.txt"]}}})");
  ASSERT_EQ(RunBand(base, out, "first", {"--station-reports", "--text"}).status, 0);
  for (const char* f : {"YO2AAA.pdf", "YO5BBB.pdf", "YO8CCC.pdf"})
    EXPECT_TRUE(fs::exists(stations + "/" + f)) << f;
  EXPECT_FALSE(fs::exists(stations + "/144"));

  WriteBytes(stations + "/notes.txt", "the committee's own");
  WriteBytes(stations + "/YO9OLD.pdf", "a report of a run before the manifest");
  WriteBytes(stations + "/.corvane-tmp-killed", "half written");
  fs::remove(base + "/Logs144/YO8CCC.EDI");

  // Without station reports: the reports go aside, the committee's files stay.
  ASSERT_EQ(RunBand(base, out, "second").status, 0);
  EXPECT_FALSE(fs::exists(stations + "/.corvane-tmp-killed"));
  EXPECT_FALSE(fs::exists(stations + "/YO8CCC.pdf"));
  EXPECT_TRUE(fs::exists(out + "/results.previous/stations/YO8CCC.pdf"));
  for (const char* f : {"notes.txt", "YO9OLD.pdf"})
    EXPECT_TRUE(fs::exists(stations + "/" + f)) << f;

  // YO8CCC sent no log and no other log names it now: no report.
  ASSERT_EQ(RunBand(base, out, "third", {"--station-reports", "--export", "json"}).status, 0);
  for (const char* f : {"YO2AAA.pdf", "YO5BBB.pdf", "notes.txt", "YO9OLD.pdf"})
    EXPECT_TRUE(fs::exists(stations + "/" + f)) << f;
  const nlohmann::json manifest = nlohmann::json::parse(ReadBytes(stations + "/manifest.json"));
  EXPECT_EQ(manifest["run_id"], RunIdOf(out + "/results.json"));
  EXPECT_EQ(manifest["run_id"], "third");
  std::vector<std::string> files = manifest["files"];
  EXPECT_EQ(fs::exists(stations + "/YO8CCC.pdf"),
            std::find(files.begin(), files.end(), "YO8CCC.pdf") != files.end());
  EXPECT_NE(std::find(files.begin(), files.end(), "YO2AAA.pdf"), files.end());

  // A band without logs: the reports go, the committee's files stay.
  for (const char* f : {"YO2AAA.EDI", "YO5BBB.EDI"}) fs::remove(base + "/Logs144/" + f);
  ASSERT_EQ(RunBand(base, out, "fourth", {"--station-reports"}).status, 0);
  for (const char* f : {"YO2AAA.pdf", "YO5BBB.pdf"})
    EXPECT_FALSE(fs::exists(stations + "/" + f)) << f;
  EXPECT_TRUE(fs::exists(stations + "/notes.txt"));
}

// site/ is rebuilt whole by each run that writes it: a station no longer in the band has no page,
// a killed run's half-made site goes, and the site's words follow --site-lang. A run without it
// sets the earlier site aside, since its pages link to the new documents.
TEST(RunData, TheSiteIsRebuiltByEachRunThatWritesIt) {
  TempFolder tmp;
  const std::string base = ProgramFolder(tmp), out = tmp.File("out");
  ASSERT_EQ(RunBand(base, out, "first", {"--site"}).status, 0);
  for (const char* f :
       {"index.html", "144/index.html", "144/stations/YO2AAA.html", "144/stations/YO8CCC.html"})
    EXPECT_TRUE(fs::exists(out + "/site/" + f)) << f;
  EXPECT_NE(ReadBytes(out + "/site/index.html").find("<html lang=\"ro\""), std::string::npos);

  fs::create_directories(out + "/.corvane-tmp-site-4242/144");
  fs::create_directories(out + "/.corvane-tmp-run-4242/site/144");
  fs::remove(base + "/Logs144/YO8CCC.EDI");
  ASSERT_EQ(RunBand(base, out, "second", {"--site", "--site-lang", "en"}).status, 0);
  EXPECT_TRUE(fs::exists(out + "/site/144/stations/YO2AAA.html"));
  EXPECT_FALSE(fs::exists(out + "/site/144/stations/YO8CCC.html"));
  EXPECT_FALSE(fs::exists(out + "/.corvane-tmp-site-4242"));
  EXPECT_FALSE(fs::exists(out + "/.corvane-tmp-run-4242"));
  EXPECT_NE(ReadBytes(out + "/site/index.html").find("<html lang=\"en\""), std::string::npos);

  ASSERT_EQ(RunBand(base, out, "third").status, 0);
  EXPECT_FALSE(fs::exists(out + "/site"));
  EXPECT_TRUE(fs::exists(out + "/results.previous/site/144/stations/YO2AAA.html"));
  for (const auto& e : fs::directory_iterator(out))
    EXPECT_NE(e.path().filename().string().rfind(".corvane-tmp-", 0), 0u) << e.path();
}

}  // namespace

// A run compared with earlier results says what changed (data files, site, one line on standard
// error); a run with nothing to compare with says nothing of it.
TEST(RunData, ComparedWithAnEarlierRun) {
  TempFolder tmp;
  const std::string base = ProgramFolder(tmp), out = tmp.File("out");
  ASSERT_EQ(RunBand(base, out, "A", {"--export", "csv,json"}).status, 0);
  const std::string earlier = tmp.File("a.json");
  fs::copy_file(out + "/results.json", earlier);
  fs::remove(base + "/Logs144/YO8CCC.EDI");

  const BatchOutcome b =
      RunBand(base, out, "B", {"--export", "csv,json", "--site", "--compare-with", earlier});
  ASSERT_EQ(b.status, 0) << ::testing::PrintToString(b.err);
  EXPECT_TRUE(
      Has(b.err, "corvane-batch: 2 stations changed place since run A (3 standings changed)"))
      << ::testing::PrintToString(b.err);
  const nlohmann::json doc = nlohmann::json::parse(ReadBytes(out + "/results.json"));
  EXPECT_EQ(doc["compared_with"], "A");
  ASSERT_EQ(doc["changes"].size(), 3u);  // YO8CCC out; its partners lose a QSO each
  const std::string csv = ReadBytes(out + "/results_changes.csv");
  EXPECT_NE(csv.find("144,YO8CCC,sosb,"), std::string::npos) << csv;
  EXPECT_NE(ReadBytes(out + "/site/index.html").find("href=\"changes.html\""), std::string::npos);
  EXPECT_NE(ReadBytes(out + "/site/changes.html").find("YO8CCC"), std::string::npos);

  // Nothing to compare with: no trace of it.
  const BatchOutcome c = RunBand(base, out, "C", {"--export", "csv,json", "--site"});
  ASSERT_EQ(c.status, 0);
  EXPECT_FALSE(Has(c.err, "changed place"));
  EXPECT_FALSE(nlohmann::json::parse(ReadBytes(out + "/results.json")).contains("changes"));
  EXPECT_FALSE(fs::exists(out + "/results_changes.csv"));
  EXPECT_FALSE(fs::exists(out + "/site/changes.html"));
  EXPECT_FALSE(fs::exists(out + "/results.published"));  // no status: nothing kept

  // Nowhere for what changed to go, or nothing to compare with where a file is named.
  EXPECT_EQ(RunBand(base, out, "D", {"--compare-with", earlier}).status, 2);
  const BatchOutcome missing =
      RunBand(base, out, "E", {"--export", "json", "--compare-with", tmp.File("none.json")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(Has(missing.err, "cannot compare with")) << ::testing::PrintToString(missing.err);
}
