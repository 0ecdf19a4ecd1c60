// The file system as the stages see it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

inline constexpr char kPathSeparator = '/';

struct FolderEntry {
  std::string name;     // without path, as stored on disk
  bool onlyFolder;      // a plain folder: the scan skips it
};

// The folder's entries (no "." or ".."); nothing when the folder does not exist or cannot be listed.
std::vector<FolderEntry> ListFolder(const std::string& folder);
// True for a regular file, or a symbolic link to one. FIFOs, sockets, devices and folders are not.
bool IsRegularFile(const std::string& path);
// Reads the file line by line; CR, LF and CR LF each end a line. Throws std::runtime_error naming
// the file and the system's reason when it cannot be opened or read.
void ReadLines(const std::string& path, const std::function<void(std::string_view)>& onLine);
// The folder of the running program file, ending with the separator.
std::string ProgramFolder(const char* argv0);
// Writes bytes to a file atomically (temporary file in the same folder, then rename); on failure the
// old file stays as it was and std::runtime_error names the file.
void WriteFileAtomically(const std::string& path, std::string_view bytes);
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace corvane
