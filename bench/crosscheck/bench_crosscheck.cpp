// Cross-check speed on synthetic bands: QSOs per second of the matching loop and of the whole pass
// (summary and both check reports included), and the cost of few long logs against many short
// ones with the same number of QSOs. With --outcomes the pass also notes each record's outcome, as
// it does when corvane-batch exports the results.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/gen/gen.h"
#include "crosscheck/pass.h"
#include "intake/loader.h"
#include "publish/check_reports.h"
#include "state/state.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct Timing {
  long long qsos = 0;
  double load = 0, match = 0, pass = 0;
};

bool outcomes = false;

Timing Run(const std::string& root, int logs, int qsos, int noLogPercent, bool reports) {
  using namespace corvane;
  const std::string folder = root + "/" + std::to_string(logs) + "x" + std::to_string(qsos) + "-" +
                             std::to_string(noLogPercent);
  gen::Options opt;
  opt.folder = folder;
  opt.logs = logs;
  opt.qsosPerLog = qsos;
  opt.noLogPercent = noLogPercent;
  gen::WriteBand(opt);

  Timing t;
  for (int withReports = 0; withReports <= (reports ? 1 : 0); ++withReports) {
    NullWindowPort window;
    ManualClock clock;
    ProgramState st(window, clock);
    const JudgeNotes told{.outcomes = outcomes};
    st.settings.programFolder = folder + "/";
    st.settings.outputFolder = folder;
    ApplyContestDate(st.settings, opt.firstDay);
    st.settings.bandItem = 0;
    ApplyBandItem(st.settings, 0);
    auto t0 = Clock::now();
    LoadLogs(st);
    auto t1 = Clock::now();
    t.qsos = st.lists.QsoList.Count();
    if (withReports == 0) {
      // The matching loop alone.
      MatchQsos(st, told);
      t.load = Seconds(t1 - t0);
      t.match = Seconds(Clock::now() - t1);
    } else {
      JudgedBand lists = JudgeBand(st, told);
      WriteCheckReports(st, lists);
      t.pass = Seconds(Clock::now() - t1);
    }
  }
  return t;
}

void Print(const char* name, const Timing& t) {
  std::printf("%-27s %9lld QSOs  load %6.2f s  match %6.2f s (%9.0f QSOs/s)", name, t.qsos, t.load,
              t.match, t.qsos / t.match);
  if (t.pass > 0) std::printf("  whole pass %6.2f s (%9.0f QSOs/s)", t.pass, t.qsos / t.pass);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  // bench_crosscheck [logs qsos-per-log] [--no-reports] [--outcomes]
  int logs = 2000, qsos = 250;
  bool reports = true;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--no-reports")
      reports = false;
    else if (a == "--outcomes")
      outcomes = true;
    else if (positional == 0 && ++positional)
      logs = std::atoi(argv[i]);
    else if (positional == 1 && ++positional)
      qsos = std::atoi(argv[i]);
  }
  std::string root = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
  if (!mkdtemp(root.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  try {
    const Timing main = Run(root, logs, qsos, 5, reports);
    Print((std::to_string(logs) + " logs x " + std::to_string(qsos)).c_str(), main);
    // Same total, logs ten times as long: the matching loop must cost about the same. 200 logs
    // leave room for only 199 partners with a log, so both shapes get the same share of QSOs
    // with stations that sent none (92%); every other QSO is searched in a log of 250 or 2500.
    const Timing shortLogs = Run(root, 2000, 250, 92, false);
    const Timing longLogs = Run(root, 200, 2500, 92, false);
    Print("2000 logs x 250, 92% nolog", shortLogs);
    Print("200 logs x 2500, 92% nolog", longLogs);
    std::printf("long/short match time: %.2f\n", longLogs.match / shortLogs.match);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_crosscheck: %s\n", e.what());
    std::filesystem::remove_all(root);
    return 1;
  }
  std::filesystem::remove_all(root);
  return 0;
}
