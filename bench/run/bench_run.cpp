// corvane-bench: times the load, the cross-check (check reports included) and the ranking
// (documents included) on synthetic contests made by the project's generator, next to the time
// it takes merely to read the same files, with QSOs per second, the writer's pages per second and
// the peak memory. Each contest runs in a child process of its own, so each has its own peak.
//
//   corvane-bench [--logs N] [--qsos N] [--folder DIR]
//   corvane-bench --intake [--folder DIR]   the load alone over 20,000 to 200,000 small logs
//   corvane-bench --analysis [--logs N] [--qsos N] [--busted-percent N] [--runs N] [--folder DIR]
//       the band run without and with the analysis, side by side, and the analysis's probable
//       busted calls against the generator's truth
//   corvane-bench --stations [--logs N] [--qsos N] [--busted-percent N] [--station-faults N]
//       [--folder DIR]   the analysis's station findings against the generator's faulty stations
//       on bands of three seeds, and the findings on a band of a fourth seed without any
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/pipeline.h"
#include "bench/gen/gen.h"
#include "bench/gen/truth.h"
#include "crosscheck/analysis.h"
#include "crosscheck/pass.h"
#include "intake/edi_reader.h"
#include "intake/loader.h"
#include "pdf/pdf.h"
#include "platform/fs.h"
#include "publish/band_check.h"
#include "publish/check_reports.h"
#include "ranking/ranking.h"
#include "state/state.h"

namespace {

namespace fs = std::filesystem;
using namespace corvane;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Processor time of this process (user and system): the other programs sharing the machine make
// the wall time of a run vary far more than this.
double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double PeakMiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss / 1024.0;  // kilobytes on Linux
}

// The ranking's pause is for the window's user; the figures are of the work alone.
class NoPauseClock : public SystemClock {
 public:
  void Sleep(std::chrono::milliseconds) override {}
};

struct FolderSize {
  long long files = 0, bytes = 0;
};

FolderSize SizeOf(const std::string& folder) {
  FolderSize s;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file()) {
      ++s.files;
      s.bytes += static_cast<long long>(e.file_size());
    }
  return s;
}

// The floor: every byte of every file read once with plain read() calls, counting lines.
double RawRead(const std::string& folder, long long* lines) {
  const auto t0 = Clock::now();
  std::vector<char> buf(1 << 20);
  long long n = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    const int fd = open(e.path().c_str(), O_RDONLY);
    if (fd < 0) continue;
    for (ssize_t got; (got = read(fd, buf.data(), buf.size())) > 0;)
      for (ssize_t i = 0; i < got; ++i) n += buf[static_cast<size_t>(i)] == '\n';
    close(fd);
  }
  *lines = n;
  return Since(t0);
}

// The same files through the load's own reader, records and all, without the rest of the load.
double ReaderRead(const std::string& folder) {
  const auto t0 = Clock::now();
  RecordList records;
  for (const auto& e : fs::directory_iterator(folder)) {
    EdiReader reader(records);
    ReadFileChunks(e.path().string(), [&](std::string_view bytes) { reader.Feed(bytes); });
    reader.Finish();
  }
  if (records.Empty()) std::printf("(no record read)\n");
  return Since(t0);
}

// Pages of the PDF files written, counted from their page objects.
long long PagesIn(const std::vector<std::string>& files) {
  long long pages = 0;
  for (const std::string& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const std::string key = "/Type /Page";
    for (size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1))
      if (at + key.size() < bytes.size() && bytes[at + key.size()] != 's') ++pages;
  }
  return pages;
}

// Runs the work in a child process and waits for it, so that its peak memory is its own.
int InChild(const std::function<int()>& work) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    int rc = 1;
    try {
      rc = work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "corvane-bench: %s\n", e.what());
    }
    std::fflush(stdout);
    _exit(rc);
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 1;
}

void MakeProgramFolder(const std::string& folder) {
  fs::create_directories(folder + "/_Res");
  fs::copy_file(CORVANE_LETTERHEAD, folder + "/_Res/Antet_VLQ.png",
                fs::copy_options::overwrite_existing);
}

struct BandPlan {
  int item;
  int logs, qsos;
};

// Wall time and processor time of one step.
struct Timed {
  double wall = 0, cpu = 0;
  Timed operator+(const Timed& o) const { return {wall + o.wall, cpu + o.cpu}; }
};

template <typename Fn>
Timed Time(Fn&& fn) {
  const auto t0 = Clock::now();
  const double c0 = CpuSeconds();
  fn();
  return {Since(t0), CpuSeconds() - c0};
}

void PrintRow(const char* what, Timed t, long long qsos, const std::string& note = "") {
  std::printf("  %-30s %8.3f s %8.3f s cpu %11.0f QSOs/s  %s\n", what, t.wall, t.cpu, qsos / t.wall,
              note.c_str());
}

// One band: generated, read as the floor, then the three stages one after the other.
// A program state over the program folder, with no pauses, documents going to its "docs" folder.
void PrepareState(ProgramState& st, const std::string& folder, const CalendarDate& firstDay) {
  st.settings.programFolder = folder + "/";
  st.settings.outputFolder = folder + "/docs";
  fs::create_directories(st.settings.outputFolder);
  ApplyContestDate(st.settings, firstDay);
}

// The generated band is always 144 MHz.
void PrepareBand144(ProgramState& st, const std::string& folder, const CalendarDate& firstDay) {
  PrepareState(st, folder, firstDay);
  st.settings.bandItem = 0;
  ApplyBandItem(st.settings, 0);
}

int OneBand(const std::string& root, int logs, int qsos) {
  const std::string folder = root + "/one-band";
  MakeProgramFolder(folder);
  gen::Options g;
  g.folder = folder;
  g.logs = logs;
  g.qsosPerLog = qsos;
  InChild([&] {
    gen::WriteBand(g);
    return 0;
  });
  const std::string bandFolder = folder + "/Logs144/";
  const FolderSize size = SizeOf(bandFolder);

  return InChild([&] {
    long long lines = 0;
    const Timed raw = Time([&] { RawRead(bandFolder, &lines); });
    const Timed readerRead = Time([&] { ReaderRead(bandFolder); });

    NoPauseClock clock;
    NullWindowPort window;
    ProgramState st(window, clock);
    PrepareBand144(st, folder, g.firstDay);

    const Timed load = Time([&] { LoadLogs(st); });
    const long long n = st.lists.QsoList.Count();
    const double peakAfterLoad = PeakMiB();
    // The cross-check in its two halves (CrossCheck runs exactly these), to see where time goes.
    JudgedBand lists;
    const Timed judge = Time([&] { lists = JudgeBand(st); });
    const double peakAfterJudge = PeakMiB();
    const Timed write = Time([&] { WriteCheckReports(st, lists); });
    const Timed check = judge + write;
    const double peakAfterReports = PeakMiB();
    const size_t reports = st.record.writtenFiles.size();
    const Timed rank = Time([&] { WriteRankings(st); });
    const std::vector<std::string> reportFiles(st.record.writtenFiles.begin(),
                                               st.record.writtenFiles.begin() + reports);
    const std::vector<std::string> rankingFiles(st.record.writtenFiles.begin() + reports,
                                                st.record.writtenFiles.end());
    const long long reportPages = PagesIn(reportFiles), rankingPages = PagesIn(rankingFiles);

    std::printf("One band: %d logs x %d QSO lines = %lld QSOs, %.1f MiB on disk (%lld lines)\n",
                logs, qsos, n, size.bytes / 1048576.0, lines);
    PrintRow("read the files once (floor)", raw, n, "read() into a buffer");
    PrintRow("read through the EDI reader", readerRead, n, "each file once, records made");
    PrintRow("load", load, n,
             "x" + std::to_string(load.wall / raw.wall).substr(0, 4) + " the floor");
    char note[128];
    PrintRow("cross-check: matching, totals", judge, n);
    std::snprintf(note, sizeof note, "%lld pages, %.0f pages/s", reportPages,
                  reportPages / write.wall);
    PrintRow("cross-check: check reports", write, n, note);
    PrintRow("cross-check with check reports", check, n,
             "x" + std::to_string(check.wall / raw.wall).substr(0, 5) + " the floor");
    std::snprintf(note, sizeof note, "ranking documents: %lld pages", rankingPages);
    PrintRow("ranking with documents", rank, n, note);
    PrintRow("whole band", load + check + rank, n);
    std::printf(
        "  peak memory %.1f MiB after the load, %.1f after matching, %.1f after the check "
        "reports,\n"
        "  %.1f in all: %.1f x the logs on disk\n",
        peakAfterLoad, peakAfterJudge, peakAfterReports, PeakMiB(),
        PeakMiB() * 1048576.0 / size.bytes);
    return 0;
  });
}

// A window face that times the stretches between the points where the stages let the window
// process pending events: the longest one is how long the window would stand frozen.
class StretchPort : public NullWindowPort {
 public:
  void ProcessPendingEvents() override { Mark(); }
  void BeginDocument(const std::string& file, uint64_t) override {
    phase_ = file.substr(file.find_last_of('/') + 1);
  }

  // A point; also the start and the end of the run, where the window's own event loop runs.
  void Mark() {
    const auto now = Clock::now();
    if (points_ > 0) {
      const double gap = std::chrono::duration<double>(now - last_).count();
      if (gap > longest_) {
        longest_ = gap;
        where_ = from_ == phase_ ? phase_ : from_ + " .. " + phase_;
      }
    }
    ++points_;
    last_ = now;
    from_ = phase_;
  }

  std::string phase_ = "start";
  long long points_ = 0;
  double longest_ = 0;
  std::string where_;

 private:
  Clock::time_point last_;
  std::string from_;
};

// The one-band contest again, its three stages run one after the other as the window runs them,
// the pauses left out: the longest stretch without event processing.
int EventStretch(const std::string& root) {
  const std::string folder = root + "/one-band";
  return InChild([&] {
    NoPauseClock clock;
    StretchPort window;
    ProgramState st(window, clock);
    PrepareBand144(st, folder, gen::Options{}.firstDay);
    const auto t0 = Clock::now();
    window.Mark();
    for (const StageEntry& s : BandStages()) {
      window.phase_ = s.menuItem;
      s.run(st);
    }
    window.phase_ = "end";
    window.Mark();
    std::printf(
        "Window: %lld points where events may be processed in %.3f s; longest stretch without "
        "one %.3f s (%s)\n",
        window.points_, Since(t0), window.longest_, window.where_.c_str());
    return 0;
  });
}

// Seven bands, as a real multiband contest thins out towards the microwaves.
int SevenBands(const std::string& root, int logs, int qsos) {
  const std::string folder = root + "/seven-bands";
  MakeProgramFolder(folder);
  const BandPlan plan[] = {
      {0, logs, qsos},           {1, logs / 2, qsos / 2},  {2, logs / 4, qsos / 4},
      {3, logs / 8, qsos / 6},   {4, logs / 16, qsos / 8}, {5, logs / 32, qsos / 10},
      {6, logs / 64, qsos / 12},
  };
  long long bytes = 0;
  for (const BandPlan& p : plan) {
    gen::Options g;
    g.folder = folder;
    g.band = BandTable()[static_cast<size_t>(p.item)].label;
    g.logs = std::max(p.logs, 2);
    g.qsosPerLog = std::max(p.qsos, 1);
    g.seed = static_cast<uint32_t>(p.item + 1);
    InChild([&] {
      gen::WriteBand(g);
      return 0;
    });
    bytes += SizeOf(folder + "/" + BandTable()[static_cast<size_t>(p.item)].folder).bytes;
  }

  return InChild([&] {
    NoPauseClock clock;
    NullWindowPort window;
    ProgramState st(window, clock);
    PrepareState(st, folder, CalendarDate{2023, 5, 6});
    std::printf("Seven bands: %.1f MiB of logs on disk\n", bytes / 1048576.0);
    std::printf("  %-6s %6s %9s %9s %9s %9s %9s %13s\n", "band", "logs", "QSOs", "floor s",
                "load s", "check s", "rank s", "band QSOs/s");
    double total = 0;
    long long qsoTotal = 0;
    for (const BandPlan& p : plan) {
      st.settings.bandItem = p.item;
      ApplyBandItem(st.settings, p.item);
      long long lines = 0;
      const double raw = RawRead(st.LogFolder(), &lines);
      auto t0 = Clock::now();
      LoadLogs(st);
      const double load = Since(t0);
      const long long n = st.lists.QsoList.Count();
      const int logCount = static_cast<int>(st.lists.LogRanges.size());
      t0 = Clock::now();
      CrossCheck(st);
      const double check = Since(t0);
      t0 = Clock::now();
      WriteRankings(st);
      const double rank = Since(t0);
      const double band = load + check + rank;
      total += band;
      qsoTotal += n;
      std::printf("  %-6s %6d %9lld %9.3f %9.3f %9.3f %9.3f %13.0f\n",
                  st.settings.bandLabel.c_str(), logCount, n, raw, load, check, rank, n / band);
    }
    std::printf(
        "  all seven bands: %lld QSOs in %.3f s (%.0f QSOs/s), peak memory %.1f MiB = %.1f x the "
        "logs\n",
        qsoTotal, total, qsoTotal / total, PeakMiB(), PeakMiB() * 1048576.0 / bytes);
    return 0;
  });
}

// The writer alone: a check report of many lines, as pages per second.
int WriterPages() {
  return InChild([] {
    const std::string root = fs::temp_directory_path() / "corvane-bench-writer.pdf";
    std::string text;
    const int lines = 200000;
    for (int i = 0; i < lines; ++i)
      text += "230506;1441;YO2ZKT;1;55;" + std::to_string(i % 1000) + ";59;001;;KN06BG;101;\r\n";
    const auto t0 = Clock::now();
    TJPFpdf doc;
    doc.AddPage();
    doc.SetFont(FontStyle::Regular, 8);
    doc.MultiCell(0, 4, text, "0", "J", false);
    doc.Output(root);
    const double s = Since(t0);
    std::printf("Writer: %d report lines on %d pages in %.3f s = %.0f pages/s (%.1f MiB file)\n",
                lines, doc.PageCount(), s, doc.PageCount() / s, fs::file_size(root) / 1048576.0);
    fs::remove(root);
    return 0;
  });
}

std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

// One band run in a child process: load, cross-check with its check reports (and the analysis when
// asked for), ranking. Prints one line of times; with the analysis, its figures against the truth.
int AnalysisRun(const std::string& folder, const gen::Options& g, bool analysis) {
  return InChild([&] {
    NoPauseClock clock;
    NullWindowPort window;
    ProgramState st(window, clock);
    PrepareBand144(st, folder, g.firstDay);
    st.settings.analysis = analysis;
    const Timed load = Time([&] { LoadLogs(st); });
    JudgedBand lists;
    const Timed judge = Time([&] { lists = JudgeBand(st); });
    const Timed write = Time([&] { WriteCheckReports(st, lists); });
    const Timed written = Time([&] {
      if (lists.analysis) WriteAnalysis(st, *lists.analysis);
    });
    const Timed rank = Time([&] { WriteRankings(st); });
    const Timed whole = load + judge + write + written + rank;
    std::printf(
        "  %-14s load %6.3f  cross-check %6.3f  reports %6.3f  analysis file %6.3f  "
        "rank %6.3f  whole %6.3f s (cpu %6.3f s), peak %.1f MiB\n",
        analysis ? "with analysis" : "without", load.wall, judge.wall, write.wall, written.wall,
        rank.wall, whole.wall, whole.cpu, PeakMiB());
    if (lists.analysis && !g.truthFile.empty()) {
      const BandAnalysis& a = *lists.analysis;
      const gen::TruthScore score = gen::ScoreAgainstTruth(a, gen::ReadTruth(g.truthFile));
      std::printf(
          "    %d busted calls written down; %zu probable busted calls, %zu uniques, "
          "%d of %d QSOs not counted explained\n",
          score.busts, a.busted.size(), a.uniques.size(), a.explained, a.notCounted);
      for (const Confidence c : {Confidence::High, Confidence::Medium, Confidence::Low})
        std::printf("    %-6s found %6d  right %6d  precision %.4f  recall %.4f\n",
                    ConfidenceText(c), score.found[static_cast<size_t>(c)],
                    score.correct[static_cast<size_t>(c)], score.Precision(c), score.Recall(c));
    }
    return 0;
  });
}

// The analysis's own steps apart, as JudgeBand runs them when asked for the analysis: the pass
// telling what became of each record, then the analysis.
int AnalysisSteps(const std::string& folder, const gen::Options& g) {
  return InChild([&] {
    NoPauseClock clock;
    NullWindowPort window;
    ProgramState st(window, clock);
    PrepareBand144(st, folder, g.firstDay);
    LoadLogs(st);
    const Timed plain = Time([&] { MatchQsos(st); });
    st.settings.analysis = true;  // the pass notes each record's outcome
    JudgedBand lists;
    const Timed told = Time([&] { lists = MatchQsos(st); });
    BandAnalysis a;
    const Timed analyze = Time([&] { a = AnalyzeBand(st, lists); });
    const Timed lines = Time([&] { AnalysisLines(a); });
    std::printf(
        "  %-14s processor time: matching %6.3f s, telling outcomes %6.3f s; analysis %6.3f s, "
        "its text %6.3f s\n",
        "steps", plain.cpu, told.cpu, analyze.cpu, lines.cpu);
    return 0;
  });
}

// The band run without and with the analysis, alternately, on one generated band with busted
// calls written down by the generator.
int AnalysisCost(const std::string& root, int logs, int qsos, int bustedPercent, int runs) {
  const std::string folder = root + "/analysis";
  MakeProgramFolder(folder);
  gen::Options g;
  g.folder = folder;
  g.logs = logs;
  g.qsosPerLog = qsos;
  g.bustedPercent = bustedPercent;
  g.truthFile = folder + "/truth.csv";
  InChild([&] {
    gen::WriteBand(g);
    return 0;
  });
  std::printf("Analysis: %d logs x %d QSO lines, %d %% of the QSOs between senders busted\n", logs,
              qsos, bustedPercent);
  // Which comes first alternates: a run pays for the disk writes the one before left pending.
  for (int r = 0; r < runs; ++r) {
    const bool withFirst = r % 2 == 1;
    if (AnalysisRun(folder, g, withFirst) != 0 || AnalysisRun(folder, g, !withFirst) != 0 ||
        AnalysisSteps(folder, g) != 0)
      return 1;
  }
  return 0;
}

// The analysis of one band, run in this process: only its findings are wanted, not its memory.
BandAnalysis AnalyzeGenerated(const std::string& folder, const gen::Options& g) {
  NoPauseClock clock;
  NullWindowPort window;
  ProgramState st(window, clock);
  PrepareBand144(st, folder, g.firstDay);
  st.settings.analysis = true;
  LoadLogs(st);
  JudgedBand lists = JudgeBand(st);
  if (!lists.analysis) throw std::runtime_error("the pass made no analysis");
  return std::move(*lists.analysis);
}

void PrintStationScore(const std::string& what, const gen::StationTruthScore& score) {
  std::printf("  %s\n  %-20s %8s %6s %6s %10s %8s\n", what.c_str(), "kind", "stations", "found",
              "right", "precision", "recall");
  for (const FindingKind k : kFindingKinds) {
    const auto i = static_cast<size_t>(k);
    std::printf("  %-20s %8d %6d %6d %10.3f %8.3f\n", FindingKindText(k), score.stations[i],
                score.given[i], score.right[i], score.Precision(k), score.Recall(k));
  }
}

// The station findings against the generator's faulty stations (recall counts those with at least
// 3 partners), on bands of three seeds, each and together; then a band of a fourth seed without
// station faults, where any finding is a false one (exit status 3).
int StationFindings(const std::string& root, int logs, int qsos, int bustedPercent, int faults) {
  std::printf(
      "Station findings: %d logs x %d QSO lines, %d %% of the QSOs between senders busted, %d "
      "stations of each fault, of moved stations and of portable twins\n",
      logs, qsos, bustedPercent, faults);
  gen::StationTruthScore all;
  for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
    const bool faulty = seed != 4;
    const std::string folder = root + "/stations" + std::to_string(seed);
    MakeProgramFolder(folder);
    gen::Options g;
    g.folder = folder;
    g.logs = logs;
    g.qsosPerLog = qsos;
    g.seed = seed;
    g.bustedPercent = bustedPercent;
    if (faulty) {
      g.stationFaults = faults;
      g.stationTruthFile = folder + "/stations.csv";
      g.truthFile = folder + "/busts.csv";
    }
    gen::WriteBand(g);
    const BandAnalysis a = AnalyzeGenerated(folder, g);
    if (!faulty) {
      std::printf("  seed %u without station faults: %zu station findings (must be 0)\n", seed,
                  a.stationFindings.size());
      for (const StationFinding& f : a.stationFindings)
        std::printf("    %s %s %s\n", FindingKindText(f.kind), f.callsign.c_str(),
                    f.suggested.c_str());
      fs::remove_all(folder);
      return a.stationFindings.empty() ? 0 : 3;
    }
    const gen::StationTruthScore one =
        gen::ScoreStationFindings(a, gen::ReadStationTruth(g.stationTruthFile));
    PrintStationScore("seed " + std::to_string(seed), one);
    // The busted calls against their truth, as listed and as they were before the wrong header
    // callsigns took theirs over.
    BandAnalysis before = a;
    for (const StationFinding& f : a.stationFindings)
      before.busted.insert(before.busted.end(), f.bustedCalls.begin(), f.bustedCalls.end());
    const std::vector<gen::Bust> busts = gen::ReadTruth(g.truthFile);
    const gen::TruthScore then = gen::ScoreAgainstTruth(before, busts),
                          now = gen::ScoreAgainstTruth(a, busts);
    std::printf("  busted calls (%d written down): %zu listed, %zu more under header_call\n",
                now.busts, a.busted.size(), before.busted.size() - a.busted.size());
    for (const Confidence c : {Confidence::High, Confidence::Medium, Confidence::Low})
      std::printf(
          "    %-6s found %5d -> %5d, right %5d -> %5d, precision %.4f -> %.4f, recall %.4f -> "
          "%.4f\n",
          ConfidenceText(c), then.found[static_cast<size_t>(c)], now.found[static_cast<size_t>(c)],
          then.correct[static_cast<size_t>(c)], now.correct[static_cast<size_t>(c)],
          then.Precision(c), now.Precision(c), then.Recall(c), now.Recall(c));
    for (size_t k = 0; k < one.kKinds; ++k) {
      all.stations[k] += one.stations[k];
      all.given[k] += one.given[k];
      all.right[k] += one.right[k];
      all.recalled[k] += one.recalled[k];
    }
    fs::remove_all(folder);
  }
  PrintStationScore("seeds 1-3 together", all);
  return 0;
}

}  // namespace

// The load alone, over many small logs whose file names say nothing of their callsigns (as when
// a committee numbers the files it receives), and over stray files that are no logs: its cost
// must grow with the number of entries, not faster.
int IntakeScaling(const std::string& root) {
  std::printf("Load over many small logs (5 QSO lines each), file names unrelated to callsigns:\n");
  std::printf("  %-28s %9s %9s %9s %12s\n", "band folder", "entries", "floor s", "load s",
              "us/entry");
  const auto measure = [&](const std::string& what, const std::string& folder) {
    return InChild([&] {
      long long lines = 0;
      const Timed raw = Time([&] { RawRead(folder + "/Logs144/", &lines); });
      NoPauseClock clock;
      NullWindowPort window;
      ProgramState st(window, clock);
      st.settings.programFolder = folder + "/";
      ApplyBandItem(st.settings, 0);
      const Timed load = Time([&] { LoadLogs(st); });
      const size_t entries = st.record.intake.back().files.size();
      std::printf("  %-28s %9zu %9.3f %9.3f %12.2f\n", what.c_str(), entries, raw.wall, load.wall,
                  1e6 * load.wall / static_cast<double>(entries));
      return 0;
    });
  };
  const auto numbered = [&](const std::string& folder, int logs, uint32_t seed) {
    gen::Options g;
    g.folder = folder + "/";
    g.logs = logs;
    g.qsosPerLog = 5;
    g.seed = seed;
    gen::WriteBand(g);
    // Numbered in a shuffled order, so that reading order and callsign order differ.
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder + "/Logs144")) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::mt19937 random(seed);
    std::shuffle(files.begin(), files.end(), random);
    for (size_t i = 0; i < files.size(); ++i)
      fs::rename(files[i], files[i].parent_path() / ("log" + std::to_string(i) + ".edi"));
  };
  for (int logs : {20000, 100000, 200000}) {
    const std::string folder = root + "/intake" + std::to_string(logs);
    numbered(folder, logs, static_cast<uint32_t>(logs));
    if (measure(std::to_string(logs) + " logs", folder) != 0) return 1;
    fs::remove_all(folder);
  }
  const std::string stray = root + "/stray";
  fs::create_directories(stray + "/Logs144");
  for (int i = 0; i < 10000; ++i)
    std::ofstream(stray + "/Logs144/note" + std::to_string(i) + ".txt")
        << "cover letter " << i << "\n";
  if (measure("10000 stray files", stray) != 0) return 1;
  fs::remove_all(stray);
  const std::string small = root + "/small";
  numbered(small, 10000, 10000);
  if (measure("10000 logs", small) != 0) return 1;
  fs::remove_all(small);
  return 0;
}

int main(int argc, char** argv) {
  bool intake = false, analysis = false, stations = false;
  if (argc >= 2 && std::string(argv[1]) == "--intake") {
    intake = true;
    --argc;
    ++argv;
  } else if (argc >= 2 && std::string(argv[1]) == "--analysis") {
    analysis = true;
    --argc;
    ++argv;
  } else if (argc >= 2 && std::string(argv[1]) == "--stations") {
    stations = true;
    --argc;
    ++argv;
  }
  int logs = 2000, qsos = 250, bustedPercent = 2, runs = 3, stationFaults = 10;
  std::string root;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--logs")
      logs = std::atoi(argv[i + 1]);
    else if (a == "--qsos")
      qsos = std::atoi(argv[i + 1]);
    else if (a == "--folder")
      root = argv[i + 1];
    else if (a == "--busted-percent")
      bustedPercent = std::atoi(argv[i + 1]);
    else if (a == "--runs")
      runs = std::atoi(argv[i + 1]);
    else if (a == "--station-faults")
      stationFaults = std::atoi(argv[i + 1]);
  }
  if (argc % 2 == 0 || logs < 2 || qsos < 1 || bustedPercent < 0 || bustedPercent > 100 ||
      runs < 1 || stationFaults < 1 || (stations && stationFaults * 10 > logs)) {
    std::fprintf(stderr,
                 "usage: corvane-bench [--intake | --analysis | --stations] [--logs N>=2] "
                 "[--qsos N>=1] [--busted-percent 0..100] [--runs N>=1] "
                 "[--station-faults N>=1, 10 logs each] [--folder DIR]\n");
    return 2;
  }
  const bool temporary = root.empty();
  if (temporary) {
    root = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) {
      std::perror("corvane-bench: mkdtemp");
      return 1;
    }
  }
  std::printf("Machine: %u cores, %s; one thread\n", std::thread::hardware_concurrency(),
              CpuModel().c_str());
  int rc = 0;
  if (intake) {
    rc = IntakeScaling(root);
  } else if (analysis) {
    rc = AnalysisCost(root, logs, qsos, bustedPercent, runs);
  } else if (stations) {
    try {
      rc = StationFindings(root, logs, qsos, bustedPercent, stationFaults);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "corvane-bench: %s\n", e.what());
      rc = 1;
    }
  } else {
    rc = OneBand(root, logs, qsos);
    if (rc == 0) rc = EventStretch(root);
    if (rc == 0) rc = SevenBands(root, logs, qsos);
    if (rc == 0) rc = WriterPages();
  }
  if (temporary) fs::remove_all(root);
  return rc;
}
