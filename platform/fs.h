// The file system as the stages see it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace corvane {

inline constexpr char kPathSeparator = '/';

// True for a regular file, or a symbolic link to one. FIFOs, sockets, devices and folders are not.
bool IsRegularFile(const std::string& path);

// What tells one state of a file from another: the file replaced, rewritten or touched has another.
struct FileVersion {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modifiedSec = 0, modifiedNsec = 0, changedSec = 0, changedNsec = 0;
  bool operator==(const FileVersion&) const = default;
};
// The version of what stands at the path, links followed; nullopt when nothing can be found there.
std::optional<FileVersion> VersionOfFile(const std::string& path);

// What stands at a path, links followed where they lead.
enum class EntryKind {
  File,    // a regular file, or a link to one
  Folder,  // a plain folder
  LinkToFolder,
  DanglingLink,  // a link to nothing
  LinkLoop,      // a link that leads round in a loop
  Fifo,
  Socket,
  Device,
  Gone,  // nothing there any more
  Other,
};

struct FolderEntry {
  std::string name;  // without path, as stored on disk
  EntryKind kind;
  uint64_t size = 0;         // of a file, in bytes, when it was listed
  int64_t modified = 0;      // of a file: its modification time, seconds since 1970 (UTC)
  int64_t modifiedNsec = 0;  // and the nanoseconds within that second, where the system keeps them
};

struct FolderListing {
  bool missing = false;              // nothing stands at the path: a folder not made yet
  std::vector<FolderEntry> entries;  // no "." or ".."; in the order the system gives them
};

// The folder's entries with their kinds. Throws std::runtime_error naming the folder and the
// system's reason when something stands at the path that cannot be listed as a folder (a file, a
// link to nothing or in a loop, a folder that may not be read).
FolderListing ListFolder(const std::string& folder);

// Makes the folder and any missing parents. Fails when that fails or when the path is something
// other than a folder.
Status MakeFolders(const std::string& folder);
enum class ReadOutcome { Read, NotAFile, Gone, TooLarge };
// How the file's size changed while it was read (a logger still appending, a copy in progress).
enum class SizeChange { None, Grew, Shrank };
struct FileReading {
  ReadOutcome outcome = ReadOutcome::Read;
  uint64_t size = 0;  // when opened; what was read is at most this much
  SizeChange change = SizeChange::None;
};
inline constexpr uint64_t kNoSizeLimit = ~uint64_t{0};
// Reads a regular file (or a link to one) in pieces of some tens of kilobytes, in order, up to the
// size it had when opened: a file that grows meanwhile is read as it stood then, so that the
// reading ends (Grew); one that shrinks is read as far as it goes (Shrank). A file larger than
// `limit` is not read at all (TooLarge). Never blocks on a FIFO and never reads anything but a
// regular file: NotAFile; Gone when nothing stands at the path. Throws std::runtime_error naming
// the file and the system's reason when it cannot be opened or read.
FileReading ReadFileChunks(const std::string& path,
                           const std::function<void(std::string_view)>& onChunk,
                           uint64_t limit = kNoSizeLimit);
// The same, ending early when onChunk gives false (the file's size change then goes untold).
FileReading ReadFileUntil(const std::string& path,
                          const std::function<bool(std::string_view)>& onChunk,
                          uint64_t limit = kNoSizeLimit);
// The folder of the running program file, ending with the separator.
std::string ProgramFolder(const char* argv0);
// Writes bytes to a file atomically (temporary file in the same folder, then rename); on failure
// the old file stays as it was and std::runtime_error names the file.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// A file written piece by piece that takes the place of `path` only once it is whole: the pieces go
// to a temporary file beside it, and Commit renames that over the file. Dropped uncommitted, or
// failing, it leaves the old file as it was and no temporary file behind. A file the user marked
// read-only is refused, as by WriteFileAtomically. Errors are std::runtime_error naming `path`.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::string path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void Write(std::string_view bytes);
  void Commit();
  const std::string& Path() const { return path_; }

 private:
  static constexpr size_t kBufferSize = 1 << 16;

  void WriteOut(std::string_view bytes);
  [[noreturn]] void Fail(const char* what, int err);
  void Discard() noexcept;

  std::string path_, tmpPath_;
  int fd_ = -1;
  std::string buf_;
};

// True for a folder that is no symbolic link (lstat): a folder the program makes files in.
bool IsPlainFolder(const std::string& path);
std::string JoinPath(std::string_view folder, std::string_view name);

// What PlaceFile did.
struct Placement {
  bool placed = false;     // false: something already stood at the target, and nothing changed
  std::string sourceKept;  // a move that placed the file but could not remove it: the reason
};
// Puts the regular file `from` (or the file a link leads to) at `to`, a copy, or the file itself
// when `move`, and never replaces anything: the target's name is claimed in one step that fails
// when it is taken (a hard link, or an exclusive create), so a file that appears there meanwhile
// is never overwritten. A copy is written in full before it takes the name where the system
// allows it. Throws std::runtime_error naming the file and the system's reason on any other
// failure; the source then stays as it was.
Placement PlaceFile(const std::string& from, const std::string& to, bool move);
// Two names compared for a log that may already be in place. Sizes first, then the bytes in pieces
// of a fixed size, so that two large files cost no more memory than two small ones.
struct FileComparison {
  bool sourceGone = false;    // nothing stands at the source any more
  bool targetIsFile = false;  // the target is a regular file itself, not a link or anything else
  bool sameInode = false;     // both names lead to one file (hard links, or a link to the other)
  bool sameBytes = false;
};
// The source is followed where a link leads; the target never is. Throws std::runtime_error
// naming the file on a read error.
FileComparison CompareFiles(const std::string& source, const std::string& target);
// True when `inner` resolved is the folder `outer` (links followed, compared by device and inode)
// or lies somewhere below it; false also when either is missing.
bool IsSameOrInsideFolder(const std::string& inner, const std::string& outer);
// True when nothing stands at the path any more (not even a link).
bool IsGone(const std::string& path);
// True for a regular file that is no link (lstat): a file the program may remove or move.
bool IsPlainFile(const std::string& path);
// Renames within one file system, replacing what stands at `to`.
Status RenameFile(const std::string& from, const std::string& to);
// Moves a file to a name in the same file system that must be free: never replaces anything.
// Taken when something stands at `to`.
Status MoveFileExclusively(const std::string& from, const std::string& to);
// Gives a file a second name in the same file system, never replacing anything: Taken when
// something stands at `to`; a system reason when the file system has no hard links.
Status LinkFile(const std::string& from, const std::string& to);
// "2023-05-07 10:12" in UTC, for a modification time.
std::string UtcMinute(int64_t secondsSince1970);
// Writes a whole file without syncing it: for the many pages of a site, which goes into place as
// a whole afterwards. Throws std::runtime_error naming the file.
void WriteFileQuickly(const std::string& path, std::string_view bytes);
// Adds bytes at the end of an existing file, without syncing it. Throws std::runtime_error naming
// the file.
void AppendToFile(const std::string& path, std::string_view bytes);
// Adds bytes at the end of a file, made when missing, and flushes them to disk before it returns:
// for a journal whose every line must outlive a crash. Throws std::runtime_error naming the file.
void AppendToFileSynced(const std::string& path, std::string_view bytes);
// Flushes to disk everything written to the file system that holds the folder: once, after many
// files put in place without a flush of their own.
Status SyncFileSystemOf(const std::string& folder);
// Flushes the folder's own entries to disk (names made, renamed or removed in it), so that a file
// synced and renamed there is found after a power cut.
Status SyncFolder(const std::string& folder);
// Removes a folder and everything in it, links not followed.
Status RemoveTree(const std::string& path);
// Removes a file (or a link itself).
Status RemoveFile(const std::string& path);
// True when the stream is a terminal (a person watching), false for a pipe or a file.
bool IsTerminal(std::FILE* stream);

}  // namespace corvane
