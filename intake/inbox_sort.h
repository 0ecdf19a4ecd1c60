// Sorting an inbox of logs, as they arrived by mail, into the band folders their "PBAND=" lines
// name.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace corvane {

struct SortRequest {
  std::string inbox;
  std::string base = ".";  // the program folder holding the band folders
  bool move = false;       // move the logs rather than copy them
  bool dryRun = false;     // plan only, change nothing
};

// What became of one inbox entry. Paths are for a terminal: escaped, and band folders under the
// current folder named without "./".
struct SortStep {
  enum class Action { Placed, Present, Stays };
  Action action = Action::Stays;
  std::string from;  // the inbox entry
  std::string to;    // Placed: where it went; Present: the band entry holding the same bytes
  // Placed: why a moved log could not leave the inbox ("" when it did); Present: what became of
  // the inbox copy (" (removed from the inbox)", ...); Stays: why it stays.
  std::string note;
  bool log = false;  // Stays: it may be a log, which the committee has to place by hand
};

struct SortCounts {
  size_t placed = 0, present = 0, stayed = 0, logsStayed = 0;
};

// Goes through the inbox in the order the load would read its files, telling each step as it is
// done. Throws std::runtime_error (the message escaped) when the base or the inbox cannot be
// listed.
SortCounts SortInbox(const SortRequest& request,
                     const std::function<void(const SortStep&)>& onStep);

}  // namespace corvane
