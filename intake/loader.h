#pragma once

#include "platform/fs.h"
#include "state/state.h"

namespace corvane {

// What the load makes of a folder entry before it reads it: Read for a file, else why not.
FileRecord RecordOfEntry(const FolderEntry& entry);

struct LoadOptions {
  // Keep each QSO record's line number in its file (QsoLineNumbers), for the accounts that quote
  // the lines.
  bool lineNumbers = false;
};

// The load stage: lists the band folder and reads every log into the working lists.
void LoadLogs(ProgramState& st, const LoadOptions& options = {});

}  // namespace corvane
