// A throw-away contest on disk for whole-pipeline runs: a program folder with a letterhead and the
// 144 MHz band folder, an output folder, and the state to run the band with.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "app/pipeline.h"
#include "state/state.h"
#include "tests/support/edi.h"
#include "tests/support/poppler.h"
#include "tests/support/quiet_state.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace corvane::hardening {

namespace fs = std::filesystem;
using testing::Drain;
using testing::PdfText;
using testing::ReadBytes;
using testing::SplitLines;
using testing::Words;
using testing::WriteBytes;

// An EDI log of this contest: its name, the station's header keys, then the QSO lines.
inline std::string Log(const std::string& call, const std::string& locator,
                       const std::string& section, std::initializer_list<std::string> qsoLines) {
  return testing::EdiLog(
      {.call = call, .locator = locator, .section = section, .contestName = "Hardening"}, qsoLines);
}

// A QSO line: same report and serial number both ways, so two logs that name each other agree.
inline std::string Qso(const std::string& worked, const std::string& locator,
                       const std::string& date = "230506", const std::string& time = "1500",
                       const std::string& nr = "001") {
  return testing::QsoLine(
      {.date = date, .time = time, .call = worked, .sentNr = nr, .rcvdNr = nr, .locator = locator});
}

class Contest {
 public:
  Contest() {
    st.settings.programFolder = root_.File("base/");
    st.settings.outputFolder = root_.File("out");
    st.ports.clock = &clock_;
    st.settings.textTwins = true;
    st.settings.minimYo = false;
    ApplyContestDate(st.settings, {2023, 5, 6});
    fs::create_directories(BandFolder());
    fs::create_directories(st.settings.programFolder + "_Res");
    fs::create_directories(st.settings.outputFolder);
    fs::copy_file(CORVANE_LETTERHEAD, Letterhead());
  }

  // Two stations that confirm each other: the part of the band that bad neighbours must not spoil.
  void AddGoodPair() {
    Write("YO2AAA.EDI", Log("YO2AAA", "KN05PS", "SOSB", {Qso("YO5BBB", "KN17UB")}));
    Write("YO5BBB.EDI", Log("YO5BBB", "KN17UB", "SOSB", {Qso("YO2AAA", "KN05PS")}));
  }

  std::string BandFolder() const { return st.settings.programFolder + "Logs144/"; }
  std::string Letterhead() const { return st.settings.programFolder + "_Res/Antet_VLQ.png"; }
  std::string Out(const std::string& name) const { return st.settings.outputFolder + "/" + name; }
  const std::string& Root() const { return root_.Path(); }

  void Write(const std::string& name, const std::string& bytes) const {
    WriteBytes(BandFolder() + name, bytes);
  }

  // Runs the 144 MHz band; the error message, or empty when the run went through.
  std::string Run() {
    try {
      RunBand(st, 0);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  // The UTF-8 twin of a document: the text the PDF prints, line by line.
  std::vector<std::string> Twin(const std::string& pdf) const {
    return SplitLines(ReadBytes(fs::path(Out(pdf)).replace_extension(".txt").string()));
  }

  // The words of the station's line in the band's result list; empty when it has none.
  std::vector<std::string> Standing(const std::string& call) const {
    for (const std::string& line : st.lists.BandResults[0].Lines()) {
      const std::vector<std::string> w = Words(line);
      for (const std::string& x : w)
        if (x == call) return w;
    }
    return {};
  }
  // QSO lines and confirmed QSOs of the station's ranking line (-1 when it has none).
  int Tot(const std::string& call) const { return Column(call, 3); }
  int Vld(const std::string& call) const { return Column(call, 2); }

  std::set<std::string> OutputNames() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(st.settings.outputFolder))
      names.insert(e.path().filename().string());
    return names;
  }

  testing::QuietState st;

 private:
  int Column(const std::string& call, size_t fromEnd) const {
    const std::vector<std::string> w = Standing(call);
    return w.size() < fromEnd ? -1 : std::stoi(w[w.size() - fromEnd]);
  }

  testing::TempFolder root_;
  ManualClock clock_;
};

// A listening socket's entry in the folder; socket paths are short, so it is bound from inside.
inline bool MakeSocket(const std::string& folder, const std::string& name) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", name.c_str());
  const fs::path cwd = fs::current_path();
  fs::current_path(folder);
  const int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  fs::current_path(cwd);
  ::close(fd);
  return rc == 0;
}

}  // namespace corvane::hardening
