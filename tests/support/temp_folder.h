// A fresh folder for one test (or one process), removed with everything in it afterwards.
#pragma once

#include <cstddef>
#include <string>

namespace corvane::testing {

class TempFolder {
 public:
  // Made under the given folder, or under the system's temporary folder when none is given.
  explicit TempFolder(const std::string& parent = {});
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, without a trailing "/".
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// How many entries a folder holds (none of its subfolders' entries).
size_t EntriesIn(const std::string& folder);

}  // namespace corvane::testing
