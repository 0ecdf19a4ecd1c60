// sort-logs --replace where it can go wrong: a disk that fills while the new log is written, an
// old log that cannot leave the band, and two sortings from two inboxes into one program folder
// at once. Whatever happens, every station keeps a log in the band, and no log is lost.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/temp_files.h"
#include "tests/app/batch/in_process.h"
#include "tests/support/edi.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using corvane::testing::Batch;
using corvane::testing::BatchOutcome;
using corvane::testing::EdiLog;
using corvane::testing::FileSizeLimit;
using corvane::testing::QsoLine;
using corvane::testing::ReadBytes;
using corvane::testing::TempFolder;
using corvane::testing::WriteBytes;

// A 144 MHz log of the station with `qsos` QSO lines, the nth partner's serial number `variant`.
std::string Log(const std::string& call, int qsos, int variant) {
  std::vector<std::string> lines;
  for (int i = 0; i < qsos; ++i)
    lines.push_back(QsoLine({.call = "YO9Z" + std::to_string(i),
                             .rcvdNr = std::to_string(variant * 1000 + i),
                             .locator = "KN34AK"}));
  return EdiLog({.call = call, .locator = "KN05PS", .section = "SOSB", .band = "144 MHz"}, lines);
}

// The regular files under a folder, by path relative to it, with their bytes.
std::map<std::string, std::string> Files(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (fs::is_regular_file(e.symlink_status()))
      files[fs::relative(e.path(), root).string()] = ReadBytes(e.path().string());
  return files;
}

std::string Filled(std::string text, const std::string& in, const std::string& base) {
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"IN", in}, {"BASE", base}})
    // Past each replacement: a temporary folder's name may hold "IN" itself.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
      text.replace(at, from.size(), to);
  return text;
}

// The new log cannot be written (the disk is full), or the old one cannot leave the band
// (superseded/ taken away once the new one is there): the band never stands without a log of the
// station, and the line names both logs and where each is.
TEST(SortLogsFaults, TheBandNeverStandsWithoutALogOfTheStation) {
  enum class Fault { FullDisk, SupersededTakenAway };
  struct Row {
    const char* what;
    const char* name;  // of the new log in the inbox
    bool move;
    Fault fault;
    int status;
    std::string line;                          // IN and BASE stand for the folders
    std::string summary;                       // on standard error
    std::map<std::string, const char*> after;  // Logs144's files: "old" or "new"
  };
  const std::string failed = std::string(": ") + std::strerror(EFBIG) + ": ";
  const Row rows[] = {
      {"a new name, copied",
       "yo2aaa-v2.edi",
       false,
       Fault::FullDisk,
       1,
       "stays IN/yo2aaa-v2.edi: Cannot write \"BASE/Logs144/yo2aaa-v2.edi\"" + failed +
           "BASE/Logs144/YO2AAA.EDI, the log of YO2AAA it was to replace, is still in the band, "
           "and IN/yo2aaa-v2.edi in the inbox",
       "corvane-batch: 0 logs copied; 1 file stays in the inbox (1 log among them)",
       {{"YO2AAA.EDI", "old"}}},
      {"the same name, copied",
       "YO2AAA.EDI",
       false,
       Fault::FullDisk,
       1,
       "stays IN/YO2AAA.EDI: Cannot write \"BASE/Logs144/superseded/.corvane-tmp-YO2AAA.EDI\"" +
           failed +
           "BASE/Logs144/YO2AAA.EDI, the log of YO2AAA it was to replace, is still in the band, "
           "and IN/YO2AAA.EDI in the inbox",
       "corvane-batch: 0 logs copied; 1 file stays in the inbox (1 log among them)",
       {{"YO2AAA.EDI", "old"}}},
      {"the same name, moved: a second name of the log waits, no byte to write",
       "YO2AAA.EDI",
       true,
       Fault::FullDisk,
       0,
       "moved IN/YO2AAA.EDI -> BASE/Logs144/YO2AAA.EDI (replacing BASE/Logs144/YO2AAA.EDI, now "
       "BASE/Logs144/superseded/YO2AAA.EDI)",
       "corvane-batch: 1 log moved (1 of them in the place of an older log, kept in superseded/)",
       {{"YO2AAA.EDI", "new"}, {"superseded/YO2AAA.EDI", "old"}}},
      {"a new name, moved, superseded/ taken away",
       "yo2aaa-v2.edi",
       true,
       Fault::SupersededTakenAway,
       1,
       "moved IN/yo2aaa-v2.edi -> BASE/Logs144/yo2aaa-v2.edi (but BASE/Logs144/YO2AAA.EDI, the "
       "log of YO2AAA it was to replace, is still in the band beside it: cannot move "
       "BASE/Logs144/YO2AAA.EDI to BASE/Logs144/superseded/YO2AAA.EDI: " +
           std::string(std::strerror(ENOTDIR)) + "; take one of them out of the band)",
       "corvane-batch: 1 log moved; 1 log placed beside the log of its station it was to replace "
       "(both in the band)",
       {{"YO2AAA.EDI", "old"}, {"superseded", "a file"}, {"yo2aaa-v2.edi", "new"}}},
  };
  const std::string oldLog = Log("YO2AAA", 1, 0);
  const std::string newLog = Log("YO2AAA", 400, 1);  // some 20 KB: more than the disk takes
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder tmp;
    const std::string in = tmp.File("in"), base = tmp.File("base");
    fs::create_directories(in);
    fs::create_directories(base + "/Logs144");
    WriteBytes(base + "/Logs144/YO2AAA.EDI", oldLog);
    WriteBytes(in + "/" + row.name, newLog);
    static std::string superseded;
    superseded = base + "/Logs144/superseded";
    std::vector<std::string> args{"sort-logs", "--inbox", in, "--base", base, "--replace"};
    if (row.move) args.push_back("--move");
    BatchOutcome o;
    if (row.fault == Fault::FullDisk) {
      const FileSizeLimit full(8 * 1024);
      o = Batch(args);
    } else {
      corvane::SetPausePointHook([](const char* point) {
        if (std::strcmp(point, "log placed beside the one it replaces") != 0) return;
        fs::remove(superseded);
        WriteBytes(superseded, "a file");
      });
      o = Batch(args);
      corvane::SetPausePointHook(nullptr);
    }
    EXPECT_EQ(o.status, row.status);
    EXPECT_EQ(o.out, std::vector<std::string>{Filled(row.line, in, base)});
    EXPECT_EQ(o.err, std::vector<std::string>{row.summary});
    std::map<std::string, std::string> after;
    for (const auto& [name, what] : row.after)
      after[name] = what == std::string("old")   ? oldLog
                    : what == std::string("new") ? newLog
                                                 : what;
    EXPECT_EQ(Files(base + "/Logs144"), after);
    // A log stays in the inbox unless it was moved into the band.
    EXPECT_EQ(fs::exists(in + "/" + row.name),
              !row.move || (!o.out.empty() && o.out[0].rfind("stays ", 0) == 0));
  }
}

// Two sort-logs --replace at once, from two inboxes holding a log of every station each, into one
// program folder: the second waits for the first, so every station ends with one log in the band
// and the other in superseded/, and both end with status 0. (With a lock per inbox alone, 199 of
// 200 stations ended with two logs in the band.)
TEST(SortLogsFaults, TwoSortingsIntoOneProgramFolderAtOnce) {
  constexpr int kStations = 100;
  TempFolder tmp;
  const std::string base = tmp.File("base");
  const std::string inboxes[] = {tmp.File("in1"), tmp.File("in2")};
  fs::create_directories(base);
  std::map<std::string, std::string> stationOf;  // a log's bytes -> its callsign
  for (int side = 0; side < 2; ++side) {
    fs::create_directories(inboxes[side]);
    for (int i = 0; i < kStations; ++i) {
      const std::string call = "YO" + std::to_string(i % 10) + "A" + std::string(1, 'A' + i / 10);
      const std::string log = Log(call, 2, side + 1);
      stationOf[log] = call;
      // Half under one name in both inboxes (replaced under its own name), half under two.
      const std::string name = i % 2 ? call + ".EDI" : call + "-" + std::to_string(side) + ".edi";
      WriteBytes(inboxes[side] + "/" + name, log);
    }
  }
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::fflush(nullptr);
  pid_t children[2];
  for (int side = 0; side < 2; ++side) {
    children[side] = ::fork();
    ASSERT_GE(children[side], 0);
    if (children[side] == 0) {
      ::close(gate[1]);
      char go;
      if (::read(gate[0], &go, 1) != 1) ::_exit(98);
      const BatchOutcome o =
          Batch({"sort-logs", "--inbox", inboxes[side], "--base", base, "--move", "--replace"});
      ::_exit(o.status);
    }
  }
  ::close(gate[0]);
  ASSERT_EQ(::write(gate[1], "gg", 2), 2);  // both start at once
  ::close(gate[1]);
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  std::map<std::string, int> inTheBand, elsewhere;
  for (const auto& [path, bytes] : Files(tmp.Path())) {
    const auto station = stationOf.find(bytes);
    ASSERT_NE(station, stationOf.end()) << path << " is no log of the inboxes";
    const bool band = fs::path(path).parent_path() == "base/Logs144";
    ++(band ? inTheBand : elsewhere)[station->second];
    if (!band) {
      EXPECT_EQ(fs::path(path).parent_path(), "base/Logs144/superseded") << path;
    }
  }
  ASSERT_EQ(inTheBand.size(), static_cast<size_t>(kStations));
  for (const auto& [call, logs] : inTheBand) {
    EXPECT_EQ(logs, 1) << call << " has " << logs << " logs in the band";
    EXPECT_EQ(elsewhere[call], 1) << call;
  }
}

}  // namespace
