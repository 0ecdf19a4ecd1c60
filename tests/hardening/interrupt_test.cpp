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
#include <new>
#include <string>
#include <vector>

#include "app/batch/batch.h"
#include "pdf/pdf.h"
#include "platform/temp_files.h"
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
