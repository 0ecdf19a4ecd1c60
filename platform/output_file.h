// A file written in full before it takes the place of its target, for a writer that decides itself
// when to raise a failure (the PDF writer raises a text twin's only after the document is saved).
// Failures are Status::Failed with the text `<what> "<file>": <the system's reason>`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace corvane {

class OutputFile {
 public:
  OutputFile() = default;
  // Discards an unfinished file.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // "Cannot replace" for a file the user marked read-only: it is kept, as any editor would keep
  // it, where rename alone would replace it.
  static Status Replaceable(const std::string& target);

  // A temporary file beside `target` (see temp_files.h), removed by an ending signal until it is
  // put in place. Failures and Write's name `target`.
  Status CreateBeside(const std::string& target);
  // An unnamed file in the system's temporary folder, for a target not known yet: nothing is left
  // behind, whatever ends the program. Its name, from `stem`, is what failures and Write's name.
  Status CreateScratch(std::string_view stem);
  bool IsOpen() const { return fd_ >= 0; }
  // What failures of Write name.
  const std::string& Name() const { return name_; }

  Status Write(std::string_view bytes);
  // Reads back `size` bytes written from `offset` on, a piece at a time: a scratch file serves as
  // a spool for text written out of order.
  Status ReadBack(uint64_t offset, uint64_t size,
                  const std::function<void(std::string_view)>& piece) const;
  // Puts the file in place as `file`, replacing an older one atomically: mode 0644, synced, then
  // renamed over it, or copied beside it and renamed when it lies on another file system (or is a
  // scratch file). Failures name `file`. Closed afterwards, the temporary file gone, whatever
  // happens.
  Status PutInPlace(const std::string& file);
  // PutInPlace no longer flushes the file to disk first: for one of many files whose writer
  // flushes them all at once when the last is in place (SyncFileSystemOf).
  void SkipSync() { sync_ = false; }
  void Discard() noexcept;

 private:
  Status Place(const std::string& file);

  int fd_ = -1;
  std::string name_;
  std::string tmpPath_;  // empty for a scratch file
  bool sync_ = true;
};

}  // namespace corvane
