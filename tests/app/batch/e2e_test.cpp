// Runs the built corvane-batch over fixture contests and checks what it leaves behind: the text
// twins against expected files, the PDFs against their twins, the exit status and the messages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/poppler.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using corvane::testing::PdfText;
using corvane::testing::ReadBytes;
using corvane::testing::SplitLines;
using corvane::testing::TempFolder;
using corvane::testing::Words;

const fs::path kFixtures = CORVANE_TEST_DATA;
const fs::path kExampleContest = CORVANE_EXAMPLE;

struct ProcessOutcome {
  int status = -1;
  std::string out, err;
};

// Runs the batch command with its standard streams in files, or its standard output on the given
// descriptor; cwd is its working folder.
ProcessOutcome RunBatch(const std::vector<std::string>& args, const fs::path& cwd,
                        int stdoutFd = -1) {
  const fs::path outFile = cwd / ".stdout", errFile = cwd / ".stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  if (stdoutFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<std::string> all{CORVANE_BATCH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ProcessOutcome o;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int ws = 0;
    waitpid(pid, &ws, 0);
    o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  o.out = ReadBytes(outFile);
  o.err = ReadBytes(errFile);
  fs::remove(outFile);
  fs::remove(errFile);
  return o;
}

// A program folder for a fixture contest: its band folders, and the letterhead of the build.
void MakeProgramFolder(const fs::path& contest, const fs::path& base, bool letterhead = true) {
  fs::create_directories(base);
  for (const auto& e : fs::directory_iterator(contest))
    if (e.is_directory() && e.path().filename().string().rfind("Logs", 0) == 0)
      fs::create_directory_symlink(fs::absolute(e.path()), base / e.path().filename());
  if (letterhead) {
    fs::create_directories(base / "_Res");
    fs::copy_file(CORVANE_LETTERHEAD, base / "_Res" / "Antet_VLQ.png");
  }
}

std::set<std::string> FilesWithExtension(const fs::path& folder, const std::string& ext) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ext) names.insert(e.path().filename().string());
  return names;
}

// Every twin as expected, no twin missing or extra, and every PDF holding its twin's text.
void ExpectDocuments(const fs::path& out, const fs::path& expected) {
  const std::set<std::string> want = FilesWithExtension(expected, ".txt");
  EXPECT_EQ(FilesWithExtension(out, ".txt"), want);
  std::set<std::string> pdfs;
  for (const std::string& twin : want)
    pdfs.insert(fs::path(twin).replace_extension(".pdf").string());
  EXPECT_EQ(FilesWithExtension(out, ".pdf"), pdfs);
  for (const std::string& twin : want) {
    if (!fs::exists(out / twin)) continue;
    EXPECT_EQ(SplitLines(ReadBytes(out / twin)), SplitLines(ReadBytes(expected / twin))) << twin;
    // As words: the PDF wraps long lines where the twin does not.
    const fs::path pdf = (out / twin).replace_extension(".pdf");
    EXPECT_EQ(Words(PdfText(pdf)), Words(ReadBytes(out / twin))) << pdf;
  }
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(BatchContest, TinyContestOverAllBands) {
  TempFolder tmp;
  const fs::path dir = tmp.Path();
  MakeProgramFolder(kFixtures / "tiny", dir / "base");
  const ProcessOutcome o = RunBatch(
      {"--date", "2024-05-31", "--band", "all", "--base", "base", "--out", "docs", "--text"}, dir);
  ASSERT_EQ(o.status, 0) << o.err;
  ExpectDocuments(dir / "docs", kFixtures / "expected" / "tiny");

  // Standard output: each document and twin once, in the order first written, bands in order.
  const std::vector<std::string> listed = SplitLines(o.out);
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size());
  EXPECT_EQ(listed.size(), 32u);
  for (const char* f : {"docs/Lista_OK_144.pdf", "docs/Lista_OK_144.txt", "docs/CLASAMENT-WW.pdf"})
    EXPECT_TRUE(HasLine(listed, f)) << f;
  const auto at = [&](const std::string& f) {
    return std::find(listed.begin(), listed.end(), f) - listed.begin();
  };
  EXPECT_LT(at("docs/Lista_Erori_144.pdf"), at("docs/Lista_OK_432.pdf"));
  EXPECT_LT(at("docs/Lista_OK_2300.pdf"), at("docs/Lista_OK_24200.pdf"));

  // The note beside the 144 MHz logs is no log: named once, as a warning.
  const std::vector<std::string> err = SplitLines(o.err);
  EXPECT_EQ(
      std::count_if(err.begin(), err.end(),
                    [](const std::string& l) { return l.find("warning") != std::string::npos; }),
      1);
  EXPECT_NE(o.err.find("Logs144/notes.txt"), std::string::npos) << o.err;
  // Progress, one line per stage when standard error is no terminal.
  EXPECT_TRUE(HasLine(err, "144 MHz: reading logs"));
  EXPECT_TRUE(HasLine(err, "144 MHz: cross-checking 18 QSOs of 5 logs"));
  EXPECT_TRUE(HasLine(err, "24200 MHz: writing rankings"));
}

TEST(BatchContest, MinimumYoRule) {
  // DL1DDD confirms no Romanian station on 144 MHz, YO2AAA none on 1296 MHz.
  struct Case {
    const char* minimYo;
    std::vector<std::string> standing;
  };
  const Case cases[] = {
      {"1",
       {"  3       0   DL1DDD              2    1    0",
        "  1       0   YO2AAA              2    1    0"}},
      {"0",
       {"  3     472   DL1DDD              2    1    0",
        "  1    1244   YO2AAA              2    1    0"}},
      // Nobody reaches three: equal points, so callsigns decide, later ones first.
      {"3",
       {"  1       0   YO3BBB              3    2    2",
        "  2       0   YO2AAA              5    3    2",
        "  3       0   DL1DDD              2    1    0"}},
  };
  for (const Case& c : cases) {
    TempFolder tmp;
    const fs::path dir = tmp.Path();
    MakeProgramFolder(kFixtures / "tiny", dir);
    const ProcessOutcome o = RunBatch({"--date", "2024-05-31", "--band", "1296,144", "--minim-yo",
                                       c.minimYo, "--text", "--quiet"},
                                      dir);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> world = SplitLines(ReadBytes(dir / "CLASAMENT-WW.txt"));
    for (const std::string& line : c.standing)
      EXPECT_TRUE(HasLine(world, line)) << c.minimYo << ": " << line;
    // The rule lowers band standings only: multi-band totals keep every point.
    EXPECT_TRUE(HasLine(
        world, "  1    2573   YO2AAA           1329      0   1244      0      0      0      0"))
        << c.minimYo;
    // Documents land in the working folder when --out is not given; --quiet leaves only the
    // warnings: 2300 MHz is left out of the rankings, and a note is no log.
    EXPECT_TRUE(fs::exists(dir / "Lista_OK_1296.pdf"));
    EXPECT_EQ(SplitLines(o.err),
              (std::vector<std::string>{
                  "corvane-batch: warning: the ranking documents hold 144 and 1296 MHz only, but "
                  "Logs2300/ holds logs too: 2300 MHz is left out of CLASAMENT-WW.pdf, "
                  "CLASAMENT-YO.pdf and the multi-band totals; run with --band all",
                  "corvane-batch: warning: 144 MHz: skipped Logs144/notes.txt: it has no "
                  "\"PCALL=\" line"}));
  }
}

TEST(BatchContest, ExampleContest) {
  TempFolder tmp;
  const fs::path dir = tmp.Path();
  const ProcessOutcome o =
      RunBatch({"--date", "2023-05-06", "--band", "all", "--base", kExampleContest.string(),
                "--out", (dir / "docs").string(), "--text", "--quiet"},
               dir);
  ASSERT_EQ(o.status, 0) << o.err;
  ExpectDocuments(dir / "docs", kFixtures / "expected" / "example");
  EXPECT_NE(o.err.find("Logs432/cover-letter.txt"), std::string::npos) << o.err;
}

// The station reports and the data files come beside the documents, which stay as they are.
TEST(BatchContest, ExampleContestWithStationReportsAndData) {
  TempFolder tmp;
  const fs::path dir = tmp.Path();
  const ProcessOutcome o =
      RunBatch({"--date", "2023-05-06", "--band", "all", "--base", kExampleContest.string(),
                "--out", "docs", "--text", "--quiet", "--station-reports", "--export", "csv,json"},
               dir);
  ASSERT_EQ(o.status, 0) << o.err;
  ExpectDocuments(dir / "docs", kFixtures / "expected" / "example");
  const std::vector<std::string> listed = SplitLines(o.out);
  for (const char* f : {"docs/stations/YO2ZKT.pdf", "docs/stations/YO9ZHP.pdf", "docs/results.json",
                        "docs/results_bands.csv", "docs/results_multiband.csv",
                        "docs/results_qsos.csv", "docs/results_files.csv"}) {
    EXPECT_TRUE(HasLine(listed, f)) << f;
    EXPECT_TRUE(fs::exists(dir / f)) << f;
  }
  // One report for each of the eleven callsigns, over all its bands; no band folder.
  size_t reports = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir / "docs" / "stations"))
    reports += e.path().extension() == ".pdf";
  EXPECT_EQ(reports, 11u);
  EXPECT_FALSE(fs::exists(dir / "docs" / "stations" / "144"));
}

// The analysis is written beside the documents and leaves every one of them as it was; the station
// reports end with it and the data file holds it.
TEST(BatchContest, ExampleContestWithAnalysis) {
  TempFolder tmp;
  const fs::path dir = tmp.Path();
  const ProcessOutcome o = RunBatch(
      {"--date", "2023-05-06", "--band", "all", "--base", kExampleContest.string(), "--out", "docs",
       "--text", "--analysis", "--quiet", "--station-reports", "--export", "json"},
      dir);
  ASSERT_EQ(o.status, 0) << o.err;
  ExpectDocuments(dir / "docs", kFixtures / "expected" / "example");

  // Each band's analysis listed once, right after the band's error report (a .txt has no twin).
  const std::vector<std::string> listed = SplitLines(o.out);
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size());
  for (const char* band : {"144", "432", "1296", "2300", "5700", "10300", "24200"}) {
    const auto at =
        std::find(listed.begin(), listed.end(), "docs/analysis/" + std::string(band) + ".txt");
    ASSERT_NE(at, listed.end()) << band;
    EXPECT_EQ(at[-1], "docs/Lista_Erori_" + std::string(band) + ".txt");
  }
  EXPECT_EQ(FilesWithExtension(dir / "docs" / "analysis", ".txt").size(), 7u);

  // 144 MHz: thirteen QSOs not counted, as its error report lists them; YO7ZDB, worked by four
  // stations, is no unique; nobody's clock is off.
  const std::vector<std::string> text = SplitLines(ReadBytes(dir / "docs/analysis/144.txt"));
  for (const char* line : {
           "  No log from                         4          0",
           "  No such qso found                   1          0",
           "  Double, already counted             2          0",
           "  Date/time error                     2          0",
           "  all QSOs not counted               13          0",
           "Uniques: calls in one log only, with no log of their own: 0",
           "Clock offsets: median of the log's time minus its partners', 0 off by more than 2 min",
       })
    EXPECT_TRUE(HasLine(text, line)) << line;

  const std::string report = PdfText((dir / "docs/stations/YU1ZEV.pdf").string());
  EXPECT_NE(report.find("Findings of the analysis\n\nClock: median 0 min against 6 partners"),
            std::string::npos)
      << report;
  const std::string data = ReadBytes(dir / "docs/results.json");
  EXPECT_NE(data.find("\"analysis\": {"), std::string::npos);
  EXPECT_NE(data.find("{\"reason\": \"No log from\", \"qsos\": 4, \"explained\": 0}"),
            std::string::npos);
}

TEST(BatchErrors, UsageErrorsStopBeforeAnyWork) {
  const std::vector<std::vector<std::string>> cases = {
      {"--band", "144"},
      {"--date", "2023-02-30", "--band", "144"},
      {"--date", "2023-05-06", "--band", "145"},
      {"--date", "2023-05-06", "--band", "144", "--minim-yo", "9"},
  };
  for (const auto& args : cases) {
    TempFolder tmp;
    const fs::path dir = tmp.Path();
    MakeProgramFolder(kFixtures / "tiny", dir);
    const ProcessOutcome o = RunBatch(args, dir);
    EXPECT_EQ(o.status, 2) << args.back();
    EXPECT_EQ(SplitLines(o.err).size(), 1u) << o.err;
    EXPECT_TRUE(o.out.empty());
    EXPECT_TRUE(FilesWithExtension(dir, ".pdf").empty());
  }
}

TEST(BatchErrors, RunErrorsNameTheFile) {
  struct Case {
    const char* what;
    bool letterhead;
    std::vector<std::string> extraArgs;
    std::string named;
  };
  const Case cases[] = {
      {"no letterhead", false, {}, "Antet_VLQ.png"},
      // Nobody, root included, may make files in /proc.
      {"output unwritable", true, {"--out", "/proc/self"}, "Lista_OK_144.pdf"},
      {"output is a file", true, {"--out", "Logs144/notes.txt"}, "notes.txt"},
  };
  for (const Case& c : cases) {
    TempFolder tmp;
    const fs::path dir = tmp.Path();
    MakeProgramFolder(kFixtures / "tiny", dir, c.letterhead);
    std::vector<std::string> args{"--date", "2024-05-31", "--band", "144", "--quiet"};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    const ProcessOutcome o = RunBatch(args, dir);
    EXPECT_EQ(o.status, 1) << c.what;
    EXPECT_TRUE(o.out.empty()) << c.what << ": " << o.out;
    const std::vector<std::string> err = SplitLines(o.err);
    ASSERT_FALSE(err.empty()) << c.what;
    EXPECT_NE(err.back().find("error"), std::string::npos) << c.what << ": " << o.err;
    EXPECT_NE(err.back().find(c.named), std::string::npos) << c.what << ": " << o.err;
  }
}

// The list of documents is the script's record of what was written: losing it to a full disk or
// a reader that went away is a failure, never a quiet success (nor a death by SIGPIPE).
TEST(BatchErrors, ListThatCannotBeWrittenIsAnError) {
  TempFolder tmp;
  const fs::path dir = tmp.Path();
  MakeProgramFolder(kFixtures / "tiny", dir / "base");
  int closedPipe[2];
  ASSERT_EQ(::pipe(closedPipe), 0);
  ::close(closedPipe[0]);
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  for (const int fd : {full, closedPipe[1]}) {
    const ProcessOutcome o = RunBatch(
        {"--date", "2024-05-31", "--band", "144", "--base", "base", "--out", "docs", "--quiet"},
        dir, fd);
    EXPECT_EQ(o.status, 1) << fd;
    EXPECT_EQ(SplitLines(o.err).back(),
              "corvane-batch: error: cannot write the list of documents to standard output");
    EXPECT_TRUE(fs::exists(dir / "docs" / "Lista_OK_144.pdf"));
    // Help, findings and plans are the whole answer: a clean log, a full plan or a shown help
    // must not be reported when nobody could read them.
    const std::vector<std::vector<std::string>> answers = {
        {"check-log", "--date", "2024-05-31", "base/Logs144/HA1CCC.EDI"},
        {"check-log", "--json", "base/Logs144/HA1CCC.EDI"},
        {"sort-logs", "--inbox", "base/Logs144", "--base", "docs", "--dry-run"},
        {"--help"},
        {"check-log", "--help"},
    };
    for (const auto& args : answers) {
      const ProcessOutcome s = RunBatch(args, dir, fd);
      EXPECT_EQ(s.status, 1) << args[0] << " " << fd;
      EXPECT_EQ(SplitLines(s.err).empty() ? "" : SplitLines(s.err).back(),
                "corvane-batch: error: cannot write the answer to standard output")
          << args[0] << ": " << s.err;
    }
  }
  ::close(full);
  ::close(closedPipe[1]);
}

TEST(BatchErrors, UnreadableLogStopsTheRun) {
  TempFolder tmp;
  const fs::path dir = tmp.Path();
  fs::create_directories(dir / "Logs144");
  fs::create_directories(dir / "_Res");
  fs::copy_file(CORVANE_LETTERHEAD, dir / "_Res" / "Antet_VLQ.png");
  // A regular file by every test, whose first read fails with an input/output error.
  fs::create_symlink("/proc/self/mem", dir / "Logs144" / "BROKEN.EDI");
  const ProcessOutcome o = RunBatch({"--date", "2024-05-31", "--band", "144", "--quiet"}, dir);
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.err.find("BROKEN.EDI"), std::string::npos) << o.err;
  EXPECT_TRUE(FilesWithExtension(dir, ".pdf").empty());
}

// A program folder with the letterhead and a copy of the tiny contest's 144 MHz logs, which hold
// one note that is no log; `extra` is one more file there.
void MakeBand144(const fs::path& base, const std::string& extraName, const std::string& extra) {
  fs::create_directories(base / "_Res");
  fs::copy_file(CORVANE_LETTERHEAD, base / "_Res" / "Antet_VLQ.png");
  fs::copy(kFixtures / "tiny" / "Logs144", base / "Logs144");
  if (!extraName.empty()) corvane::testing::WriteBytes(base / "Logs144" / extraName, extra);
}

// The first band's QSO records are out already when the second band's log cannot be read: no
// data file takes its place, and no unfinished one is left behind.
TEST(BatchErrors, FailedRunLeavesNoDataFiles) {
  TempFolder tmp;
  const fs::path dir = tmp.Path();
  MakeBand144(dir, "", "");
  fs::create_directories(dir / "Logs432");
  fs::create_symlink("/proc/self/mem", dir / "Logs432" / "BROKEN.EDI");
  const ProcessOutcome o = RunBatch(
      {"--date", "2024-05-31", "--band", "144,432", "--quiet", "--export", "json,csv"}, dir);
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_TRUE(fs::exists(dir / "Lista_OK_144.pdf"));
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_NE(e.path().filename().string().rfind("results", 0), 0u) << e.path();
}

// Names come from the file system: printed raw, one could forge a line or send the terminal an
// escape sequence.
TEST(BatchNames, FileNameWithControlsIsPrintedEscaped) {
  TempFolder tmp;
  const fs::path dir = tmp.Path();
  MakeBand144(dir, "bad\nname\x1B[31m.edi", "no callsign here\r\n");
  const ProcessOutcome o = RunBatch({"--date", "2024-05-31", "--band", "144", "--quiet"}, dir);
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<std::string> err = SplitLines(o.err);
  EXPECT_EQ(err.size(), 2u) << o.err;  // the note and the bad name
  EXPECT_TRUE(HasLine(err,
                      "corvane-batch: warning: 144 MHz: skipped Logs144/bad\\nname\\x1B[31m.edi: "
                      "it has no \"PCALL=\" line"))
      << o.err;
  EXPECT_EQ(o.err.find('\x1B'), std::string::npos);
  EXPECT_EQ(o.out.find('\x1B'), std::string::npos);
}

TEST(BatchNames, OutputFolderWithNewlineIsPrintedEscaped) {
  TempFolder tmp;
  const fs::path dir = tmp.Path();
  MakeBand144(dir, "", "");
  const std::string outFolder = "docs\nnew";
  const ProcessOutcome o = RunBatch(
      {"--date", "2024-05-31", "--band", "144", "--quiet", "--text", "--out", outFolder}, dir);
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<std::string> listed = SplitLines(o.out);
  size_t documents = 0;
  for (const auto& e : fs::directory_iterator(dir / outFolder)) documents += e.is_regular_file();
  EXPECT_GT(documents, 0u);
  EXPECT_EQ(listed.size(), documents) << o.out;
  for (const std::string& line : listed) EXPECT_EQ(line.rfind("docs\\nnew/", 0), 0u) << line;
}

TEST(BatchErrors, BandFolderThatIsAFileStopsTheRun) {
  TempFolder tmp;
  const fs::path dir = tmp.Path();
  fs::create_directories(dir / "_Res");
  fs::copy_file(CORVANE_LETTERHEAD, dir / "_Res" / "Antet_VLQ.png");
  corvane::testing::WriteBytes(dir / "Logs144", "PCALL=YO2ABC\r\n");
  const ProcessOutcome o = RunBatch({"--date", "2024-05-31", "--band", "144", "--quiet"}, dir);
  EXPECT_EQ(o.status, 1) << o.err;
  const std::vector<std::string> err = SplitLines(o.err);
  ASSERT_FALSE(err.empty());
  EXPECT_NE(err.back().find("error"), std::string::npos) << o.err;
  EXPECT_NE(err.back().find("Logs144"), std::string::npos) << o.err;
  EXPECT_TRUE(FilesWithExtension(dir, ".pdf").empty());
}

}  // namespace
