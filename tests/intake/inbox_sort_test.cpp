// Sorting an inbox never loses a log: over generated inbox and base layouts (links both ways,
// equal and nested folders, hard links, case twins, taken names, second logs of a station, copies,
// moves and replacements, runs killed between placing a log and removing it from the inbox), every
// byte sequence that existed before
// still exists under some name afterwards, and the band folders gain nothing but logs of their
// band.
#include "intake/inbox_sort.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/temp_files.h"
#include "tests/support/edi.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using corvane::SortInbox;
using corvane::SortRequest;
using corvane::SortResult;
using corvane::SortStep;
using corvane::testing::EdiLog;
using corvane::testing::QsoLine;
using corvane::testing::ReadBytes;
using corvane::testing::TempFolder;
using corvane::testing::WriteBytes;

const char* const kBands[] = {"144", "432", "1296"};

std::string Log(const std::string& call, const std::string& band, int variant = 0) {
  return EdiLog(
      {.call = call, .locator = "KN05PS", .section = "SOSB", .band = band + " MHz"},
      {QsoLine({.call = "YO9ZZZ", .sentNr = std::to_string(variant + 1), .locator = "KN34AK"})});
}

// Every regular file under the root (links not followed), by path, with its bytes.
std::map<std::string, std::string> Files(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_symlink()) {
      it.disable_recursion_pending();
      continue;
    }
    if (fs::is_regular_file(it->symlink_status()))
      files[it->path().string()] = ReadBytes(it->path().string());
  }
  return files;
}

// Every entry under the root, links not followed, with what it is (and a link's target).
std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string rel = it->path().lexically_relative(root).string();
    if (it->is_symlink()) {
      entries.insert(rel + " -> " + fs::read_symlink(it->path()).string());
      it.disable_recursion_pending();
    } else {
      entries.insert(rel + (fs::is_directory(it->symlink_status())
                                ? "/"
                                : " " + ReadBytes(it->path().string())));
    }
  }
  return entries;
}

// One generated layout: the request to run on it, and the band of each log written.
struct Layout {
  SortRequest request;
  std::map<std::string, std::string> bandOfContent;  // a log's bytes -> its band label
  std::string what;                                  // for a failing case's message
  bool refused = false;                              // the inbox is, or lies in, a band folder
};

Layout MakeLayout(const fs::path& root, std::mt19937& rng) {
  Layout l;
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto chance = [&](int percent) { return pick(100) < percent; };
  const fs::path base = root / "base";
  fs::path inbox = root / "inbox";
  fs::create_directories(base);
  fs::create_directories(inbox);
  for (const char* b : kBands)
    if (chance(60)) fs::create_directories(base / ("Logs" + std::string(b)));

  // The inbox: logs of every band, some already in place (the same bytes, a hard link, a link to
  // them), some names taken by other files or links, case twins, and files that are no log.
  const int logs = 1 + pick(8);
  for (int i = 0; i < logs; ++i) {
    const std::string band = kBands[pick(3)];
    const std::string call = "YO" + std::to_string(i) + "AAA";
    const int variant = pick(2);
    const std::string content = Log(call, band, variant);
    l.bandOfContent[content] = band;
    const std::string name = "log" + std::to_string(i) + ".edi";
    WriteBytes((inbox / name).string(), content);
    const fs::path bandFolder = base / ("Logs" + band);
    const int twist = pick(10);
    if (twist == 0) {
      fs::create_directories(bandFolder);
      WriteBytes((bandFolder / name).string(), content);  // sorted before
      l.what += " same-bytes";
    } else if (twist == 1) {
      fs::create_directories(bandFolder);
      fs::create_hard_link(inbox / name, bandFolder / name);  // a move stopped between its steps
      l.what += " hard-link";
    } else if (twist == 2) {
      fs::create_directories(bandFolder);
      fs::create_symlink(fs::absolute(inbox / name), bandFolder / name);
      l.what += " band-entry-links-to-inbox";
    } else if (twist == 3) {
      fs::create_directories(bandFolder);
      WriteBytes((bandFolder / name).string(), Log("YO9OTHER", band));  // taken
      l.bandOfContent[Log("YO9OTHER", band)] = band;
      l.what += " taken";
    } else if (twist == 4) {
      fs::create_directories(bandFolder);
      WriteBytes((bandFolder / ("LOG" + std::to_string(i) + ".EDI")).string(), content);
      l.what += " case-twin-in-band";
    } else if (twist == 5) {
      WriteBytes((inbox / ("LOG" + std::to_string(i) + ".edi")).string(), content + "\r\n");
      l.bandOfContent[content + "\r\n"] = band;
      l.what += " case-twin-in-inbox";
    } else if (twist == 6) {
      fs::create_directories(bandFolder);
      WriteBytes((bandFolder / ("x" + name)).string(), content);
      fs::create_symlink(fs::absolute(bandFolder / ("x" + name)), inbox / ("x" + name));
      l.what += " inbox-entry-links-to-band";
    } else if (twist == 7) {
      // A log of the same station in place under another name, older or newer than this one.
      fs::create_directories(bandFolder);
      const fs::path old = bandFolder / ("first-" + name);
      WriteBytes(old.string(), Log(call, band, 1 - variant));
      l.bandOfContent[Log(call, band, 1 - variant)] = band;
      fs::last_write_time(
          old, fs::last_write_time(inbox / name) + std::chrono::hours(chance(50) ? -24 : 24));
      l.what += " second-log-of-the-station";
    }
  }
  if (chance(30)) WriteBytes((inbox / "cover-letter.txt").string(), "Dear committee\r\n");

  // The folders themselves: the inbox as a band folder, through a link either way, or inside one.
  const std::string band = kBands[pick(3)];
  const fs::path bandFolder = base / ("Logs" + band);
  switch (pick(12)) {
    case 0:  // the inbox is a band folder
      fs::remove_all(bandFolder);
      fs::rename(inbox, bandFolder);
      inbox = bandFolder;
      l.refused = true;
      l.what += " | inbox is the band folder";
      break;
    case 1:  // the inbox given is a link to a band folder
      fs::remove_all(bandFolder);
      fs::rename(inbox, bandFolder);
      fs::create_directory_symlink(bandFolder, root / "inbox");
      l.refused = true;
      l.what += " | inbox links to the band folder";
      break;
    case 2:  // a band folder is a link to the inbox
      fs::remove_all(bandFolder);
      fs::create_directory_symlink(fs::absolute(inbox), bandFolder);
      l.refused = true;
      l.what += " | band folder links to the inbox";
      break;
    case 3:  // the inbox lies inside a band folder
      fs::create_directories(bandFolder);
      fs::rename(inbox, bandFolder / "mail");
      inbox = bandFolder / "mail";
      l.refused = true;
      l.what += " | inbox inside the band folder";
      break;
    default:
      break;
  }
  l.request.inbox = inbox.string();
  l.request.base = base.string();
  l.request.move = chance(60);
  l.request.dryRun = chance(20);
  l.request.replace = chance(50);
  l.what += l.request.move ? " | move" : " | copy";
  if (l.request.dryRun) l.what += " dry-run";
  if (l.request.replace) l.what += " replace";
  return l;
}

// A child process that sorts and is killed outright once it has placed `after` logs by a move,
// each before the log's inbox name goes.
void RunKilledAfter(const SortRequest& request, int after) {
  static int left;
  left = after;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    corvane::SetPausePointHook([](const char* point) {
      if (std::string(point) == "log placed, inbox name still there" && left-- == 0) ::_exit(9);
    });
    SortInbox(request, [](const SortStep&) {});
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
}

TEST(InboxSort, NeverLosesALogOverGeneratedLayouts) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    TempFolder dir;
    const fs::path root = dir.Path();
    Layout l = MakeLayout(root, rng);
    SCOPED_TRACE("seed " + std::to_string(seed) + ":" + l.what);
    const std::map<std::string, std::string> before = Files(root);
    const std::set<std::string> treeBefore = Tree(root);
    std::map<std::string, std::set<std::string>> bandBefore;
    for (const char* b : kBands) {
      const fs::path folder = root / "base" / ("Logs" + std::string(b));
      if (fs::is_directory(folder) && !fs::is_symlink(folder))
        for (const auto& e : fs::directory_iterator(folder))
          bandBefore[b].insert(e.path().filename().string());
    }

    // Some moves are killed outright first, between placing a log and removing its inbox name.
    if (l.request.move && !l.request.dryRun && !l.refused && rng() % 3 == 0)
      RunKilledAfter(l.request, static_cast<int>(rng() % 3));

    std::vector<SortStep> steps;
    const SortResult r = SortInbox(l.request, [&](const SortStep& s) { steps.push_back(s); });

    if (l.refused) {
      EXPECT_EQ(r.stop, SortResult::Stop::Refused);
      EXPECT_NE(r.message.find("inbox"), std::string::npos) << r.message;
      EXPECT_EQ(Tree(root), treeBefore) << "a refused request changed something";
      continue;
    }
    ASSERT_EQ(r.stop, SortResult::Stop::None) << r.message;
    if (l.request.dryRun) {
      EXPECT_EQ(Tree(root), treeBefore) << "a dry run changed something";
    }

    std::set<std::string> after;
    for (const auto& [path, bytes] : Files(root)) after.insert(bytes);
    for (const auto& [path, bytes] : before)
      EXPECT_TRUE(after.count(bytes)) << path << " is lost: no file holds its bytes any more";

    for (const char* b : kBands) {
      const fs::path folder = root / "base" / ("Logs" + std::string(b));
      if (!fs::is_directory(folder)) continue;
      std::vector<fs::path> added;
      for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (bandBefore[b].count(name)) continue;
        if (name == "superseded") {
          for (const auto& old : fs::directory_iterator(e.path())) added.push_back(old.path());
          continue;
        }
        added.push_back(e.path());
      }
      for (const fs::path& path : added) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << path;
        const auto band = l.bandOfContent.find(ReadBytes(path.string()));
        EXPECT_TRUE(band != l.bandOfContent.end() && band->second == b)
            << path << " is no log of band " << b;
      }
    }
  }
}

// The folders a present log is compared with: the inbox's own name, reached another way, is never
// a second copy.
TEST(InboxSort, RefusesAnInboxThatIsOrLiesInABandFolderNamingBoth) {
  TempFolder dir;
  const fs::path base = dir.Path();
  fs::create_directories(base / "Logs144" / "mail");
  fs::create_directory_symlink(base / "Logs144", base / "inbox");
  WriteBytes((base / "Logs144" / "a.edi").string(), Log("YO2AAA", "144"));
  struct Case {
    fs::path inbox;
    const char* says;
  };
  for (const Case& c : {Case{base / "Logs144", " is the band folder "},
                        Case{base / "inbox", " is the band folder "},
                        Case{base / "Logs144" / "mail", " lies inside the band folder "}}) {
    const SortResult r = SortInbox({c.inbox.string(), base.string(), true, false},
                                   [](const SortStep&) { ADD_FAILURE() << "a step was taken"; });
    EXPECT_EQ(r.stop, SortResult::Stop::Refused);
    EXPECT_NE(r.message.find(c.inbox.string() + c.says + (base / "Logs144").string()),
              std::string::npos)
        << r.message;
  }
  EXPECT_EQ(ReadBytes((base / "Logs144" / "a.edi").string()), Log("YO2AAA", "144"));
}

}  // namespace
