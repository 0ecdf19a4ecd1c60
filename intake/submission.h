// A log as it was submitted to the robot: its receipt, what the check read from it, and where it
// stands in the band folders.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// The number a receipt carries; the journal gives them in the order the uploads were stored.
struct ReceiptNumber {
  int64_t value = 0;
  auto operator<=>(const ReceiptNumber&) const = default;
};

// Where a stored log stands.
enum class Placing {
  Pending,     // stored; placed as soon as the program folder's lock is had
  Placed,      // in its band folder: the log the adjudication reads for its station and band
  Superseded,  // a later upload of its station and band took its place (in superseded/)
  Unplaced,    // stored only: it cannot be adjudicated as it is (the note says why)
  Same,        // stored only: the same bytes are in the band folder already
  Late,        // arrived after the deadline: stored for the committee, never placed
};

const char* PlacingName(Placing p);
std::optional<Placing> PlacingOfName(const std::string& name);

// Seconds since 1970, UTC.
struct UtcSeconds {
  int64_t value = 0;
  auto operator<=>(const UtcSeconds&) const = default;
};
// "2016-05-15 23:59:00 UTC".
std::string UtcText(UtcSeconds t);

struct Submission {
  ReceiptNumber receipt;
  UtcSeconds received;
  std::string sha256;  // of the file's bytes, hex
  uint64_t size = 0;
  std::string storeName;  // the file's name in the robot's store, made by the robot
  // What the check read, UTF-8 ("" when the log has none).
  std::string callsign, locator, section, category, band;
  int qsoLines = 0;
  long long problems = 0, warnings = 0;
  Placing placing = Placing::Pending;
  std::string bandFile;  // Placed or Superseded: under the program folder, "Logs144/robot-....edi"
  std::string note;      // Unplaced, Same: why, for the entrant
  std::optional<ReceiptNumber> replaced;  // the upload of its station and band it took the place of
};

}  // namespace corvane
