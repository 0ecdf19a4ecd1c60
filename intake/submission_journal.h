// The robot's journal of submissions in SQLite (WAL, synchronous FULL): a row is on disk when Add
// returns. One connection, used by one thread at a time (the journal's own lock); the journal
// lives as long as the robot.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "intake/log_check.h"
#include "intake/submission.h"

struct sqlite3;

namespace corvane {

// Where a log stands now: its placing, file and note, and the upload it took the place of.
struct PlacingChange {
  ReceiptNumber receipt;
  Placing placing = Placing::Pending;
  std::string bandFile, note;
  std::optional<ReceiptNumber> replaced;  // set when given
};

class SubmissionJournal {
 public:
  // Opens the journal at `path`, made when missing. Throws std::runtime_error.
  explicit SubmissionJournal(const std::string& path);
  ~SubmissionJournal();
  SubmissionJournal(const SubmissionJournal&) = delete;
  SubmissionJournal& operator=(const SubmissionJournal&) = delete;

  // Writes the submission (its receipt ignored) and its findings in one transaction; gives its
  // receipt number. Throws std::runtime_error (a full disk), the journal unchanged.
  ReceiptNumber Add(const Submission& s, const std::vector<Finding>& findings);
  // Records where logs stand now, all in one transaction. Throws std::runtime_error.
  void Apply(const std::vector<PlacingChange>& changes);
  void SetPlacing(ReceiptNumber r, Placing placing, const std::string& bandFile,
                  const std::string& note) {
    Apply({{r, placing, bandFile, note, std::nullopt}});
  }

  std::optional<Submission> Get(ReceiptNumber r);
  std::vector<Submission> All();      // by receipt number
  std::vector<Submission> Pending();  // by receipt number
  std::vector<Finding> FindingsOf(ReceiptNumber r);
  // The placed upload of the station in the band, other than `except`.
  std::optional<Submission> PlacedOf(const std::string& callsign, const std::string& band,
                                     ReceiptNumber except);

 private:
  void Exec(const char* sql);

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace corvane
