// A throw-away contest on disk for whole-pipeline runs: a program folder with a letterhead and the
// 144 MHz band folder, an output folder, and the state to run the band with.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/pipeline.h"
#include "state/state.h"
#include "tests/support/quiet_state.h"

namespace corvane::hardening {

namespace fs = std::filesystem;

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::stringstream s(text);
  for (std::string w; s >> w;) words.push_back(w);
  return words;
}

// An EDI log with its header keys in front of the given QSO lines.
inline std::string Log(const std::string& call, const std::string& locator, const std::string& section,
                       std::initializer_list<std::string> qsoLines) {
  std::string t = "[REG1TEST;1]\r\nTName=Hardening\r\nPCALL=" + call + "\r\nPWWLO=" + locator + "\r\nPSECT=" +
                  section + "\r\n[QSORecords;" + std::to_string(qsoLines.size()) + "]\r\n";
  for (const std::string& l : qsoLines) t += l + "\r\n";
  return t;
}

// A QSO line: same report and serial number both ways, so two logs that name each other agree.
inline std::string Qso(const std::string& worked, const std::string& locator, const std::string& date = "230506",
                       const std::string& time = "1500", const std::string& nr = "001") {
  return date + ";" + time + ";" + worked + ";1;59;" + nr + ";59;" + nr + ";;" + locator + ";1;;;;";
}

class Contest {
 public:
  Contest() {
    std::string tmpl = (fs::temp_directory_path() / "corvane-hard-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    st.settings.programFolder = root_ + "/base/";
    st.settings.outputFolder = root_ + "/out";
    st.ports.clock = &clock_;
    st.settings.textTwins = true;
    st.settings.minimYo = false;
    ApplyContestDate(st.settings, {2023, 5, 6});
    fs::create_directories(BandFolder());
    fs::create_directories(st.settings.programFolder + "_Res");
    fs::create_directories(st.settings.outputFolder);
    fs::copy_file(CORVANE_LETTERHEAD, Letterhead());
  }
  ~Contest() {
    std::error_code ec;
    // Some rows take write permission away; give it back so that everything can go.
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }
  Contest(const Contest&) = delete;
  Contest& operator=(const Contest&) = delete;

  // Two stations that confirm each other: the part of the band that bad neighbours must not spoil.
  void AddGoodPair() {
    Write("YO2AAA.EDI", Log("YO2AAA", "KN05PS", "SOSB", {Qso("YO5BBB", "KN17UB")}));
    Write("YO5BBB.EDI", Log("YO5BBB", "KN17UB", "SOSB", {Qso("YO2AAA", "KN05PS")}));
  }

  std::string BandFolder() const { return st.settings.programFolder + "Logs144/"; }
  std::string Letterhead() const { return st.settings.programFolder + "_Res/Antet_VLQ.png"; }
  std::string Out(const std::string& name) const { return st.settings.outputFolder + "/" + name; }
  const std::string& Root() const { return root_; }

  void Write(const std::string& name, const std::string& bytes) const { WriteBytes(BandFolder() + name, bytes); }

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
    for (const auto& e : fs::directory_iterator(st.settings.outputFolder)) names.insert(e.path().filename().string());
    return names;
  }

  testing::QuietState st;

 private:
  int Column(const std::string& call, size_t fromEnd) const {
    const std::vector<std::string> w = Standing(call);
    return w.size() < fromEnd ? -1 : std::stoi(w[w.size() - fromEnd]);
  }

  std::string root_;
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

// The text of a PDF as poppler reads it.
inline std::string PdfText(const std::string& pdf) {
  const std::string cmd = std::string(CORVANE_PDFTOTEXT) + " -layout '" + pdf + "' - 2>/dev/null";
  std::string text;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    ::pclose(p);
  }
  return text;
}

}  // namespace corvane::hardening
