/*
 * Collects a file's bytes in a temporary and gives them the target's name only at the end, by a
 * rename, so a failed write leaves the old file as it was. A Create call opens the descriptor,
 * Write appends to it, and PutInPlace finishes through Place, which renames the temporary or lets
 * CopyInPlace make and rename a second one. An fd_ of -1 means closed, and an empty tmpPath_ marks
 * a file that has no name to rename. Discard resets both.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/temp_files.h"

namespace corvane {

namespace {

Status Failed(const std::string& what, const std::string& path, int err) {
  return Status::Failed(what + " \"" + path + "\": " + std::strerror(err));
}

// 0, or the system's error number.
int WriteAll(int fd, const char* data, size_t size) {
  // A write may take fewer bytes than asked, so the loop moves on by what was taken and tries
  // again.
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

// Copies the whole of src into a temporary file beside `file` and renames that over it.
Status CopyInPlace(int src, const std::string& file) {
  std::string tmp;
  const int fd = CreateTempFor(file, tmp);
  if (fd < 0) return Failed("Cannot create", file, errno);
  // The error number arrives by value, read before the close and the removal can overwrite errno.
  auto fail = [&](const char* what, int err) {
    ::close(fd);
    RemoveTemp(tmp);
    return Failed(what, file, err);
  };
  std::unique_ptr<char[]> buf(new char[1 << 16]);
  off_t at = 0;
  for (;;) {
    // Reading at an explicit offset starts from byte 0 although src's own position stands after
    // the last write. With full reads, 150000 bytes arrive as 65536, 65536 and 18928, then 0 ends
    // the loop.
    const ssize_t n = ::pread(src, buf.get(), 1 << 16, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("Cannot write", errno);
    }
    if (n == 0) break;
    if (const int err = WriteAll(fd, buf.get(), static_cast<size_t>(n)))
      return fail("Cannot write", err);
    at += n;
  }
  // Flushed before the rename, so that a crash cannot leave the final name on data that never
  // reached the disk. SkipSync has no effect on this path.
  if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) return fail("Cannot write", errno);
  // A failed close does not go through fail, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    const int err = errno;
    RemoveTemp(tmp);
    return Failed("Cannot write", file, err);
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    const int err = errno;
    RemoveTemp(tmp);
    return Failed("Cannot replace", file, err);
  }
  ReleaseTemp(tmp);
  return {};
}

}  // namespace

OutputFile::~OutputFile() {
  Discard();
}

// Looks only at the mode bits, not at who is running: 0444 is refused, 0644 passes. A target that
// does not exist, or that stat cannot reach, passes too.
Status OutputFile::Replaceable(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return Failed("Cannot replace", target, EACCES);
  return {};
}

Status OutputFile::CreateBeside(const std::string& target) {
  Discard();
  name_ = target;
  std::string tmp;
  const int fd = CreateTempFor(target, tmp);
  if (fd < 0) return Failed("Cannot create", target, errno);
  fd_ = fd;
  // Set only once the file exists, so after a failed create there is no path for Discard to
  // remove.
  tmpPath_ = std::move(tmp);
  return {};
}

Status OutputFile::CreateScratch(std::string_view stem) {
  Discard();
  std::error_code ec;
  name_ = (std::filesystem::temp_directory_path(ec) / (std::string(stem) + ".XXXXXX")).string();
  // mkstemp overwrites the six X's inside name_ itself, so messages show the real name. The unlink
  // below removes only that name; the data lives until fd_ is closed.
  fd_ = ::mkstemp(name_.data());
  if (fd_ < 0) return Failed("Cannot create", name_, errno);
  ::unlink(name_.c_str());
  return {};
}

Status OutputFile::Write(std::string_view bytes) {
  if (const int err = WriteAll(fd_, bytes.data(), bytes.size()))
    return Failed("Cannot write", name_, err);
  return {};
}

Status OutputFile::ReadBack(uint64_t offset, uint64_t size,
                            const std::function<void(std::string_view)>& piece) const {
  constexpr size_t kPiece = 1 << 16;
  const std::unique_ptr<char[]> buf(new char[kPiece]);
  while (size > 0) {
    // pread leaves the write position alone, so Write can go on appending afterwards. The view
    // given to piece is valid only during that call, because the next round reuses the buffer.
    const ssize_t n = ::pread(fd_, buf.get(), static_cast<size_t>(std::min<uint64_t>(size, kPiece)),
                              static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed("Cannot read", name_, errno);
    if (n == 0) return Status::Failed("Cannot read \"" + name_ + "\": it is shorter than written");
    piece(std::string_view(buf.get(), static_cast<size_t>(n)));
    offset += static_cast<uint64_t>(n);
    size -= static_cast<uint64_t>(n);
  }
  return {};
}

Status OutputFile::PutInPlace(const std::string& file) {
  Status placed = Place(file);
  Discard();
  return placed;
}

Status OutputFile::Place(const std::string& file) {
  if (fd_ < 0) return Status::Failed("Cannot write \"" + file + "\": already closed");
  if (Status ok = Replaceable(file); !ok) return ok;
  if (!tmpPath_.empty()) {
    if (::fchmod(fd_, 0644) != 0 || (sync_ && ::fsync(fd_) != 0))
      return Failed("Cannot write", file, errno);
    // The descriptor stays open for the copy below; once synced, closing it has nothing to report.
    if (::rename(tmpPath_.c_str(), file.c_str()) == 0) {
      ReleaseTemp(tmpPath_);
      tmpPath_.clear();
      return {};
    }
    // Only a rename across file systems falls through to the copy. The first temporary is still
    // there then, and PutInPlace's Discard removes it.
    if (errno != EXDEV) return Failed("Cannot replace", file, errno);
  }
  return CopyInPlace(fd_, file);
}

void OutputFile::Discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  // Reset so that a later Discard, such as the destructor's, cannot close a number the system has
  // since given to another file.
  fd_ = -1;
  RemoveTemp(tmpPath_);
  tmpPath_.clear();
}

}  // namespace corvane
