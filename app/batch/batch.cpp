#include "app/batch/batch.h"

#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/batch/options.h"
#include "app/batch/progress.h"
#include "app/pipeline.h"
#include "platform/fs.h"
#include "platform/pdf.h"
#include "ranking/documents.h"
#include "rules/text.h"
#include "state/state.h"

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
  switch (KindOf(path)) {
    case EntryKind::Gone:
      return "it has gone";
    case EntryKind::DanglingLink:
      return "it is a symbolic link to nothing";
    case EntryKind::Fifo:
      return "it is a FIFO, not a file";
    case EntryKind::Socket:
      return "it is a socket, not a file";
    case EntryKind::Device:
      return "it is a device, not a file";
    case EntryKind::LinkToFolder:
      return "it is a link to a folder, not a file";
    default:
      return "it is not a regular file";
  }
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
  const std::string band = st.settings.bandLabel + " MHz";
  switch (stage) {
    case Stage::Load:
      return band + ": reading logs";
    case Stage::CrossCheck:
      return band + ": cross-checking " + Count(st.lists.QsoList.Count(), "QSO") + " of " +
             Count(st.lists.LogRanges.Count(), "log");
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
  ProgramState st(progress, clock);
  st.settings.programFolder = WithSeparator(o.base);
  ApplyContestDate(st.settings, o.date);
  st.settings.minimYo = o.minimYo > 0;
  st.settings.minimYoCount = o.minimYo;
  st.settings.textTwins = o.textTwins;

  std::vector<std::string> warnings;
  std::string failure;
  // The ranking documents need the letterhead: say so before the first band rather than after it.
  const std::string letterhead = st.settings.programFolder + kLetterheadFile;
  if (!IsRegularFile(letterhead))
    failure = "no letterhead " + letterhead + ": the ranking documents print it";
  if (failure.empty() && !o.out.empty()) {
    if (const std::string reason = MakeFolders(o.out); !reason.empty())
      failure = "cannot make the output folder " + o.out + ": " + reason;
    st.settings.outputFolder = o.out;
  }

  if (failure.empty()) {
    try {
      for (int item : o.bandItems) {
        RunBand(st, item, [&](Stage stage) {
          // Each load clears the skipped files: take them while the band is still loaded.
          if (stage == Stage::CrossCheck) {
            for (const std::string& name : st.record.skippedFiles)
              warnings.push_back(st.settings.bandLabel + " MHz: skipped " + st.settings.bandFolder +
                                 name + ": " + SkipReason(st.LogFolder(), name));
            std::set<std::string> notFiles;
            for (const FolderEntry& e : ListFolder(st.LogFolder()))
              if (!e.onlyFolder && !IsRegularFile(st.LogFolder() + e.name)) notFiles.insert(e.name);
            for (const std::string& name : notFiles)
              warnings.push_back(st.settings.bandLabel + " MHz: skipped " + st.settings.bandFolder +
                                 name + ": " + NotAFileReason(st.LogFolder() + name));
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
  for (const std::string& f : st.record.writtenFiles) {
    if (!seen.insert(f).second) continue;
    std::fprintf(out, "%s\n", f.c_str());
    if (o.textTwins) {
      const std::string twin = TextTwinPath(f);
      if (IsRegularFile(twin)) std::fprintf(out, "%s\n", twin.c_str());
    }
  }
  std::fflush(out);
  for (const std::string& w : warnings)
    std::fprintf(err, "corvane-batch: warning: %s\n", w.c_str());
  if (!failure.empty()) {
    std::fprintf(err, "corvane-batch: error: %s\n", failure.c_str());
    return 1;
  }
  return 0;
}

}  // namespace corvane::batch
