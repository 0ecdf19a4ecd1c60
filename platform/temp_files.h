// The temporary files of a run. A document is written to a temporary file beside it and renamed
// over it when whole; the temporary file's name starts with a prefix that no document has, so
// that one left by a crash can be told from the user's own files, and every temporary file is
// registered while it exists, so that SIGINT or SIGTERM can remove it before the program ends.
#pragma once

#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace corvane {

inline constexpr std::string_view kTempPrefix = ".corvane-tmp-";

// Creates the temporary file for `target` in target's folder (mode 0600, close-on-exec) and
// registers it; gives its descriptor and sets tempPath, or -1 with errno set.
int CreateTempFor(const std::string& target, std::string& tempPath);
// A name of the prefix for a temporary folder of this process, from `stem`.
std::string TempFolderName(std::string_view stem);
// The temporary file was renamed or removed: no longer the signal's to remove.
void ReleaseTemp(const std::string& tempPath);
// Unlinks a temporary file that will not be put in place and releases it; nothing for "".
void RemoveTemp(const std::string& tempPath);
// For a worker thread: SIGINT and SIGTERM go to the program's other threads, so that the signal
// never lands while the main thread creates a temporary file with them blocked.
void KeepEndingSignalsFromThisThread();

// A temporary folder of the run (its outputs being built beside the ones in place): SIGINT or
// SIGTERM removes it whole, links not followed. Released once it is put in place or removed.
void RegisterTempFolder(const std::string& path);
void ReleaseTempFolder(const std::string& path);

// While it lives, SIGINT and SIGTERM wait on the calling thread (the other threads keep them
// blocked): for a few renames that must all happen once begun.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// From now on SIGINT and SIGTERM remove the registered temporary files and then end the program
// as the signal would have (the same exit status). Earlier documents stay whole: they were
// renamed into place only once written.
void RemoveTempFilesOnSignals();

// Removes the temporary files that an earlier run left in the folder (killed outright, or the
// power failed); only names with the prefix. Call it while holding the folder's lock, so that no
// running program's file goes. Gives the names removed.
std::vector<std::string> RemoveLeftoverTempFiles(const std::string& folder);

// One run at a time per output folder: an advisory lock on the folder itself (no lock file; the
// program keeps no files of its own). Released when the object goes.
class FolderLock {
 public:
  enum class Wait { Yes, No };
  FolderLock() = default;
  ~FolderLock();
  FolderLock(FolderLock&& o) noexcept;
  FolderLock& operator=(FolderLock&& o) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock of the folder, waiting for another run to finish unless told not to (Busy
  // when another run holds it and wait is No).
  Status Take(const std::string& folder, Wait wait);
  bool Held() const { return fd_ >= 0; }
  void Release();

 private:
  int fd_ = -1;
};

// Test hooks: points inside the writing of documents where a test can act (deliver a signal,
// hold a lock) at a known moment rather than after a sleep. No hook: nothing happens.
using PausePointHook = void (*)(const char* point);
void SetPausePointHook(PausePointHook hook);
void PausePoint(const char* point);

}  // namespace corvane
