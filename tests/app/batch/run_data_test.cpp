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

// A run that starts writing moves the data of the previous run aside: a run without --export, or
// one that fails half way, leaves no data beside its documents that another run wrote.
TEST(RunData, NeverBesideDocumentsOfAnotherRun) {
  TempFolder tmp;
  const std::string base = ProgramFolder(tmp), out = tmp.File("out");
  const std::vector<std::string> data = {"results.json", "results_bands.csv",
                                         "results_multiband.csv", "results_qsos.csv",
                                         "results_files.csv"};
  ASSERT_EQ(RunBand(base, out, "first", {"--export", "csv,json"}).status, 0);
  EXPECT_EQ(RunIdOf(out + "/results.json"), "first");
  const nlohmann::json doc = nlohmann::json::parse(ReadBytes(out + "/results.json"));
  EXPECT_EQ(doc["schema_version"], corvane::kResultsSchemaVersion);

  // A run without the data: the documents are new, the data of the first run go aside.
  ASSERT_EQ(RunBand(base, out, "second").status, 0);
  for (const std::string& f : data) {
    EXPECT_FALSE(fs::exists(out + "/" + f)) << f;
    EXPECT_TRUE(fs::exists(out + "/results.previous/" + f)) << f;
  }
  EXPECT_EQ(RunIdOf(out + "/results.previous/results.json"), "first");

  // Data again, then a run that fails after its check reports (a ranking document that cannot be
  // replaced): no data stands beside them, and results.previous/ holds one run's files only.
  ASSERT_EQ(RunBand(base, out, "third", {"--export", "json"}).status, 0);
  ::chmod((out + "/CLASAMENT-WW.pdf").c_str(), 0444);
  const BatchOutcome failed = RunBand(base, out, "fourth", {"--export", "csv,json"});
  ::chmod((out + "/CLASAMENT-WW.pdf").c_str(), 0644);
  EXPECT_EQ(failed.status, 1);
  for (const std::string& f : data) EXPECT_FALSE(fs::exists(out + "/" + f)) << f;
  EXPECT_EQ(RunIdOf(out + "/results.previous/results.json"), "third");
  EXPECT_FALSE(fs::exists(out + "/results.previous/results_bands.csv"));
}

// stations/<band>/ is rebuilt by each run that writes it: the reports of a station no longer in
// the band go, files the program did not name stay, and the manifest names the run. A run without
// station reports leaves them be, but clears what a killed run left half written.
TEST(RunData, StationReportsAreRebuiltByEachRunThatWritesThem) {
  TempFolder tmp;
  const std::string base = ProgramFolder(tmp), out = tmp.File("out");
  const std::string band = out + "/stations/144";
  ASSERT_EQ(RunBand(base, out, "first", {"--station-reports", "--text"}).status, 0);
  for (const char* f : {"YO2AAA.pdf", "YO2AAA.txt", "YO5BBB.pdf", "YO8CCC.pdf", "YO8CCC.txt"})
    EXPECT_TRUE(fs::exists(band + "/" + f)) << f;

  WriteBytes(band + "/notes.txt", "the committee's own");
  WriteBytes(band + "/YO9OLD.pdf", "a report of a run before the manifest");
  WriteBytes(band + "/.corvane-tmp-killed", "half written");
  fs::remove(base + "/Logs144/YO8CCC.EDI");

  ASSERT_EQ(RunBand(base, out, "second").status, 0);
  EXPECT_FALSE(fs::exists(band + "/.corvane-tmp-killed"));
  EXPECT_TRUE(fs::exists(band + "/YO8CCC.pdf")) << "a run without station reports removed one";

  // YO8CCC sent no log and so has no report now; the text twins go with this run's lack of --text.
  ASSERT_EQ(RunBand(base, out, "third", {"--station-reports", "--export", "json"}).status, 0);
  for (const char* f : {"YO2AAA.pdf", "YO5BBB.pdf", "notes.txt", "YO9OLD.pdf"})
    EXPECT_TRUE(fs::exists(band + "/" + f)) << f;
  for (const char* f : {"YO2AAA.txt", "YO5BBB.txt", "YO8CCC.pdf", "YO8CCC.txt"})
    EXPECT_FALSE(fs::exists(band + "/" + f)) << f;
  const nlohmann::json manifest = nlohmann::json::parse(ReadBytes(out + "/stations/manifest.json"));
  EXPECT_EQ(manifest["run_id"], RunIdOf(out + "/results.json"));
  EXPECT_EQ(manifest["bands"]["144"]["run_id"], "third");
  EXPECT_EQ(manifest["bands"]["144"]["files"], nlohmann::json({"YO2AAA.pdf", "YO5BBB.pdf"}));

  // A band without logs: its reports go, the folder and the committee's file stay.
  for (const char* f : {"YO2AAA.EDI", "YO5BBB.EDI"}) fs::remove(base + "/Logs144/" + f);
  ASSERT_EQ(RunBand(base, out, "fourth", {"--station-reports"}).status, 0);
  for (const char* f : {"YO2AAA.pdf", "YO5BBB.pdf"}) EXPECT_FALSE(fs::exists(band + "/" + f)) << f;
  EXPECT_TRUE(fs::exists(band + "/notes.txt"));
}

// site/ is rebuilt whole by each run that writes it: a station no longer in the band has no page,
// a killed run's half-made site goes, and the site's words follow --site-lang. A run without it
// moves the earlier site aside with the data, since its pages link to the new documents.
TEST(RunData, TheSiteIsRebuiltByEachRunThatWritesIt) {
  TempFolder tmp;
  const std::string base = ProgramFolder(tmp), out = tmp.File("out");
  ASSERT_EQ(RunBand(base, out, "first", {"--site"}).status, 0);
  for (const char* f :
       {"index.html", "144/index.html", "144/stations/YO2AAA.html", "144/stations/YO8CCC.html"})
    EXPECT_TRUE(fs::exists(out + "/site/" + f)) << f;
  EXPECT_NE(ReadBytes(out + "/site/index.html").find("<html lang=\"ro\""), std::string::npos);

  fs::create_directories(out + "/.corvane-tmp-site-4242/144");
  fs::remove(base + "/Logs144/YO8CCC.EDI");
  ASSERT_EQ(RunBand(base, out, "second", {"--site", "--site-lang", "en"}).status, 0);
  EXPECT_TRUE(fs::exists(out + "/site/144/stations/YO2AAA.html"));
  EXPECT_FALSE(fs::exists(out + "/site/144/stations/YO8CCC.html"));
  EXPECT_FALSE(fs::exists(out + "/.corvane-tmp-site-4242"));
  EXPECT_NE(ReadBytes(out + "/site/index.html").find("<html lang=\"en\""), std::string::npos);

  ASSERT_EQ(RunBand(base, out, "third").status, 0);
  EXPECT_FALSE(fs::exists(out + "/site"));
  EXPECT_TRUE(fs::exists(out + "/results.previous/site/144/stations/YO2AAA.html"));
  for (const auto& e : fs::directory_iterator(out))
    EXPECT_NE(e.path().filename().string().rfind(".corvane-tmp-", 0), 0u) << e.path();
}

}  // namespace
