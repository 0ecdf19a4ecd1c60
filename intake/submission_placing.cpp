// The desk's placing: pending uploads put into their band folders by sort-logs' rules, many in one
// sorting, on the desk's own thread.
#include <chrono>
#include <map>
#include <set>
#include <utility>

#include "intake/inbox_sort.h"
#include "intake/submission_desk.h"
#include "platform/fs.h"

namespace corvane {

namespace {

// What a log that cannot be placed needs from its sender, after the reason sort-logs gives.
std::string NoteForUnplaced(const std::string& why) {
  return why +
         ". The log is kept, but the adjudication cannot read it as it is: mend it and upload it "
         "again.";
}

// The file name a sorting step tells of (its inbox entry, escaped for a terminal: the robot's own
// names need no escaping).
std::string EntryName(const std::string& shownPath) {
  const size_t slash = shownPath.rfind(kPathSeparator);
  return slash == std::string::npos ? shownPath : shownPath.substr(slash + 1);
}

SortStepSummary Summary(const SortStep& step) {
  SortStepSummary s;
  switch (step.action) {
    case SortStep::Action::Placed:
      s.action = SortStepSummary::Action::Placed;
      break;
    case SortStep::Action::Present:
      s.action = SortStepSummary::Action::Present;
      break;
    case SortStep::Action::Stays:
      s.action = SortStepSummary::Action::Stays;
      break;
    case SortStep::Action::Gone:
      s.action = SortStepSummary::Action::Gone;
      break;
  }
  s.note = step.note;
  s.unfinished = step.unfinished;
  return s;
}

}  // namespace

std::vector<PlacingChange> SubmissionDesk::ChangesOf(const Submission& s,
                                                     const SortStepSummary& step) {
  using Action = SortStepSummary::Action;
  const std::string folder = FolderOfBand(s.band);
  switch (step.action) {
    case Action::Placed: {
      PlacingChange placed{s.receipt, Placing::Placed, folder + "/" + BandFileName(s.receipt),
                           step.unfinished, std::nullopt};
      // The station's earlier upload, which sort-logs moved to superseded/ (unless it could not).
      const std::optional<Submission> old = journal_.PlacedOf(s.callsign, s.band, s.receipt);
      if (!old || !IsGone(JoinPath(settings_.base, old->bandFile))) return {placed};
      placed.replaced = old->receipt;
      const std::string oldName = old->bandFile.substr(old->bandFile.rfind('/') + 1);
      return {placed,
              {old->receipt, Placing::Superseded,
               folder + "/" + kSupersededFolderName + "/" + oldName, old->note, std::nullopt}};
    }
    case Action::Present:
      return {{s.receipt, Placing::Same, "",
               "the same log is in the band folder already: it counts as it is", std::nullopt}};
    case Action::Stays:
      return {{s.receipt, Placing::Unplaced, "", NoteForUnplaced(step.note), std::nullopt}};
    case Action::Gone:
      break;
  }
  return {
      {s.receipt, Placing::Unplaced, "", NoteForUnplaced("it could not be placed"), std::nullopt}};
}

bool SubmissionDesk::PlaceSome(const std::vector<Submission>& pending) {
  // One upload per station and band in a sorting, the earliest: of two logs of one station in
  // one inbox, sort-logs keeps the later by file time, and the receipt order is what counts here.
  std::set<std::pair<std::string, std::string>> stations;
  std::map<std::string, Submission> batch;  // by the name it has in the inbox
  bool deferred = false;
  for (const Submission& s : pending) {
    if (!s.callsign.empty() && !s.band.empty() && !stations.insert({s.callsign, s.band}).second) {
      deferred = true;
      continue;
    }
    batch.emplace(BandFileName(s.receipt), s);
  }
  if (batch.empty()) return false;
  const std::string inbox = JoinPath(staging_, "sorting-" + std::to_string(++sortings_));
  (void)RemoveTree(inbox);  // a leftover of a sorting cut short; the store has the files
  if (const Status made = MakeFolders(inbox); !made) return false;  // all stay pending
  for (const auto& [name, s] : batch) {
    // A second name of the stored file: the band gets the very bytes the receipt was made from.
    if (LinkFile(StorePath(s), JoinPath(inbox, name))) continue;
    try {
      (void)PlaceFile(StorePath(s), JoinPath(inbox, name), false);
    } catch (const std::exception&) {
      // Stays pending, tried again with the next sorting.
    }
  }
  SortRequest request;
  request.inbox = inbox;
  request.base = settings_.base;
  request.move = true;
  request.replace = true;
  request.wait = false;
  std::vector<std::pair<Submission, SortStepSummary>> steps;
  const SortResult result = SortInbox(request, [&](const SortStep& step) {
    if (const auto it = batch.find(EntryName(step.from)); it != batch.end())
      steps.emplace_back(it->second, Summary(step));
  });
  (void)RemoveTree(inbox);
  if (result.stop == SortResult::Stop::Busy) return false;  // placed once the lock is free
  std::vector<PlacingChange> changes;
  if (result.stop != SortResult::Stop::None) {
    for (const auto& [name, s] : batch)
      changes.push_back(
          {s.receipt, Placing::Unplaced, "",
           NoteForUnplaced(result.message.empty() ? "it could not be placed" : result.message),
           std::nullopt});
  }
  for (const auto& [s, step] : steps)
    for (PlacingChange& c : ChangesOf(s, step)) changes.push_back(std::move(c));
  journal_.Apply(changes);
  return deferred;
}

void SubmissionDesk::PlacePending() {
  std::lock_guard lock(placing_);
  for (int round = 0; round < 100; ++round)
    if (!PlaceSome(journal_.Pending())) return;
}

void SubmissionDesk::AwaitPlacing() {
  std::unique_lock lock(queue_);
  // A sorting that starts after this upload was journalled reads it.
  const uint64_t needed = started_ + 1;
  requested_ = true;
  wake_.notify_one();
  placed_.wait_for(lock, std::chrono::seconds(10),
                   [&] { return finished_ >= needed || stopping_; });
}

void SubmissionDesk::PlacingLoop() {
  std::unique_lock lock(queue_);
  while (!stopping_) {
    // Woken by an upload, or every two seconds for uploads that found the program folder held.
    wake_.wait_for(lock, std::chrono::seconds(2), [&] { return requested_ || stopping_; });
    if (stopping_) break;
    requested_ = false;
    const uint64_t sorting = ++started_;
    lock.unlock();
    try {
      PlacePending();
    } catch (const std::exception&) {
      // The journal could not be written (a full disk): the uploads stay pending, tried again.
    }
    lock.lock();
    finished_ = sorting;
    placed_.notify_all();
  }
}

}  // namespace corvane
