#include "tests/fuzz/fuzz_common.h"

#include <filesystem>

#include "tests/support/temp_folder.h"

namespace corvane::fuzz {

std::string FreshProgramFolder() {
  namespace fs = std::filesystem;
  // One folder per process, gone at exit; in memory on /dev/shm when there is one, since every
  // input writes its logs and documents anew.
  static const testing::TempFolder root(fs::is_directory("/dev/shm") ? "/dev/shm" : "");
  for (const auto& e : fs::directory_iterator(root.Path())) fs::remove_all(e.path());
  fs::create_directories(root.File("Logs144"));
  fs::create_directories(root.File("out"));
  fs::create_directories(root.File("_Res"));
  return root.Path() + "/";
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

}  // namespace corvane::fuzz
