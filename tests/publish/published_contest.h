// A contest run in this process as corvane-batch runs it, with the publisher watching, every
// document with its text twin; and the twins read back.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/pipeline.h"
#include "bench/gen/gen.h"
#include "publish/publisher.h"
#include "tests/support/edi.h"
#include "tests/support/quiet_state.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace corvane::testing {

class PublishedContest {
 public:
  // The program folder holding the band folders and _Res/.
  PublishedContest(const std::string& programFolder, CalendarDate date) {
    st.settings.programFolder = programFolder + "/";
    st.settings.outputFolder = tmp.File("out");
    std::filesystem::create_directories(st.settings.outputFolder);
    st.settings.textTwins = true;
    ApplyContestDate(st.settings, date);
  }

  // Runs the bands of selector items, in order; `after`, when given, looks at the publisher at the
  // end.
  void Run(const PublishOptions& options, const std::vector<int>& items,
           const std::function<void(const Publisher&)>& after = {}) {
    Publisher publisher(options);
    publisher.Begin(st);
    for (const int item : items) RunBand(st, item, {}, &publisher);
    publisher.Finish(st);
    if (after) after(publisher);
  }

  std::string Out(const std::string& name) const { return st.settings.outputFolder + "/" + name; }
  std::vector<std::string> Twin(const std::string& name) const {
    return SplitLines(ReadBytes(Out(name)));
  }

  TempFolder tmp;
  QuietState st;
};

// A program folder of generated logs for the given bands (same stations on every band), with the
// letterhead.
inline void GenerateContest(const std::string& folder, const std::vector<std::string>& bands,
                            int logs, int qsosPerLog) {
  std::filesystem::create_directories(folder + "/_Res");
  std::filesystem::copy_file(CORVANE_LETTERHEAD_SOURCE, folder + "/_Res/Antet_VLQ.png");
  for (size_t b = 0; b < bands.size(); ++b) {
    gen::Options o;
    o.folder = folder + "/";
    o.band = bands[b];
    o.logs = logs;
    o.qsosPerLog = qsosPerLog;
    o.seed = static_cast<uint32_t>(7 + b);
    o.errorPercent = 15;
    o.noLogPercent = 8;
    gen::WriteBand(o);
  }
}

// A 144 MHz band for the analysis: YO3AAA busts YO2ABC's call as YO2ABD and works YO7ONE, who
// sent no log; YO5BBB sent a log without QSOs. With the letterhead.
inline void WriteBustedCallBand(const std::string& folder) {
  std::filesystem::create_directories(folder + "/_Res");
  std::filesystem::copy_file(CORVANE_LETTERHEAD_SOURCE, folder + "/_Res/Antet_VLQ.png");
  std::filesystem::create_directories(folder + "/Logs144");
  WriteBytes(folder + "/Logs144/1.edi",
             EdiLog({.call = "YO3AAA", .locator = "KN34AA", .section = "SOSB"},
                    {QsoLine({.time = "1500",
                              .call = "YO2ABD",
                              .sentNr = "001",
                              .rcvdNr = "007",
                              .locator = "KN05AA"}),
                     QsoLine({.time = "1600", .call = "YO7ONE", .locator = "KN05AA"})}));
  WriteBytes(folder + "/Logs144/2.edi",
             EdiLog({.call = "YO2ABC", .locator = "KN05AA", .section = "SOSB"},
                    {QsoLine({.time = "1501",
                              .call = "YO3AAA",
                              .sentNr = "007",
                              .rcvdNr = "001",
                              .locator = "KN34AA"})}));
  WriteBytes(folder + "/Logs144/3.edi",
             EdiLog({.call = "YO5BBB", .locator = "KN16AA", .section = "SOSB"}, {}));
}

// A ranking document's twin as sections: title -> the lines under its column header.
inline std::map<std::string, std::vector<std::string>> RankingSections(
    const std::vector<std::string>& twin) {
  std::map<std::string, std::vector<std::string>> sections;
  std::string title;
  for (size_t i = 0; i < twin.size(); ++i) {
    const std::string& l = twin[i];
    if (l.rfind("Categoria ", 0) == 0 || l.rfind("Checklogs ", 0) == 0) {
      title = l;
      sections[title];
      ++i;  // the column header
      continue;
    }
    if (!title.empty() && !l.empty()) sections[title].push_back(l);
  }
  return sections;
}

// Stations whose logs write their clubs in the character sets logs arrive in (and one with markup
// in it), each working all the others on 144 MHz.
struct ClubLog {
  const char* call;
  const char* locator;
  const char* club;     // as the log holds it
  const char* charset;  // as the data files name the one it is read in
  const char* shown;    // in UTF-8, as a page shows it
};
inline const ClubLog kClubLogs[] = {
    {"YO8CLB", "KN37AA", "Radioclubul B\xE2rlad, Ia\xBAi", "Windows-1250",
     "Radioclubul Bârlad, Iaşi"},
    {"LZ1CLB", "KN22AA", "\xD0\xE0\xE4\xE8\xEE\xEA\xEB\xF3\xE1 \xCF\xEB\xEE\xE2\xE4\xE8\xE2",
     "Windows-1251", "Радиоклуб Пловдив"},
    {"SV1CLB", "KM17AA", "\xD1\xE1\xE4\xE9\xEF\xF6\xE9\xEB\xEF\xE9", "Windows-1253", "Ραδιοφιλοι"},
    {"DL1CLB", "JO30AA",
     "\xEF\xBB\xBF"
     "Funkamateure K\xC3\xB6ln",
     "UTF-8", "Funkamateure Köln"},
    {"OK1CLB", "JO60AA", "Radioklub Plze\xC5\x88", "UTF-8", "Radioklub Plzeň"},
    {"YO9XSS", "KN35AA", "<img src=x onerror=alert(1)>", "UTF-8",
     "&lt;img src=x onerror=alert(1)&gt;"},
    // 61 bytes: the reader keeps 60, cutting "â" in two; the half letter is dropped.
    {"YO4CUT", "KN44AA",
     "Radioclubul Jude\xC8\x9B"
     "ean Constan\xC8\x9B"
     "a, Clubul Sportiv Mangalia H\xC3\xA2",
     "UTF-8", "Radioclubul Județean Constanța, Clubul Sportiv Mangalia H"},
};
inline void WriteClubLogs(const std::string& folder) {
  std::filesystem::create_directories(folder + "/Logs144");
  for (const ClubLog& s : kClubLogs) {
    std::vector<std::string> lines;
    for (const ClubLog& other : kClubLogs)
      if (other.call != s.call)
        lines.push_back(QsoLine({.call = other.call, .locator = other.locator}));
    std::string log =
        EdiLog({.call = s.call, .locator = s.locator, .section = "SOSB", .band = "144 MHz"}, lines);
    // A byte order mark stands first in the file.
    std::string club = s.club;
    const bool bom = club.rfind("\xEF\xBB\xBF", 0) == 0;
    if (bom) club.erase(0, 3);
    log.insert(log.find("\r\n") + 2, "PClub=" + club + "\r\n");
    if (bom) log.insert(0, "\xEF\xBB\xBF");
    WriteBytes(folder + "/Logs144/" + std::string(s.call) + ".edi", log);
  }
}

}  // namespace corvane::testing
