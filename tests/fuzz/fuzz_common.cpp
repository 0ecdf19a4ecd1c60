#include "tests/fuzz/fuzz_common.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace corvane::fuzz {

std::string FreshProgramFolder() {
  namespace fs = std::filesystem;
  static const fs::path root = [] {
    const char* shm = "/dev/shm";
    fs::path base = fs::is_directory(shm) ? fs::path(shm) : fs::temp_directory_path();
    return base / ("corvane-fuzz-" + std::to_string(::getpid()));
  }();
  // Every replay and fuzzing process would otherwise leave its folder behind, in memory on /dev/shm.
  static const bool removedAtExit = std::atexit([] {
    std::error_code ec;
    fs::remove_all(root, ec);
  }) == 0;
  (void)removedAtExit;
  fs::remove_all(root);
  fs::create_directories(root / "Logs144");
  fs::create_directories(root / "out");
  fs::create_directories(root / "_Res");
  return root.string() + "/";
}

std::vector<std::string_view> SplitLogs(const uint8_t* data, size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> logs;
  constexpr std::string_view kMark = "\n@@\n";
  while (logs.size() < 7) {
    const size_t at = all.find(kMark);
    if (at == std::string_view::npos) break;
    logs.push_back(all.substr(0, at));
    all.remove_prefix(at + kMark.size());
  }
  logs.push_back(all);
  return logs;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace corvane::fuzz
