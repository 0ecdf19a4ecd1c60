// Sorting an inbox of logs, as they arrived by mail, into the band folders their "PBAND=" lines
// name.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/status.h"
#include "platform/temp_files.h"

namespace corvane {

struct SortRequest {
  std::string inbox;
  std::string base = ".";  // the program folder holding the band folders
  bool move = false;       // move the logs rather than copy them
  bool dryRun = false;     // plan only, change nothing
  bool wait = true;  // for another sorting of the same inbox, or of the program folder, to finish
  // A log of a callsign that has another log in the band folder takes its place: the band's log
  // arrived earlier (sorted before), and of two logs of one station in this inbox the later
  // modification time wins (a tie leaves the second in the inbox). The other goes to the band
  // folder's superseded/ subfolder (never deleted).
  bool replace = false;
};

// What became of one inbox entry. Paths are for a terminal: escaped, and band folders under the
// current folder named without "./".
struct SortStep {
  enum class Action { Placed, Present, Stays, Gone };
  Action action = Action::Stays;
  std::string from;  // the inbox entry
  std::string to;    // Placed: where it went; Present: the band entry holding the same bytes
  // Placed: why a moved log could not leave the inbox ("" when it did); Present: what became of
  // the inbox copy (" (removed from the inbox)", ...); Stays: why it stays; Gone: what happened.
  std::string note;
  bool log = false;  // Stays: it may be a log, which the committee has to place by hand
  // Placed with --replace: the log it replaces and where that went ("Logs144/A.EDI, now
  // Logs144/superseded/A.EDI").
  std::string replaced;
  // Placed with --replace, but the log it was to replace could not leave the band: that log and
  // why; both are in the band folder.
  std::string unfinished;
};

struct SortCounts {
  size_t placed = 0, present = 0, stayed = 0, logsStayed = 0;
  size_t gone = 0;        // left the inbox meanwhile, by another program's hand
  size_t replaced = 0;    // of those placed, the ones that took the place of an older log
  size_t unfinished = 0;  // of those placed, the ones beside a log they were to replace
};

struct SortResult {
  enum class Stop {
    None,     // the inbox was gone through
    Refused,  // nothing done: the request itself is wrong (the inbox is a band folder, ...)
    Busy,     // nothing done: another program holds the inbox or the program folder, and the
              // request would not wait
    Failed,   // nothing done: a folder could not be listed or locked
  };
  Stop stop = Stop::None;
  std::string message;  // why it stopped, escaped for a terminal
  SortCounts counts;
};

// One program at a time places or replaces logs in the band folders of a program folder: an
// advisory lock on the program folder itself, taken by sort-logs and by any other program that
// puts logs there, so that the band folders it has read stay as read until it is done.
Status LockProgramFolder(FolderLock& lock, const std::string& base, FolderLock::Wait wait);

// Goes through the inbox in the order the load would read its files, telling each step as it is
// done. One sorting at a time per inbox (an advisory lock on the inbox folder), and the program
// folder's lock held throughout. A source leaves the inbox, or is skipped as already in place,
// only when a different directory entry of a band folder, a file itself and no link, holds the
// same bytes. A replaced log leaves the band only once its successor is there.
SortResult SortInbox(const SortRequest& request,
                     const std::function<void(const SortStep&)>& onStep);

}  // namespace corvane
