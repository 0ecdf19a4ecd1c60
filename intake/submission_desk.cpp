/*
 * Turns the bytes of an upload into a stored file, a journal row and a receipt, and at start-up
 * brings store, journal and band folders back into step. Receive writes the file first, checks it
 * from disk, journals it and then calls AwaitPlacing, while PlacingLoop runs on a thread of its
 * own. Band files carry their receipt number in their name, so Mend can match them to journal rows
 * after a stop at an awkward moment. Mend has to run before uploads are let in, since a file not
 * yet journalled looks abandoned to it.
 */
#include "intake/submission_desk.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <utility>

#include "intake/inbox_sort.h"
#include "platform/charset.h"
#include "platform/digest.h"
#include "platform/fs.h"
#include "platform/temp_files.h"
#include "rules/text.h"
#include "state/state.h"

namespace corvane {

namespace {

// BandFileName writes these and ReceiptOfBandFileName looks for them. With either changed, files
// already in the band folders go unrecognised, and Mend journals their logs as Unplaced.
constexpr std::string_view kBandFilePrefix = "robot-";
constexpr std::string_view kBandFileSuffix = ".edi";
constexpr const char* kSuperseded = kSupersededFolderName;

std::string LabelOfItem(int item) {
  return item == kNoItem ? std::string() : BandTable()[static_cast<size_t>(item)].label;
}

// Makes the desk's folders; gives where its journal is.
std::string MadeJournalPath(const std::string& data) {
  // The data folder comes first because the other two lie in it. This runs while journal_ is being
  // initialised, so the folder exists before the journal is opened there.
  for (const std::string& folder : {data, JoinPath(data, "store"), JoinPath(data, "staging")})
    if (const Status made = MakeFolders(folder); !made)
      throw std::runtime_error("cannot make the folder " + folder + ": " + made.Why());
  return JoinPath(data, "journal.sqlite");
}

}  // namespace

// The folder's name without trailing separators, so that callers can append "/" and a file name;
// empty for a label not in the table.
std::string FolderOfBand(const std::string& label) {
  for (const BandInfo& info : BandTable()) {
    if (label != info.label) continue;
    std::string folder = info.folder;
    while (!folder.empty() && folder.back() == kPathSeparator) folder.pop_back();
    return folder;
  }
  return {};
}

std::string BandFileName(ReceiptNumber r) {
  char digits[32];
  // Six digits are a minimum, not a limit: 42 gives "robot-000042.edi", 1234567 keeps all seven.
  std::snprintf(digits, sizeof digits, "%06lld", static_cast<long long>(r.value));
  return std::string(kBandFilePrefix) + digits + std::string(kBandFileSuffix);
}

std::optional<ReceiptNumber> ReceiptOfBandFileName(std::string_view name) {
  if (!name.starts_with(kBandFilePrefix) || !name.ends_with(kBandFileSuffix)) return std::nullopt;
  // The prefix ends in "-" and the suffix starts with ".", so the two cannot overlap and the
  // length cannot wrap below zero; "robot-.edi" leaves no digits.
  const std::string_view digits = name.substr(
      kBandFilePrefix.size(), name.size() - kBandFilePrefix.size() - kBandFileSuffix.size());
  // Fifteen digits stay below 10^15, so the sum below cannot overflow an int64_t.
  if (digits.empty() || digits.size() > 15) return std::nullopt;
  int64_t value = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  return ReceiptNumber{value};
}

// Members are initialised in the order the class declares them, not in this list's order:
// settings_ must precede what is built from it, and placer_ must follow all that PlacingLoop uses,
// as its thread may run at once.
SubmissionDesk::SubmissionDesk(DeskSettings settings, RecordJudge judge)
    : settings_(std::move(settings)),
      judge_(std::move(judge)),
      store_(JoinPath(settings_.data, "store")),
      staging_(JoinPath(settings_.data, "staging")),
      journal_(MadeJournalPath(settings_.data)),
      placer_([this] { PlacingLoop(); }) {}

SubmissionDesk::~SubmissionDesk() {
  {
    // Set under the mutex, so that a thread checking the flag under it cannot miss the change and
    // then sleep through the notification.
    std::lock_guard lock(queue_);
    stopping_ = true;
  }
  wake_.notify_all();
  placed_.notify_all();
  // PlacingLoop uses this object, so it must have returned before the members are destroyed.
  placer_.join();
}

std::string SubmissionDesk::StorePath(const Submission& s) const {
  return JoinPath(store_, s.storeName);
}

Reception SubmissionDesk::Receive(std::string_view bytes, UtcSeconds now) {
  Reception r;
  // An upload in the very second of the deadline is still in time.
  const bool late = now > settings_.deadline;
  if (late && settings_.late == LatePolicy::Refuse) {
    r.outcome = Reception::Outcome::AfterDeadline;
    return r;
  }
  Submission s;
  s.received = now;
  s.sha256 = Sha256Hex(bytes);
  s.size = bytes.size();
  // Nothing of the upload goes into the name, and the same bytes sent twice get a file each.
  s.storeName = "upload-" + RandomHex(16) + ".edi";
  const std::string path = StorePath(s);
  const auto forget = [&] {
    // Best effort: a file left here has no journal row, and the start-up check removes it.
    (void)RemoveFile(path);
    (void)SyncFolder(store_);
  };
  try {
    // File and folder are synced before the journal names the file: a stop in between leaves a
    // file without a row, which Mend removes, not a receipt without its file.
    WriteFileAtomically(path, bytes);
    if (const Status synced = SyncFolder(store_); !synced) throw std::runtime_error(synced.Why());
  } catch (const std::exception& e) {
    forget();
    r.why = e.what();
    return r;
  }
  const LogCheck c = CheckLogFile(path, judge_, settings_.contestDay,
                                  [&](const Finding& f) { r.findings.push_back(f); });
  // One sign of a log is enough for a receipt: a file with QSO lines but no callsign is kept, with
  // its findings. A file that could not be read back ends here too.
  if (!c.error.empty() || (c.callsign.empty() && c.qsoLines == 0 && !c.pband)) {
    forget();
    r.outcome = Reception::Outcome::NotALog;
    r.findings.clear();
    return r;
  }
  // The check keeps header values as the log's own bytes; the journal wants UTF-8.
  const auto text = [&](const std::string& bytes) {
    return LogTextToUtf8(bytes, c.charset, c.callsign);
  };
  s.callsign = text(c.callsign);
  s.locator = text(c.locator);
  s.section = text(c.section);
  s.category = CategoryName(c.category);
  s.band = LabelOfItem(c.bandItem);
  s.qsoLines = c.qsoLines;
  s.problems = c.problems;
  s.warnings = c.warnings;
  s.placing = late ? Placing::Late : Placing::Pending;
  try {
    // Once this succeeds the row refers to the file, so forget must not be called any more.
    s.receipt = journal_.Add(s, r.findings);
  } catch (const std::exception& e) {
    forget();
    r.findings.clear();
    r.why = e.what();
    return r;
  }
  if (!late) AwaitPlacing();
  r.outcome = Reception::Outcome::Receipt;
  // Read again because placing may have changed the row since it was added; if it cannot be found,
  // the copy made here stands in, still Pending.
  r.submission = journal_.Get(s.receipt).value_or(s);
  if (r.submission.replaced) r.replaced = journal_.Get(*r.submission.replaced);
  return r;
}

std::vector<std::string> SubmissionDesk::Mend() {
  std::vector<std::string> told;
  for (const std::string& name : RemoveLeftoverTempFiles(store_))
    told.push_back("removed " + EscapeControls(name) + ", a file half stored when the robot ended");
  const std::vector<Submission> rows = journal_.All();
  std::map<std::string, ReceiptNumber> journalled;
  // Maps store names to receipts, so a file in the store without an entry is one whose upload got
  // no receipt.
  for (const Submission& s : rows) journalled.emplace(s.storeName, s.receipt);
  for (const FolderEntry& e : ListFolder(store_).entries) {
    if (journalled.count(e.name)) continue;
    // Stored but never journalled: its upload was never acknowledged.
    if (const Status gone = RemoveFile(JoinPath(store_, e.name)); gone)
      told.push_back("removed store/" + EscapeControls(e.name) + ", stored but never acknowledged");
  }
  (void)SyncFolder(store_);
  // The reverse case is reported and the row left as it is, since a receipt was given for it.
  for (const Submission& s : rows)
    if (IsGone(StorePath(s)))
      told.push_back("receipt " + std::to_string(s.receipt.value) + ": its file store/" +
                     s.storeName + " is missing");
  (void)RemoveTree(staging_);
  (void)MakeFolders(staging_);
  // Goes before PlacePending: a log that reached its band folder just before a stop is still
  // journalled Pending, and must become Placed first or it would be up for placing again.
  for (std::string& line : MendBandFolders()) told.push_back(std::move(line));
  PlacePending();
  return told;
}

std::vector<std::string> SubmissionDesk::MendBandFolders() {
  std::vector<std::string> told;
  // Held until the function returns, so the scan and the moves see the same folders; without the
  // lock nothing is touched.
  FolderLock lock;
  if (const Status locked = LockProgramFolder(lock, settings_.base, FolderLock::Wait::Yes);
      !locked) {
    told.push_back("cannot lock the program folder: " + locked.Why());
    return told;
  }
  std::map<int64_t, std::string> inBand, inSuperseded;
  for (const BandInfo& info : BandTable()) {
    const std::string folder = FolderOfBand(info.label);
    // Paths are kept relative to the program folder, with "/", in the form bandFile has. A folder
    // that cannot be listed is reported and the scan goes on.
    const auto scan = [&](const std::string& sub, std::map<int64_t, std::string>& found) {
      try {
        for (const FolderEntry& e : ListFolder(JoinPath(settings_.base, sub)).entries)
          if (e.kind == EntryKind::File)
            if (const auto r = ReceiptOfBandFileName(e.name)) found[r->value] = sub + "/" + e.name;
      } catch (const std::exception& e) {
        told.push_back(EscapeControls(e.what()));
      }
    };
    scan(folder, inBand);
    scan(folder + "/" + kSuperseded, inSuperseded);
  }
  std::map<std::pair<std::string, std::string>, std::vector<Submission>> placed;
  for (Submission s : journal_.All()) {
    if (s.placing != Placing::Placed && s.placing != Placing::Pending) continue;
    const std::string receipt = "receipt " + std::to_string(s.receipt.value);
    // The folders outrank the journal: a file found in a band folder makes its row Placed and
    // corrects a differing path. A Pending log found nowhere is left for PlacePending.
    if (const auto b = inBand.find(s.receipt.value); b != inBand.end()) {
      if (s.placing != Placing::Placed) told.push_back(receipt + ": found placed, journalled so");
      if (s.placing != Placing::Placed || s.bandFile != b->second)
        journal_.SetPlacing(s.receipt, Placing::Placed, b->second, "");
      // The loop below takes the folder from this copy, so it needs the path just found.
      s.bandFile = b->second;
      placed[{s.callsign, s.band}].push_back(s);
    } else if (const auto o = inSuperseded.find(s.receipt.value); o != inSuperseded.end()) {
      told.push_back(receipt + ": found in superseded/, journalled so");
      journal_.SetPlacing(s.receipt, Placing::Superseded, o->second, s.note);
    } else if (s.placing == Placing::Placed) {
      told.push_back(receipt + ": no longer in its band folder (removed by hand?)");
      journal_.SetPlacing(s.receipt, Placing::Unplaced, "",
                          "removed from its band folder after it was placed");
    }
  }
  // Two logs of one station in a band: a replacement cut short. The later upload counts.
  for (auto& [station, logs] : placed) {
    // Relies on the journal giving its rows in receipt order, so that the last is the latest. With
    // 12, 15 and 19 in one folder, 12 and 15 move out and 19 stays, journalled as replacing 12 and
    // then 15.
    for (size_t i = 0; i + 1 < logs.size(); ++i) {
      const Submission& old = logs[i];
      const std::string folder = old.bandFile.substr(0, old.bandFile.find('/'));
      const std::string to = folder + "/" + kSuperseded + "/" + BandFileName(old.receipt);
      const Status made = MakeFolders(JoinPath(settings_.base, folder + "/" + kSuperseded));
      // A failure to make the folder is passed on as the move's own, so one message covers both.
      const Status moved = made ? MoveFileExclusively(JoinPath(settings_.base, old.bandFile),
                                                      JoinPath(settings_.base, to))
                                : made;
      // Both rows stay Placed and both files stay put, so the next Mend finds the pair and tries
      // again.
      if (!moved) {
        told.push_back("receipt " + std::to_string(old.receipt.value) +
                       ": cannot move it to superseded/: " + moved.Why());
        continue;
      }
      // Journalled after the move: if the robot stops between the two, the next Mend finds the
      // file in superseded/ and corrects its row.
      journal_.Apply({{old.receipt, Placing::Superseded, to, old.note, std::nullopt},
                      {logs.back().receipt, Placing::Placed, logs.back().bandFile, logs.back().note,
                       old.receipt}});
      told.push_back("receipt " + std::to_string(old.receipt.value) + ": moved to " + to +
                     ", as receipt " + std::to_string(logs.back().receipt.value) +
                     " of its station and band came later");
    }
  }
  return told;
}

}  // namespace corvane
