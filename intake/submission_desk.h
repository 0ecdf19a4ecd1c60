// The robot's desk: an upload stored durably in the robot's own folder and journalled, checked by
// the rules of check-log, and placed into its band folder by the rules of sort-logs (the last
// upload of a station and band counts; the earlier one goes to superseded/). The desk lives as long
// as the robot; its calls may come from many threads at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "intake/log_check.h"
#include "intake/submission.h"
#include "intake/submission_journal.h"

namespace corvane {

enum class LatePolicy { Refuse, Accept };

// What one sorting did with one upload, as the desk journals it.
struct SortStepSummary {
  enum class Action { Placed, Present, Stays, Gone } action = Action::Stays;
  std::string note;        // Stays: why
  std::string unfinished;  // Placed: the log it was to replace stayed beside it, and why
};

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
  // Makes the desk's folders, opens its journal and starts its placing thread. Throws
  // std::runtime_error.
  SubmissionDesk(DeskSettings settings, RecordJudge judge);
  ~SubmissionDesk();  // stops the placing thread
  SubmissionDesk(const SubmissionDesk&) = delete;
  SubmissionDesk& operator=(const SubmissionDesk&) = delete;

  // The start-up check: the store, the journal and the band folders made to agree, every mend or
  // difference told in a line. Run before the first upload is taken.
  std::vector<std::string> Mend();

  // Stores, checks and journals one upload, and waits a little for its placing; the receipt is
  // shown only after this returns.
  Reception Receive(std::string_view bytes, UtcSeconds now);

  // Places every pending upload, in sortings of many logs at once (a sorting reads the band
  // folders whole: one per upload would cost as much again for each). Uploads still pending
  // after it found the program folder held by another program; the placing thread tries again
  // every few seconds.
  void PlacePending();

  SubmissionJournal& Journal() { return journal_; }
  // The stored file of a submission.
  std::string StorePath(const Submission& s) const;
  const DeskSettings& Settings() const { return settings_; }

 private:
  // One sorting of pending uploads, one per station and band (a later one of the same waits for
  // the next sorting, so that the last upload counts). True when some were left for the next.
  bool PlaceSome(const std::vector<Submission>& pending);
  std::vector<PlacingChange> ChangesOf(const Submission& s, const SortStepSummary& step);
  void AwaitPlacing();
  void PlacingLoop();
  std::vector<std::string> MendBandFolders();

  DeskSettings settings_;
  RecordJudge judge_;
  std::string store_, staging_;
  SubmissionJournal journal_;
  std::mutex placing_;     // one sorting at a time in this process
  uint64_t sortings_ = 0;  // under placing_: each sorting's inbox has a name of its own
  // The placing thread, woken by uploads; placings are numbered as they start and end.
  std::mutex queue_;
  std::condition_variable wake_, placed_;
  uint64_t started_ = 0, finished_ = 0;
  bool requested_ = false, stopping_ = false;
  std::thread placer_;
};

// The band folder of a band ("Logs144" for "144"), "" for none; and its folder of replaced logs.
std::string FolderOfBand(const std::string& label);
inline constexpr const char* kSupersededFolderName = "superseded";

// The name a placed log has in its band folder: made from its receipt, never from the upload.
std::string BandFileName(ReceiptNumber r);
std::optional<ReceiptNumber> ReceiptOfBandFileName(std::string_view name);

}  // namespace corvane
