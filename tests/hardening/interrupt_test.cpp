// Runs that end early or meet another run: a signal delivered inside the writing of a document,
// the temporary files a killed run leaves, and two runs into one output folder. The moments come
// from the program's own pause points, never from a sleep that may or may not be long enough.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/batch/batch.h"
#include "pdf/pdf.h"
#include "platform/temp_files.h"
#include "publish/run_folder.h"
#include "tests/hardening/contest.h"

namespace corvane::hardening {
namespace {

std::vector<const char*> Args(const Contest& c, const std::vector<const char*>& extra) {
  static std::string base, out;
  base = c.st.settings.programFolder;
  out = c.st.settings.outputFolder;
  std::vector<const char*> argv = {"corvane-batch", "--date",  "2023-05-06", "--band",
                                   "144",           "--quiet", "--text",     "--base",
                                   base.c_str(),    "--out",   out.c_str()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return argv;
}

int RunHere(const Contest& c, const std::vector<const char*>& extra, std::string* err = nullptr) {
  const std::vector<const char*> argv = Args(c, extra);
  std::FILE* o = std::tmpfile();
  std::FILE* e = std::tmpfile();
  const int status = batch::RunBatch(static_cast<int>(argv.size()), argv.data(), o, e);
  if (err) {
    std::rewind(e);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, e)) > 0;) err->append(buf, n);
  }
  std::fclose(o);
  std::fclose(e);
  return status;
}

// What the child's hook does: the child has its own copy of these.
struct ChildPlan {
  const char* point = nullptr;   // where to act
  int nth = 1;                   // at its nth passing
  int signal = 0;                // send this signal to the process, or
  int tell = -1, wait = -1;      // write the point's first letter here, then wait for a byte here
  const char* marker = nullptr;  // made while the child holds (removed before it goes on)
  const char* check = nullptr;   // a marker that must be absent when this point is reached
};
ChildPlan plan;
int seen = 0;

void ChildHook(const char* point) {
  if (plan.check && std::strcmp(point, "folder locked") == 0) {
    const char verdict = ::access(plan.check, F_OK) == 0 ? 'X' : 'K';
    if (::write(plan.tell, &verdict, 1) != 1) _exit(99);
  }
  if (!plan.point || std::strcmp(point, plan.point) != 0 || ++seen != plan.nth) return;
  if (plan.signal) ::kill(::getpid(), plan.signal);
  if (plan.tell >= 0) {
    if (plan.marker) ::close(::open(plan.marker, O_CREAT | O_WRONLY, 0644));
    if (::write(plan.tell, point, 1) != 1) _exit(99);
    char go;
    if (plan.wait >= 0 && ::read(plan.wait, &go, 1) != 1) _exit(98);
    if (plan.marker) ::unlink(plan.marker);
  }
}

pid_t RunInChild(const Contest& c, const ChildPlan& p, const std::vector<const char*>& extra = {}) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  plan = p;
  SetPausePointHook(ChildHook);
  RemoveTempFilesOnSignals();
  _exit(RunHere(c, extra));
}

int Wait(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

std::vector<std::string> TempNames(const Contest& c) {
  std::vector<std::string> names;
  for (const std::string& n : c.OutputNames())
    if (n.rfind(kTempPrefix, 0) == 0) names.push_back(n);
  return names;
}

// A signal while the second document is being written: its temporary files go, the run ends as the
// signal ends a program, the first document is this run's and whole, the second is the previous
// run's, PDF and twin alike.
TEST(Interrupted, SignalInsideAWriteLeavesNoTemporaryFileAndWholeDocuments) {
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    Contest c;
    c.AddGoodPair();
    ASSERT_EQ(RunHere(c, {}), 0);
    const std::string oldErrors = ReadBytes(c.Out("Lista_Erori_144.pdf"));
    const std::string oldErrorsTwin = ReadBytes(c.Out("Lista_Erori_144.txt"));
    c.Write("YO6NEW.EDI", Log("YO6NEW", "KN16AA", "SOSB", {Qso("YO2AAA", "KN05PS")}));

    const int status = Wait(RunInChild(c, {.point = "document written", .nth = 2, .signal = sig}));
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(TempNames(c), std::vector<std::string>{});
    EXPECT_NE(PdfText(c.Out("Lista_OK_144.pdf")).find("YO6NEW"), std::string::npos);
    EXPECT_EQ(ReadBytes(c.Out("Lista_Erori_144.pdf")), oldErrors);
    EXPECT_EQ(ReadBytes(c.Out("Lista_Erori_144.txt")), oldErrorsTwin);
  }
}

// ---- the run's outputs: one run's, or the last good ones -----------------------------------

const std::vector<const char*> kEveryOutput = {"--site", "--export", "csv,json", "--analysis",
                                               "--station-reports"};

// Every file of the outputs (not the documents) under the output folder, with its bytes.
std::map<std::string, std::string> Outputs(const Contest& c) {
  std::map<std::string, std::string> files;
  const fs::path out = c.st.settings.outputFolder;
  for (const auto& e : fs::recursive_directory_iterator(out)) {
    const std::string rel = fs::relative(e.path(), out).string();
    if (!e.is_regular_file() || rel.rfind("Lista_", 0) == 0 || rel.rfind("CLASAMENT", 0) == 0)
      continue;
    files[rel] = ReadBytes(e.path().string());
  }
  return files;
}

std::string RunIdIn(const std::string& jsonFile) {
  const nlohmann::json doc = nlohmann::json::parse(ReadBytes(jsonFile), nullptr, false);
  return doc.is_object() && doc.contains("run_id") ? doc["run_id"].get<std::string>() : "";
}

// The run named by every output in the folder that names one; "mixed" when they differ.
std::string RunOfOutputs(const std::string& folder) {
  std::set<std::string> runs;
  for (const char* f : {"outputs.json", "results.json", "stations/manifest.json"})
    if (fs::exists(folder + "/" + f)) runs.insert(RunIdIn(folder + "/" + f));
  return runs.size() == 1 ? *runs.begin() : runs.empty() ? "" : "mixed";
}

class RunId {
 public:
  explicit RunId(const char* id) { ::setenv("CORVANE_RUN_ID", id, 1); }
  ~RunId() { ::unsetenv("CORVANE_RUN_ID"); }
};

// A run killed outright, ended by SIGTERM, or failing on a full disk while it builds its outputs:
// the earlier outputs stay where they were, byte for byte, and the run's staging goes (with the
// run on SIGTERM or a failure, with the next run after SIGKILL).
TEST(Interrupted, ARunThatEndsEarlyLeavesTheLastGoodOutputs) {
  struct Row {
    const char* what;
    const char* point;
    int nth;
    int signal;  // 0: the write fails as on a full disk
  };
  const Row rows[] = {
      {"killed while writing its documents", "document written", 2, SIGKILL},
      {"killed while its data files are written", "file written", 2, SIGKILL},
      {"SIGTERM while writing its documents", "document written", 2, SIGTERM},
      {"SIGTERM while its data files are written", "file written", 2, SIGTERM},
      {"full disk at its data files", "file written", 2, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Contest c;
    c.AddGoodPair();
    {
      const RunId id("good");
      ASSERT_EQ(RunHere(c, kEveryOutput), 0);
    }
    const std::map<std::string, std::string> good = Outputs(c);
    ASSERT_TRUE(good.count("site/index.html") && good.count("results.json"));
    c.Write("YO6NEW.EDI", Log("YO6NEW", "KN16AA", "SOSB", {Qso("YO2AAA", "KN05PS")}));
    const RunId id("ended");
    if (row.signal) {
      const int status = Wait(
          RunInChild(c, {.point = row.point, .nth = row.nth, .signal = row.signal}, kEveryOutput));
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      if (row.signal == SIGTERM) {
        EXPECT_EQ(TempNames(c), std::vector<std::string>{});
      }
      ClearLeftovers(c.st.settings.outputFolder);
    } else {
      static const Row* current;
      static int count;
      current = &row;
      count = 0;
      SetPausePointHook([](const char* point) {
        if (std::strcmp(point, current->point) == 0 && ++count == current->nth)
          throw std::runtime_error("Cannot write \"x\": No space left on device");
      });
      std::string err;
      EXPECT_EQ(RunHere(c, kEveryOutput, &err), 1);
      SetPausePointHook(nullptr);
      EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
    }
    EXPECT_EQ(TempNames(c), std::vector<std::string>{});
    EXPECT_TRUE(Outputs(c) == good) << "the outputs in place changed";
    EXPECT_EQ(RunOfOutputs(c.st.settings.outputFolder), "good");
  }
}

// The outputs take their place by a list of renames written down first: a run killed part way
// through them has its swap finished by the next run into the folder, and SIGTERM waits for the
// last rename. Either way the folder holds one run's whole set, and results.previous/ the one
// before.
TEST(Interrupted, ASwapOfOutputsIsAlwaysFinished) {
  struct Row {
    int nth;  // the rename at which the signal comes
    int signal;
  };
  // The set of 9 in place goes aside, then the new set of 9 comes in.
  for (const Row row : {Row{1, SIGKILL}, Row{9, SIGKILL}, Row{10, SIGKILL}, Row{18, SIGKILL},
                        Row{2, SIGTERM}, Row{12, SIGTERM}}) {
    SCOPED_TRACE(std::to_string(row.nth) + (row.signal == SIGKILL ? " SIGKILL" : " SIGTERM"));
    Contest c;
    c.AddGoodPair();
    {
      const RunId id("first");
      ASSERT_EQ(RunHere(c, kEveryOutput), 0);
    }
    c.Write("YO6NEW.EDI", Log("YO6NEW", "KN16AA", "SOSB", {Qso("YO2AAA", "KN05PS")}));
    {
      const RunId id("second");
      const int status = Wait(RunInChild(
          c, {.point = "output renamed", .nth = row.nth, .signal = row.signal}, kEveryOutput));
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
    }
    if (row.signal == SIGKILL) {
      EXPECT_TRUE(fs::exists(c.Out(".corvane-commit")));
      ClearLeftovers(c.st.settings.outputFolder);
    }
    EXPECT_FALSE(fs::exists(c.Out(".corvane-commit")));
    EXPECT_EQ(TempNames(c), std::vector<std::string>{});
    EXPECT_EQ(RunOfOutputs(c.st.settings.outputFolder), "second");
    EXPECT_EQ(RunOfOutputs(c.Out("results.previous")), "first");
    for (const char* f :
         {"results.json", "results_bands.csv", "results_multiband.csv", "results_qsos.csv",
          "results_files.csv", "analysis/144.txt", "stations/YO6NEW.pdf", "site/index.html"}) {
      EXPECT_TRUE(fs::exists(c.Out(f))) << f;
      const bool onlyNew = std::string(f).find("YO6NEW") != std::string::npos;
      EXPECT_EQ(fs::exists(c.Out("results.previous/") + f), !onlyNew) << f;
    }
  }
}

// Every failure says the band and what the run was doing; running out of memory included, which
// the system reports with no words of its own.
TEST(Failures, MessageNamesTheBandAndTheWorkInProgress) {
  struct Row {
    const char* point;
    int nth;
    void (*raise)();
    const char* message;
  };
  const Row rows[] = {
      {"document written", 2, [] { throw std::bad_alloc(); },
       "corvane-batch: error: out of memory while writing Lista_Erori_144.pdf (144 MHz)"},
      {"document written", 3, [] { throw PdfError("Cannot write \"x\": No space left on device"); },
       "corvane-batch: error: JPFPDF error: Cannot write \"x\": No space left on device (144 MHz, "
       "writing CLASAMENT-YO.pdf)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    Contest c;
    c.AddGoodPair();
    static const Row* current;
    static int count;
    current = &row;
    count = 0;
    SetPausePointHook([](const char* point) {
      if (std::strcmp(point, current->point) == 0 && ++count == current->nth) current->raise();
    });
    std::string err;
    const int status = RunHere(c, {}, &err);
    SetPausePointHook(nullptr);
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find(row.message), std::string::npos) << err;
    EXPECT_EQ(TempNames(c), std::vector<std::string>{});
  }
}

// A run killed outright leaves its temporary files; the next run into the folder removes them,
// and only them.
TEST(Interrupted, NextRunRemovesWhatAKilledRunLeft) {
  Contest c;
  c.AddGoodPair();
  WriteBytes(c.Out(".corvane-tmp-Lista_OK_144.pdf.Zz9Yy8"), "half a document");
  WriteBytes(c.Out("Lista_OK_144.pdf.backup"), "the user's own");
  ASSERT_EQ(RunHere(c, {}), 0);
  EXPECT_EQ(TempNames(c), std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(c.Out("Lista_OK_144.pdf.backup")), "the user's own");
}

// The same for the analysis's folder, when the run writes an analysis.
TEST(Interrupted, NextRunWithTheAnalysisRemovesWhatAKilledOneLeftThere) {
  Contest c;
  c.AddGoodPair();
  fs::create_directories(c.Out("analysis"));
  WriteBytes(c.Out("analysis/.corvane-tmp-144.txt.Zz9Yy8"), "half an analysis");
  ASSERT_EQ(RunHere(c, {"--analysis"}), 0);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(c.Out("analysis")))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"144.txt"});
}

// Two runs into one folder: with --no-wait the second stops at once and names the folder; without
// it, the second takes the folder only once the first is done with it.
TEST(Concurrent, SecondRunIntoAFolderWaitsOrStops) {
  Contest c;
  c.AddGoodPair();
  int held[2], release[2], second[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  ASSERT_EQ(::pipe(second), 0);
  const std::string marker = c.Root() + "/first-holds";
  const pid_t first = RunInChild(
      c, {.point = "folder locked", .tell = held[1], .wait = release[0], .marker = marker.c_str()});
  char got = 0;
  ASSERT_EQ(::read(held[0], &got, 1), 1);  // the first run holds the folder

  std::string err;
  EXPECT_EQ(RunHere(c, {"--no-wait"}, &err), 1);
  EXPECT_NE(err.find("corvane-batch: error: another run is writing into the folder " +
                     c.st.settings.outputFolder + " (--no-wait given)"),
            std::string::npos)
      << err;

  const pid_t waiting =
      RunInChild(c, {.point = "locking folder", .tell = second[1], .check = marker.c_str()});
  ASSERT_EQ(::read(second[0], &got, 1), 1);  // about to ask for the folder
  EXPECT_EQ(got, 'l');
  // Time for a run that did not wait to get through while the first still holds.
  ::usleep(200 * 1000);
  ASSERT_EQ(::write(release[1], "g", 1), 1);
  const int firstStatus = Wait(first);
  ASSERT_EQ(::read(second[0], &got, 1), 1);
  EXPECT_EQ(got, 'K') << "the second run got the folder while the first held it";
  const int secondStatus = Wait(waiting);
  EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0);
  EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0);
  for (int fd : {held[0], held[1], release[0], release[1], second[0], second[1]}) ::close(fd);
}

}  // namespace
}  // namespace corvane::hardening
