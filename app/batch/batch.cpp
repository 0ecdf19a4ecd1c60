#include "app/batch/batch.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "app/batch/options.h"
#include "app/batch/progress.h"
#include "app/pipeline.h"
#include "app/state.h"
#include "platform/fs.h"
#include "ranking/documents.h"
#include "rules/text.h"

namespace corvane::batch {

namespace {

std::string WithSeparator(std::string folder) {
  if (folder.empty()) folder = ".";
  if (folder.back() != kPathSeparator) folder += kPathSeparator;
  return folder;
}

// Why the load left a file out: the loader reads only one of several names that differ in case.
std::string SkipReason(const std::string& folder, const std::string& name) {
  const std::string upper = UpperAscii(name);
  for (const FolderEntry& e : ListFolder(folder))
    if (e.name != name && UpperAscii(e.name) == upper && IsRegularFile(folder + e.name))
      return "another log there has the same name but for case";
  return "it has no \"PCALL=\" line";
}

// Why an entry of the band folder was not read although it is no plain folder. The load passes
// such entries by without a word; a link whose log has moved away would go unnoticed.
std::string NotAFileReason(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return "it has gone";
  if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0)
    return "it is a symbolic link to nothing";
  if (S_ISFIFO(st.st_mode)) return "it is a FIFO, not a file";
  if (S_ISSOCK(st.st_mode)) return "it is a socket, not a file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device, not a file";
  if (S_ISDIR(st.st_mode)) return "it is a link to a folder, not a file";
  return "it is not a regular file";
}

// The window's stages pause so that the user sees the status texts; a script has no use for that.
class NoPauseClock : public SystemClock {
 public:
  void Sleep(std::chrono::milliseconds) override {}
};

std::string Count(long long n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string StageTitle(const ProgramState& st, Stage stage) {
  const std::string band = st.bandLabel + " MHz";
  switch (stage) {
    case Stage::Load:
      return band + ": reading logs";
    case Stage::CrossCheck:
      return band + ": cross-checking " + Count(st.QsoList.Count(), "QSO") + " of " +
             Count(st.LogRanges.Count(), "log");
    case Stage::Ranking:
      return band + ": writing rankings";
  }
  return band;
}

}  // namespace

int RunBatch(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  const ParseResult parsed = ParseOptions(argc, argv);
  std::fputs(parsed.stdoutText.c_str(), out);
  std::fputs(parsed.stderrText.c_str(), err);
  if (!parsed.options) return parsed.exitCode;
  const Options& o = *parsed.options;

  TerminalProgress progress(err, TerminalProgress::StyleFor(err, o.quiet));
  NoPauseClock clock;
  ProgramState st;
  st.window = &progress;
  st.clock = &clock;
  st.programFolder = WithSeparator(o.base);
  ApplyContestDate(st, o.date);
  st.minimYo = o.minimYo > 0;
  st.minimYoCount = o.minimYo;
  st.textTwins = o.textTwins;

  std::vector<std::string> warnings;
  std::string failure;
  // The ranking documents need the letterhead: say so before the first band rather than after it.
  const std::string letterhead = st.programFolder + kLetterheadFile;
  if (!IsRegularFile(letterhead)) failure = "no letterhead " + letterhead + ": the ranking documents print it";
  if (failure.empty() && !o.out.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(o.out, ec);
    if (ec || !std::filesystem::is_directory(o.out))
      failure = "cannot make the output folder " + o.out + ": " + (ec ? ec.message() : "not a folder");
    st.outputFolder = o.out;
  }

  if (failure.empty()) {
    try {
      for (int item : o.bandItems) {
        RunBand(st, item, [&](Stage stage) {
          // Each load clears the skipped files: take them while the band is still loaded.
          if (stage == Stage::CrossCheck) {
            for (const std::string& name : st.skippedFiles)
              warnings.push_back(st.bandLabel + " MHz: skipped " + st.bandFolder + name + ": " +
                                 SkipReason(st.LogFolder(), name));
            std::set<std::string> notFiles;
            for (const FolderEntry& e : ListFolder(st.LogFolder()))
              if (!e.onlyFolder && !IsRegularFile(st.LogFolder() + e.name)) notFiles.insert(e.name);
            for (const std::string& name : notFiles)
              warnings.push_back(st.bandLabel + " MHz: skipped " + st.bandFolder + name + ": " +
                                 NotAFileReason(st.LogFolder() + name));
          }
          progress.BeginStage(StageTitle(st, stage));
        });
        progress.EndStage();
      }
    } catch (const std::exception& e) {
      progress.EndStage(false);
      failure = e.what();
    }
  }

  // Each band rewrites both ranking documents: list every file once, in the order first written.
  std::set<std::string> seen;
  for (const std::string& f : st.writtenFiles) {
    if (!seen.insert(f).second) continue;
    std::fprintf(out, "%s\n", f.c_str());
    if (o.textTwins) {
      const std::string twin = std::filesystem::path(f).replace_extension(".txt").string();
      if (IsRegularFile(twin)) std::fprintf(out, "%s\n", twin.c_str());
    }
  }
  std::fflush(out);
  for (const std::string& w : warnings) std::fprintf(err, "corvane-batch: warning: %s\n", w.c_str());
  if (!failure.empty()) {
    std::fprintf(err, "corvane-batch: error: %s\n", failure.c_str());
    return 1;
  }
  return 0;
}

}  // namespace corvane::batch
