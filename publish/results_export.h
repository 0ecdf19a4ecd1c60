// The results as data: results.json and CSV files in the output folder, for web pages and
// spreadsheets. Each file is written piece by piece to a temporary file and takes its place only
// when the whole run is over.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crosscheck/account.h"
#include "crosscheck/judged_band.h"
#include "platform/fs.h"
#include "platform/output_file.h"
#include "publish/changes.h"
#include "publish/log_text.h"
#include "publish/published.h"
#include "state/state.h"

namespace corvane {

struct ExportFormats {
  bool csv = false;
  bool json = false;
};

// Raised with every change of the data files' shape.
inline constexpr int kResultsSchemaVersion = 8;

inline constexpr const char* kResultsJsonFile = "results.json";
inline constexpr const char* kBandsCsvFile = "results_bands.csv";
inline constexpr const char* kMultibandCsvFile = "results_multiband.csv";
inline constexpr const char* kQsosCsvFile = "results_qsos.csv";
inline constexpr const char* kFilesCsvFile = "results_files.csv";
inline constexpr const char* kChangesCsvFile = "results_changes.csv";

class ResultsExport {
 public:
  explicit ResultsExport(ExportFormats formats) : formats_(formats) {}

  // Results to compare with (borrowed: it must outlive Finish): the data files then give what
  // changed since, as `changes` and results_changes.csv. Without it they give nothing of that.
  void CompareWith(BaselineResults* base) { base_ = base; }
  // After Finish, when it compared: what changed.
  const std::optional<Comparison>& Changes() const { return changes_; }

  // Starts the files in the output folder, which must exist.
  void Begin(const ProgramState& st);
  // A band just judged, its QSO records still in QsoList: they go out now, one by one. It only
  // reads the program state and the pass's lists, so it may run beside the rest of the pass.
  static constexpr const char* kAddingQsos = "writing the QSO records to the data files";
  void AddQsos(const ProgramState& st, const JudgedBand& lists);
  // Then the band's standings, each with its station's account, and its analysis: kept for the
  // end (the analysis in a scratch file).
  void AddStandings(const ProgramState& st, const JudgedBand& lists, const BandAccount& account);
  // The band rankings, the multi-band rankings of MultibandTable and the intake record of the run;
  // then every file is put in place and recorded as written.
  void Finish(ProgramState& st);

 private:
  struct Standing {
    std::string section;  // "sosb", "mosb", "check_logs"
    int place = 0;
    std::string call;  // UTF-8
    long long points = 0, qsos = 0, confirmed = 0, romanian = 0;
    StationAccount account;  // of its callsign
  };
  struct BandRanking {
    std::string label;
    int multiplier = 1;
    std::vector<Standing> standings;
    BandSummary summary;
    // The band's analysis as a JSON object, when it was analysed: where it lies in the spool.
    bool analysed = false;
    uint64_t analysisAt = 0, analysisBytes = 0;
  };

  void WriteQsos(const ProgramState& st, const JudgedBand& lists);
  // Each gives its part of results.json and writes its CSV file.
  void WriteBands(ProgramState& st);
  void WriteMultiband(ProgramState& st);
  void WriteFiles(ProgramState& st);
  void WriteWarnings(ProgramState& st);
  // The committee's decisions with their effects, and the file's SHA-256 (only when it holds any).
  void WriteDecisions(const ProgramState& st);
  void WriteChanges(ProgramState& st);

  ExportFormats formats_;
  std::unique_ptr<AtomicFileWriter> json_, qsosCsv_;
  bool anyBand_ = false;  // a band of the QSO table begun
  std::vector<BandRanking> bands_;
  LogCharsets charsets_;  // of the band being written
  OutputFile spool_;      // the bands' analyses, till results.json takes them at the end
  uint64_t spooled_ = 0;
  std::string buf_;
  BaselineResults* base_ = nullptr;
  ResultsDigest digest_;  // this run's, gathered as it is written, when comparing
  std::optional<Comparison> changes_;
};

}  // namespace corvane
