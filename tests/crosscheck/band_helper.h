// A throw-away program folder with band folders of EDI logs, and the state to run a band on it.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

#include "crosscheck/pass.h"
#include "intake/loader.h"
#include "state/state.h"
#include "tests/support/edi.h"
#include "tests/support/quiet_state.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace corvane::testing {

// Writes logs into the band folders of a fresh program folder and runs stages on it.
class Band {
 public:
  Band() {
    st.settings.programFolder = folder_.Path() + "/";
    st.settings.outputFolder = folder_.File("out");
    std::filesystem::create_directories(st.settings.outputFolder);
    ApplyContestDate(st.settings, {2023, 5, 6});
    st.settings.minimYo = false;
  }

  void AddLog(int item, const std::string& file, const std::string& call,
              const std::string& locator, const std::string& section,
              std::initializer_list<std::string> lines) {
    AddRaw(item, file, EdiLog({.call = call, .locator = locator, .section = section}, lines));
  }
  // Any text as one log file.
  void AddRaw(int item, const std::string& file, const std::string& text) {
    const std::string dir = BandFolder(item);
    std::filesystem::create_directories(dir);
    WriteBytes(dir + file, text);
  }
  void ClearBand(int item) { std::filesystem::remove_all(BandFolder(item)); }

  void Load(int item) {
    st.settings.bandItem = item;
    ApplyBandItem(st.settings, item);
    LoadLogs(st);
  }
  JudgedBand Judge(int item) {
    Load(item);
    return JudgeBand(st);
  }
  std::string Out(const std::string& name) const { return st.settings.outputFolder + "/" + name; }

  QuietState st;

 private:
  std::string BandFolder(int item) const {
    return st.settings.programFolder + BandTable()[static_cast<size_t>(item)].folder;
  }

  TempFolder folder_;
};

}  // namespace corvane::testing
