#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/temp_files.h"

namespace corvane {

namespace {

std::string SystemError(const std::string& what, const std::string& path, int err) {
  return what + " \"" + path + "\": " + std::strerror(err);
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// What the entry `name` of an open folder is (or of the current folder when dirFd is AT_FDCWD),
// links followed: looked up relative to the folder, so that the path is not walked again for each
// of its thousands of entries.
EntryKind KindAt(int dirFd, const char* name, uint64_t* size, int64_t* modified = nullptr,
                 int64_t* modifiedNsec = nullptr) {
  struct stat st {};
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Gone;
  const bool link = S_ISLNK(st.st_mode);
  if (link && ::fstatat(dirFd, name, &st, 0) != 0)
    return errno == ELOOP ? EntryKind::LinkLoop : EntryKind::DanglingLink;
  if (S_ISREG(st.st_mode)) {
    if (size) *size = static_cast<uint64_t>(st.st_size);
    if (modified) *modified = static_cast<int64_t>(st.st_mtim.tv_sec);
    if (modifiedNsec) *modifiedNsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
    return EntryKind::File;
  }
  if (S_ISDIR(st.st_mode)) return link ? EntryKind::LinkToFolder : EntryKind::Folder;
  if (S_ISFIFO(st.st_mode)) return EntryKind::Fifo;
  if (S_ISSOCK(st.st_mode)) return EntryKind::Socket;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return EntryKind::Device;
  return EntryKind::Other;
}

}  // namespace

FolderListing ListFolder(const std::string& folder) {
  FolderListing out;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) {
    const int err = errno;
    struct stat st {};
    // Only when nothing at all stands there is the folder merely missing: a link to nothing
    // stands there too. Without its trailing separator, so that lstat looks at the link itself.
    std::string entry = folder;
    while (entry.size() > 1 && entry.back() == kPathSeparator) entry.pop_back();
    if (err == ENOENT && ::lstat(entry.c_str(), &st) != 0) {
      out.missing = true;
      return out;
    }
    throw std::runtime_error(SystemError("Cannot read the folder", folder, err));
  }
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(dir.get());
    if (!e) {
      if (errno != 0)
        throw std::runtime_error(SystemError("Cannot read the folder", folder, errno));
      break;
    }
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    uint64_t size = 0;
    int64_t modified = 0, modifiedNsec = 0;
    const EntryKind kind =
        KindAt(::dirfd(dir.get()), name.c_str(), &size, &modified, &modifiedNsec);
    out.entries.push_back({std::move(name), kind, size, modified, modifiedNsec});
  }
  return out;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<FileVersion> VersionOfFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileVersion v;
  v.device = static_cast<uint64_t>(st.st_dev);
  v.inode = static_cast<uint64_t>(st.st_ino);
  v.size = static_cast<uint64_t>(st.st_size);
  v.modifiedSec = st.st_mtim.tv_sec;
  v.modifiedNsec = st.st_mtim.tv_nsec;
  v.changedSec = st.st_ctim.tv_sec;
  v.changedNsec = st.st_ctim.tv_nsec;
  return v;
}

Status MakeFolders(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Status::Failed(ec.message());
  if (!std::filesystem::is_directory(folder, ec)) return Status::Failed("not a folder");
  return {};
}

FileReading ReadFileChunks(const std::string& path,
                           const std::function<void(std::string_view)>& onChunk, uint64_t limit) {
  return ReadFileUntil(
      path,
      [&](std::string_view bytes) {
        onChunk(bytes);
        return true;
      },
      limit);
}

FileReading ReadFileUntil(const std::string& path,
                          const std::function<bool(std::string_view)>& onChunk, uint64_t limit) {
  FileReading r;
  // O_NONBLOCK: should the entry have turned into a FIFO since it was listed, open must not hang.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      r.outcome = ReadOutcome::Gone;
      return r;
    }
    throw std::runtime_error(SystemError("Cannot open", path, errno));
  }
  FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw std::runtime_error(SystemError("Cannot read", path, errno));
  if (!S_ISREG(st.st_mode)) {
    r.outcome = ReadOutcome::NotAFile;
    return r;
  }
  r.size = static_cast<uint64_t>(st.st_size);
  if (r.size > limit) {
    r.outcome = ReadOutcome::TooLarge;
    return r;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Left uninitialised: a band's load opens thousands of files, and read() fills what it uses.
  constexpr size_t kChunk = 1 << 16;
  const std::unique_ptr<char[]> chunk(new char[kChunk]);
  uint64_t left = r.size;
  for (;;) {
    // One byte past the size tells whether the file grew; it is not handed on.
    const size_t want = left > 0 ? static_cast<size_t>(std::min<uint64_t>(left, kChunk)) : 1;
    const ssize_t n = ::read(fd, chunk.get(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(SystemError("Cannot read", path, errno));
    }
    if (n == 0) {
      if (left > 0) r.change = SizeChange::Shrank;
      return r;
    }
    if (left == 0) {
      r.change = SizeChange::Grew;
      return r;
    }
    left -= static_cast<uint64_t>(n);
    const bool more = onChunk(std::string_view(chunk.get(), static_cast<size_t>(n)));
    PausePoint("file piece read");
    if (!more) return r;
  }
}

std::string ProgramFolder(const char* argv0) {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) exe = std::filesystem::absolute(argv0 ? argv0 : ".", ec);
  std::string folder = exe.parent_path().string();
  if (folder.empty() || folder.back() != kPathSeparator) folder += kPathSeparator;
  return folder;
}

bool IsTerminal(std::FILE* stream) {
  return ::isatty(::fileno(stream)) != 0;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != kPathSeparator) out += kPathSeparator;
  out += name;
  return out;
}

namespace {

// Writes the `size` bytes read from one descriptor to the other; a source that turns out longer or
// shorter (still being written) is an error, so that no half-written log is placed.
void CopyBytes(int in, int out, uint64_t size, const std::string& from, const std::string& to) {
  constexpr size_t kChunk = 1 << 16;
  const std::unique_ptr<char[]> chunk(new char[kChunk]);
  for (uint64_t left = size;;) {
    const size_t want = left > 0 ? static_cast<size_t>(std::min<uint64_t>(left, kChunk)) : 1;
    const ssize_t n = ::read(in, chunk.get(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(SystemError("Cannot read", from, errno));
    }
    if (n == 0 && left == 0) return;
    if (n == 0 || left == 0)
      throw std::runtime_error("Cannot copy \"" + from + "\": it " + (n == 0 ? "shrank" : "grew") +
                               " while being copied (is a program still writing it?)");
    left -= static_cast<uint64_t>(n);
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, chunk.get() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        throw std::runtime_error(SystemError("Cannot write", to, errno));
      }
      done += w;
    }
  }
}

// A copy of `from` at `to`; false when `to` is taken. The copy is written in full into a file
// without a name in the target's folder (where the file system has none, a temporary file) and
// then linked to the name: a link fails on a taken name, so nothing is replaced, and no
// half-written log ever stands under a log's name.
bool CopyExclusively(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) throw std::runtime_error(SystemError("Cannot open", from, errno));
  FdCloser inCloser{in};
  struct stat st {};
  if (::fstat(in, &st) != 0) throw std::runtime_error(SystemError("Cannot read", from, errno));
  if (!S_ISREG(st.st_mode)) throw std::runtime_error(SystemError("Cannot copy", from, EINVAL));
  ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);

  std::string folder = std::filesystem::path(to).parent_path().string();
  if (folder.empty()) folder = ".";
  std::string temp;  // the temporary file's path, when the copy has one
  FdCloser out{::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644)};
  if (out.fd < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      throw std::runtime_error(SystemError("Cannot create", to, errno));
    out.fd = CreateTempFor(to, temp);
    if (out.fd < 0) throw std::runtime_error(SystemError("Cannot create", to, errno));
  }
  const auto dropTemp = [&] { RemoveTemp(temp); };
  try {
    CopyBytes(in, out.fd, static_cast<uint64_t>(st.st_size), from, to);
    if (::fchmod(out.fd, 0644) != 0 || ::fsync(out.fd) != 0)
      throw std::runtime_error(SystemError("Cannot write", to, errno));
  } catch (...) {
    dropTemp();
    throw;
  }
  const std::string source = temp.empty() ? "/proc/self/fd/" + std::to_string(out.fd) : temp;
  const int linked = ::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, to.c_str(),
                              temp.empty() ? AT_SYMLINK_FOLLOW : 0);
  const int err = errno;
  dropTemp();
  if (linked != 0) {
    if (err == EEXIST) return false;
    throw std::runtime_error(SystemError("Cannot create", to, err));
  }
  return true;
}

}  // namespace

Placement PlaceFile(const std::string& from, const std::string& to, bool move) {
  Placement result;
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0)
    throw std::runtime_error(SystemError("Cannot read", from, errno));
  // A file moves by a second name that is then taken from its old place; a link is copied where
  // it leads, so that a relative link does not break in its new folder.
  bool linked = false;
  if (move && S_ISREG(st.st_mode)) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      linked = true;
    } else if (errno == EEXIST) {
      return result;
    } else if (errno == ENOENT && IsGone(from)) {
      throw std::runtime_error(SystemError("Cannot read", from, ENOENT));
    } else if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP) {
      throw std::runtime_error(SystemError("Cannot create", to, errno));
    }
  }
  if (!linked && !CopyExclusively(from, to)) return result;
  result.placed = true;
  if (move) PausePoint("log placed, inbox name still there");
  if (move && ::unlink(from.c_str()) != 0) result.sourceKept = std::strerror(errno);
  return result;
}

namespace {

// Reads exactly n bytes unless the file ends first; gives how many were read.
size_t ReadFull(int fd, char* into, size_t n, const std::string& path) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, into + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(SystemError("Cannot read", path, errno));
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

}  // namespace

FileComparison CompareFiles(const std::string& source, const std::string& target) {
  FileComparison c;
  const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) {
    if (errno == ENOENT) {
      c.sourceGone = IsGone(source);
      if (c.sourceGone) return c;
    }
    throw std::runtime_error(SystemError("Cannot open", source, errno));
  }
  FdCloser inCloser{in};
  // O_NOFOLLOW: a link at the target is never the log itself, whatever it leads to.
  const int there = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (there < 0) {
    if (errno == ELOOP || errno == ENOENT) return c;
    throw std::runtime_error(SystemError("Cannot open", target, errno));
  }
  FdCloser thereCloser{there};
  struct stat a {
  }, b{};
  if (::fstat(in, &a) != 0) throw std::runtime_error(SystemError("Cannot read", source, errno));
  if (::fstat(there, &b) != 0) throw std::runtime_error(SystemError("Cannot read", target, errno));
  c.targetIsFile = S_ISREG(b.st_mode);
  if (!S_ISREG(a.st_mode) || !c.targetIsFile) return c;
  c.sameInode = a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  if (c.sameInode) {
    c.sameBytes = true;
    return c;
  }
  if (a.st_size != b.st_size) return c;
  ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
  ::fcntl(there, F_SETFL, ::fcntl(there, F_GETFL) & ~O_NONBLOCK);
  constexpr size_t kChunk = 1 << 16;
  const std::unique_ptr<char[]> x(new char[kChunk]), y(new char[kChunk]);
  // Only as far as the size both had when opened: a file still growing must not keep it going.
  for (uint64_t left = static_cast<uint64_t>(a.st_size); left > 0;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kChunk));
    const size_t n = ReadFull(in, x.get(), want, source);
    const size_t m = ReadFull(there, y.get(), want, target);
    if (n != want || m != want || std::memcmp(x.get(), y.get(), n) != 0) return c;
    left -= want;
  }
  c.sameBytes = true;
  return c;
}

bool IsSameOrInsideFolder(const std::string& inner, const std::string& outer) {
  struct stat o {};
  if (::stat(outer.c_str(), &o) != 0 || !S_ISDIR(o.st_mode)) return false;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::canonical(inner, ec);
  if (ec) return false;
  for (;;) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0 && st.st_dev == o.st_dev && st.st_ino == o.st_ino) return true;
    if (!p.has_relative_path()) return false;  // the root
    p = p.parent_path();
  }
}

bool IsGone(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool IsPlainFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Status RenameFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? Status() : Status::Failed(std::strerror(errno));
}

Status MoveFileExclusively(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno == EEXIST) return Status::Taken();
  if (errno != EINVAL && errno != ENOSYS) return Status::Failed(std::strerror(errno));
  // A file system without the flag: a second name claimed in one step, then the old one dropped.
  if (::link(from.c_str(), to.c_str()) != 0)
    return errno == EEXIST ? Status::Taken() : Status::Failed(std::strerror(errno));
  if (::unlink(from.c_str()) != 0) return Status::Failed(std::strerror(errno));
  return {};
}

Status LinkFile(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return {};
  return errno == EEXIST ? Status::Taken() : Status::Failed(std::strerror(errno));
}

std::string UtcMinute(int64_t secondsSince1970) {
  const std::time_t t = static_cast<std::time_t>(secondsSince1970);
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min);
  return text;
}

Status SyncFileSystemOf(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Status::Failed(SystemError("Cannot open", folder, errno));
  FdCloser closer{fd};
  if (::syncfs(fd) != 0) return Status::Failed(SystemError("Cannot write", folder, errno));
  return {};
}

Status SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Status::Failed(SystemError("Cannot open", folder, errno));
  FdCloser closer{fd};
  if (::fsync(fd) != 0) return Status::Failed(SystemError("Cannot write", folder, errno));
  return {};
}

namespace {

void WriteAllTo(const std::string& path, int flags, std::string_view bytes, bool sync = false) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0644);
  if (fd < 0) throw std::runtime_error(SystemError("Cannot create", path, errno));
  FdCloser closer{fd};
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(SystemError("Cannot write", path, errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (sync && ::fdatasync(fd) != 0)
    throw std::runtime_error(SystemError("Cannot write", path, errno));
  if (::close(std::exchange(closer.fd, -1)) != 0)
    throw std::runtime_error(SystemError("Cannot write", path, errno));
}

}  // namespace

void WriteFileQuickly(const std::string& path, std::string_view bytes) {
  WriteAllTo(path, O_CREAT | O_TRUNC, bytes);
}

void AppendToFile(const std::string& path, std::string_view bytes) {
  WriteAllTo(path, O_APPEND, bytes);
}

void AppendToFileSynced(const std::string& path, std::string_view bytes) {
  WriteAllTo(path, O_APPEND | O_CREAT, bytes, true);
}

Status RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  return ec ? Status::Failed(ec.message()) : Status();
}

Status RemoveFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? Status() : Status::Failed(std::strerror(errno));
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFileWriter file(path);
  file.Write(bytes);
  file.Commit();
}

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)) {
  // A document the user marked read-only is kept, as any editor would; rename alone would replace
  // it.
  struct stat old {};
  if (::stat(path_.c_str(), &old) == 0 && (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    throw std::runtime_error(SystemError("Cannot replace", path_, EACCES));
  std::string tmpl;
  fd_ = CreateTempFor(path_, tmpl);
  if (fd_ < 0) throw std::runtime_error(SystemError("Cannot create", path_, errno));
  tmpPath_ = std::move(tmpl);
}

AtomicFileWriter::~AtomicFileWriter() {
  Discard();
}

void AtomicFileWriter::Write(std::string_view bytes) {
  if (fd_ < 0) throw std::runtime_error("Cannot write \"" + path_ + "\": already closed");
  if (buf_.size() + bytes.size() < kBufferSize) {
    buf_ += bytes;
    return;
  }
  // Large pieces go out as they are, never copied into the buffer.
  WriteOut(buf_);
  buf_.clear();
  WriteOut(bytes);
}

void AtomicFileWriter::WriteOut(std::string_view rest) {
  while (!rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write", errno);
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

void AtomicFileWriter::Commit() {
  if (fd_ < 0) throw std::runtime_error("Cannot write \"" + path_ + "\": already closed");
  WriteOut(buf_);
  buf_.clear();
  if (::fchmod(fd_, 0644) != 0) Fail("Cannot write", errno);
  if (::fsync(fd_) != 0) Fail("Cannot write", errno);
  PausePoint("file written");
  if (::close(std::exchange(fd_, -1)) != 0) Fail("Cannot write", errno);
  if (::rename(tmpPath_.c_str(), path_.c_str()) != 0) Fail("Cannot replace", errno);
  ReleaseTemp(tmpPath_);
  tmpPath_.clear();
}

void AtomicFileWriter::Fail(const char* what, int err) {
  Discard();
  throw std::runtime_error(SystemError(what, path_, err));
}

void AtomicFileWriter::Discard() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  RemoveTemp(tmpPath_);
  tmpPath_.clear();
  std::string().swap(buf_);
}

bool IsPlainFolder(const std::string& path) {
  std::string entry = path;
  // Without its trailing separator, so that lstat looks at a link itself.
  while (entry.size() > 1 && entry.back() == kPathSeparator) entry.pop_back();
  struct stat st {};
  return ::lstat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace corvane
