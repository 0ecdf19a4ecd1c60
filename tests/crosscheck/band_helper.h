// A throw-away program folder with band folders of EDI logs, and the state to run a band on it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "state/state.h"
#include "crosscheck/pass.h"
#include "intake/loader.h"
#include "tests/support/quiet_state.h"

namespace corvane::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-cc-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern + "/";
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A QSO line as a log carries it; the trailing fields (new locator, country, duplicate) stay empty.
inline std::string QsoLine(const std::string& time, const std::string& worked, const std::string& sentNr,
                           const std::string& rcvdNr, const std::string& locator, const std::string& rst = "59",
                           const std::string& mode = "1") {
  return "230506;" + time + ";" + worked + ";" + mode + ";" + rst + ";" + sentNr + ";" + rst + ";" + rcvdNr +
         ";;" + locator + ";1;;;;";
}

// Writes logs into the band folders of a fresh program folder and runs stages on it.
class Band {
 public:
  Band() {
    st.settings.programFolder = folder_.Path();
    st.settings.outputFolder = folder_.Path() + "out";
    std::filesystem::create_directories(st.settings.outputFolder);
    ApplyContestDate(st.settings, {2023, 5, 6});
    st.settings.minimYo = false;
  }

  void AddLog(int item, const std::string& file, const std::string& call, const std::string& locator,
              const std::string& section, std::initializer_list<std::string> lines) {
    const std::string dir = st.settings.programFolder + BandTable()[static_cast<size_t>(item)].folder;
    std::filesystem::create_directories(dir);
    std::ofstream out(dir + file, std::ios::binary);
    out << "[REG1TEST;1]\r\nPCALL=" << call << "\r\nPWWLO=" << locator << "\r\nPSECT=" << section
        << "\r\n[QSORecords;" << lines.size() << "]\r\n";
    for (const auto& l : lines) out << l << "\r\n";
  }
  // Any text as one log file.
  void AddRaw(int item, const std::string& file, const std::string& text) {
    const std::string dir = st.settings.programFolder + BandTable()[static_cast<size_t>(item)].folder;
    std::filesystem::create_directories(dir);
    std::ofstream(dir + file, std::ios::binary) << text;
  }
  void ClearBand(int item) {
    std::filesystem::remove_all(st.settings.programFolder + BandTable()[static_cast<size_t>(item)].folder);
  }

  void Load(int item) {
    st.settings.bandItem = item;
    ApplyBandItem(st.settings, item);
    LoadLogs(st);
  }
  CheckLists Judge(int item) {
    Load(item);
    return JudgeBand(st);
  }
  std::string Out(const std::string& name) const { return st.settings.outputFolder + "/" + name; }

  testing::QuietState st;

 private:
  TempFolder folder_;
};

}  // namespace corvane::testing
