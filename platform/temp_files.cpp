#include "platform/temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace corvane {

namespace {

// The registry the signal handler reads: fixed slots, no allocation, so that the handler only
// calls unlink. A slot's path is written before it is marked ready, and marked free before it is
// reused.
struct Slot {
  std::atomic<int> state{0};  // 0 free, 1 being filled or emptied, 2 ready
  char path[4096];
};
std::array<Slot, 64> slots;
// Taken by the program's threads, never by the handler: two threads that write documents at once
// must not fill or empty a slot while the other compares its path.
std::mutex registering;

enum : int { kFree = 0, kBusy = 1, kReady = 2 };

// The run's staging folders, for the handler to remove whole.
std::array<Slot, 4> folderSlots;

void RegisterIn(Slot* begin, Slot* end, const std::string& path) {
  if (path.size() >= sizeof(Slot::path)) return;
  const std::lock_guard lock(registering);
  for (Slot* s = begin; s != end; ++s) {
    int expected = kFree;
    if (!s->state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) continue;
    std::memcpy(s->path, path.c_str(), path.size() + 1);
    s->state.store(kReady, std::memory_order_release);
    return;
  }
}

void ReleaseIn(Slot* begin, Slot* end, const std::string& path) {
  const std::lock_guard lock(registering);
  for (Slot* s = begin; s != end; ++s) {
    if (s->state.load(std::memory_order_acquire) != kReady || path != s->path) continue;
    int expected = kReady;
    if (!s->state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) continue;
    s->path[0] = '\0';
    s->state.store(kFree, std::memory_order_release);
    return;
  }
}

void Register(const std::string& path) {
  RegisterIn(slots.data(), slots.data() + slots.size(), path);
}

// Removes a folder's entries and then the folder, with calls that are safe in a signal handler
// (no allocation: the entries are read with getdents64 into the stack). Other threads may still
// add files meanwhile: the caller tries again.
void RemoveTreeAt(int parent, const char* name, int depth) {
  if (depth > 16) return;
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buf[2048];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buf + at);
      at += e->d_reclen;
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      if (::unlinkat(fd, e->d_name, 0) != 0 && errno == EISDIR)
        RemoveTreeAt(fd, e->d_name, depth + 1);
    }
  }
  ::close(fd);
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

extern "C" void OnEndingSignal(int sig) {
  const int saved = errno;
  for (Slot& s : slots)
    if (s.state.load(std::memory_order_acquire) == kReady) ::unlink(s.path);
  for (Slot& s : folderSlots)
    for (int attempt = 0; attempt < 3 && s.state.load(std::memory_order_acquire) == kReady;
         ++attempt) {
      RemoveTreeAt(AT_FDCWD, s.path, 0);
      if (::faccessat(AT_FDCWD, s.path, F_OK, AT_SYMLINK_NOFOLLOW) != 0) break;
    }
  errno = saved;
  std::signal(sig, SIG_DFL);
  ::raise(sig);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::atomic<PausePointHook> pauseHook{nullptr};

}  // namespace

int CreateTempFor(const std::string& target, std::string& tempPath) {
  const size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string tmpl = FolderOf(target) + std::string(kTempPrefix) + name + ".XXXXXX";
  // No ending signal between creating the file and registering it: it would stay behind.
  sigset_t ending, old;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &ending, &old);
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  const int err = errno;
  if (fd >= 0) Register(tmpl);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (fd < 0) {
    errno = err;
    return -1;
  }
  tempPath = std::move(tmpl);
  return fd;
}

void KeepEndingSignalsFromThisThread() {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
}

std::string TempFolderName(std::string_view stem) {
  std::string name(kTempPrefix);
  name += stem;
  name += '-';
  name += std::to_string(::getpid());
  return name;
}

void RegisterTempFolder(const std::string& path) {
  RegisterIn(folderSlots.data(), folderSlots.data() + folderSlots.size(), path);
}

void ReleaseTempFolder(const std::string& path) {
  ReleaseIn(folderSlots.data(), folderSlots.data() + folderSlots.size(), path);
}

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &ending, &old_);
}

EndingSignalsHeld::~EndingSignalsHeld() {
  ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

void ReleaseTemp(const std::string& tempPath) {
  ReleaseIn(slots.data(), slots.data() + slots.size(), tempPath);
}

void RemoveTemp(const std::string& tempPath) {
  if (tempPath.empty()) return;
  ::unlink(tempPath.c_str());
  ReleaseTemp(tempPath);
}

void RemoveTempFilesOnSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnEndingSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM}) {
    // A signal ignored when the program started (nohup, a background job) stays ignored.
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
}

std::vector<std::string> RemoveLeftoverTempFiles(const std::string& folder) {
  std::vector<std::string> removed;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return removed;
  const int dfd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name.substr(0, kTempPrefix.size()) != kTempPrefix) continue;
    // Only regular files: a folder or a link of that name is somebody's, not ours.
    struct stat st {};
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlinkat(dfd, e->d_name, 0) == 0) removed.emplace_back(name);
  }
  ::closedir(dir);
  return removed;
}

FolderLock::~FolderLock() {
  Release();
}

FolderLock::FolderLock(FolderLock&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& o) noexcept {
  if (this != &o) {
    Release();
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

Status FolderLock::Take(const std::string& folder, Wait wait) {
  Release();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Status::Failed(std::strerror(errno));
  for (;;) {
    if (::flock(fd, LOCK_EX | (wait == Wait::No ? LOCK_NB : 0)) == 0) break;
    if (errno == EINTR) continue;
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? Status::Busy() : Status::Failed(std::strerror(err));
  }
  fd_ = fd;
  return {};
}

void FolderLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void SetPausePointHook(PausePointHook hook) {
  pauseHook.store(hook);
}

void PausePoint(const char* point) {
  if (const PausePointHook hook = pauseHook.load(std::memory_order_relaxed)) hook(point);
}

}  // namespace corvane
