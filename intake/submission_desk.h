// The robot's desk: an upload stored durably in the robot's own folder and journalled, checked by
// the rules of check-log, and placed into its band folder by the rules of sort-logs (the last
// upload of a station and band counts; the earlier one goes to superseded/). The desk lives as long
// as the robot; its calls may come from many threads at once.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "intake/log_check.h"
#include "intake/submission.h"
#include "intake/submission_journal.h"

namespace corvane {

enum class LatePolicy { Refuse, Accept };

struct DeskSettings {
  std::string base;        // the program folder whose band folders the desk fills
  std::string data;        // the desk's own folder: journal.sqlite and store/
  std::string contestDay;  // YYMMDD of the first contest day, for the check's date rules
  UtcSeconds deadline;
  LatePolicy late = LatePolicy::Refuse;
};

struct Reception {
  enum class Outcome {
    Receipt,        // stored and journalled (and placed, or waiting to be)
    AfterDeadline,  // refused, nothing stored
    NotALog,        // refused, nothing stored
    Failed,         // nothing stored (a full disk): `why`
  };
  Outcome outcome = Outcome::Failed;
  Submission submission;
  std::vector<Finding> findings;
  std::optional<Submission> replaced;  // the upload it took the place of
  std::string why;
};

class SubmissionDesk {
 public:
  // Makes the desk's folders and opens its journal. Throws std::runtime_error.
  SubmissionDesk(DeskSettings settings, RecordJudge judge);

  // The start-up check: the store, the journal and the band folders made to agree, every mend or
  // difference told in a line. Run before the first upload is taken.
  std::vector<std::string> Mend();

  // Stores, checks, journals and places one upload; the receipt is shown only after this returns.
  Reception Receive(std::string_view bytes, UtcSeconds now);

  // Places the uploads still waiting for the program folder (another program held it).
  void PlacePending();

  SubmissionJournal& Journal() { return journal_; }
  // The stored file of a submission.
  std::string StorePath(const Submission& s) const;
  const DeskSettings& Settings() const { return settings_; }

 private:
  void Place(ReceiptNumber receipt, bool wait);
  std::vector<std::string> MendBandFolders();

  DeskSettings settings_;
  RecordJudge judge_;
  std::string store_, staging_;
  SubmissionJournal journal_;
  std::mutex placing_;  // one placement at a time in this process
};

// The name a placed log has in its band folder: made from its receipt, never from the upload.
std::string BandFileName(ReceiptNumber r);
std::optional<ReceiptNumber> ReceiptOfBandFileName(std::string_view name);

}  // namespace corvane
