// The robot's desk: what a start after a kill finds, cut at each step of a placement, is made to
// agree (journal, store and band folders), and an upload is refused or kept as the deadline says.
#include "intake/submission_desk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "intake/inbox_sort.h"
#include "platform/temp_files.h"
#include "tests/support/edi.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using corvane::BandFileName;
using corvane::DeskSettings;
using corvane::FolderLock;
using corvane::LatePolicy;
using corvane::Placing;
using corvane::QsoRecord;
using corvane::ReceiptNumber;
using corvane::Reception;
using corvane::RecordVerdict;
using corvane::Submission;
using corvane::SubmissionDesk;
using corvane::UtcSeconds;
using corvane::testing::EdiLog;
using corvane::testing::QsoLine;
using corvane::testing::ReadBytes;
using corvane::testing::TempFolder;
using corvane::testing::WriteBytes;

// Receive is handed its arrival time, so these three instants, one on each side of kDeadline,
// decide a case without the clock.
constexpr UtcSeconds kBefore{1'000'000}, kDeadline{2'000'000}, kAfter{3'000'000};

std::string StationLog(const std::string& call, int variant = 0) {
  // The variant changes only the sent number of the one contact (variant 2 gives "3"), so two logs
  // of one call differ in their bytes but come from the same station.
  return EdiLog(
      {.call = call, .locator = "KN05PS", .section = "SOSB", .band = "144 MHz"},
      {QsoLine({.call = "YO9ZZZ", .sentNr = std::to_string(variant + 1), .locator = "KN34AK"})});
}

class DeskTest : public ::testing::Test {
 protected:
  DeskSettings Settings(LatePolicy late = LatePolicy::Refuse) const {
    return {dir_.File("base"), dir_.File("data"), "", kDeadline, late};
  }
  SubmissionDesk Desk(LatePolicy late = LatePolicy::Refuse) const {
    // The record check answers with a default verdict whatever the contact holds, so no outcome
    // here hangs on what the log's lines say.
    return SubmissionDesk(Settings(late), [](const QsoRecord&) { return RecordVerdict{}; });
  }
  std::string Band(const std::string& name = "") const {
    return dir_.File("base/Logs144") + (name.empty() ? "" : "/" + name);
  }
  // The band folder's files (not its subfolders).
  std::vector<std::string> BandFiles() const {
    std::vector<std::string> names;
    // directory_iterator throws on a missing folder, and the band folder may not exist before a
    // first placement, so a missing folder counts as empty.
    if (fs::exists(Band()))
      for (const auto& e : fs::directory_iterator(Band()))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    // The order of a directory listing is unspecified; sorting lets the tests compare the names
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
  // An upload whose placement is cut after sort-logs' rules put it into the band folder, before
  // the journal was told: the robot held the lock and was killed.
  Submission PlacedButNotJournalled(SubmissionDesk& desk, const std::string& log) {
    FolderLock other;
    fs::create_directories(dir_.File("base"));
    // While this lock is held Receive can store the upload but not place it, which the Pending
    // check below confirms. The base folder is made first so that there is a folder to lock.
    EXPECT_TRUE(corvane::LockProgramFolder(other, dir_.File("base"), FolderLock::Wait::No).Ok());
    const Reception r = desk.Receive(log, kBefore);
    EXPECT_EQ(r.submission.placing, Placing::Pending);
    fs::create_directories(Band());
    // The link puts the stored file under its band name and leaves the journal row as it was, so
    // folder and journal now disagree.
    fs::create_hard_link(desk.StorePath(r.submission), Band(BandFileName(r.submission.receipt)));
    return r.submission;
  }

  TempFolder dir_;
};

TEST_F(DeskTest, APlacementCutBeforeItsJournalRowIsJournalledNotPlacedTwice) {
  ReceiptNumber receipt;
  {
    // The inner scope ends this desk before a second one opens the same folders, as a restart
    // would.
    SubmissionDesk desk = Desk();
    receipt = PlacedButNotJournalled(desk, StationLog("YO9AAA")).receipt;
  }
  SubmissionDesk desk = Desk();
  const std::vector<std::string> told = desk.Mend();
  EXPECT_EQ(desk.Journal().Get(receipt)->placing, Placing::Placed);
  EXPECT_EQ(BandFiles(), std::vector<std::string>{BandFileName(receipt)});
  EXPECT_FALSE(told.empty());
}

TEST_F(DeskTest, AReplacementCutHalfWayLeavesTheLaterUploadInPlace) {
  ReceiptNumber first, second;
  {
    SubmissionDesk desk = Desk();
    first = desk.Receive(StationLog("YO9BBB", 1), kBefore).submission.receipt;
    ASSERT_EQ(desk.Journal().Get(first)->placing, Placing::Placed);
    second = PlacedButNotJournalled(desk, StationLog("YO9BBB", 2)).receipt;
  }
  // Both uploads lie in the band folder now: the first by a finished placement, the second only by
  // the helper's link.
  ASSERT_EQ(BandFiles().size(), 2u);
  SubmissionDesk desk = Desk();
  (void)desk.Mend();
  EXPECT_EQ(BandFiles(), std::vector<std::string>{BandFileName(second)});
  EXPECT_EQ(desk.Journal().Get(second)->placing, Placing::Placed);
  EXPECT_EQ(desk.Journal().Get(second)->replaced, first);
  const Submission old = *desk.Journal().Get(first);
  EXPECT_EQ(old.placing, Placing::Superseded);
  // The superseded log is kept, not deleted. Its bandFile is relative to the base folder and no
  // longer names a file directly in the band folder, since the listing above holds only the
  // second.
  EXPECT_EQ(ReadBytes(dir_.File("base/" + old.bandFile)), StationLog("YO9BBB", 1));
}

TEST_F(DeskTest, WhatWasNeverAcknowledgedIsRemovedAndAHandRemovedLogIsTold) {
  ReceiptNumber receipt;
  {
    SubmissionDesk desk = Desk();
    receipt = desk.Receive(StationLog("YO9CCC"), kBefore).submission.receipt;
  }
  WriteBytes(dir_.File("data/store/upload-0123.edi"), StationLog("YO9DDD"));  // stored, no row
  WriteBytes(dir_.File("data/store/") + std::string(corvane::kTempPrefix) + "x", "half");
  fs::create_directories(dir_.File("data/staging/7"));
  WriteBytes(dir_.File("data/staging/7/robot-000007.edi"), StationLog("YO9EEE"));
  // This row still says the log is placed, so here the journal is ahead of the folder, the reverse
  // of a cut placement.
  fs::remove(Band(BandFileName(receipt)));
  SubmissionDesk desk = Desk();
  (void)desk.Mend();
  // Of the three entries in the store only the receipted upload stays; the file without a row and
  // the half-written one go.
  EXPECT_EQ(corvane::testing::EntriesIn(dir_.File("data/store")), 1u);
  EXPECT_EQ(corvane::testing::EntriesIn(dir_.File("data/staging")), 0u);
  // The removed log is not put back from the store: its row changes to Unplaced and the band
  // folder stays empty.
  EXPECT_EQ(desk.Journal().Get(receipt)->placing, Placing::Unplaced);
  EXPECT_TRUE(BandFiles().empty());
}

TEST_F(DeskTest, TheDeadlineRefusesOrKeepsForTheCommittee) {
  struct Case {
    LatePolicy late;
    UtcSeconds at;
    Reception::Outcome outcome;
    Placing placing;
    size_t stored;
  };
  const Case cases[] = {
      {LatePolicy::Refuse, kBefore, Reception::Outcome::Receipt, Placing::Placed, 1},
      {LatePolicy::Refuse, kAfter, Reception::Outcome::AfterDeadline, Placing::Pending, 0},
      {LatePolicy::Accept, kAfter, Reception::Outcome::Receipt, Placing::Late, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at.value);
    // The rows share one temporary folder, so both trees are cleared; otherwise the file stored by
    // the first row would be counted in the second.
    fs::remove_all(dir_.File("base"));
    fs::remove_all(dir_.File("data"));
    SubmissionDesk desk = Desk(c.late);
    const Reception r = desk.Receive(StationLog("YO9FFF"), c.at);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(corvane::testing::EntriesIn(dir_.File("data/store")), c.stored);
    // A refused upload has no receipt whose placing could be compared; the Pending in its row only
    // makes the expected number of band files 0.
    if (c.outcome == Reception::Outcome::Receipt) {
      EXPECT_EQ(r.submission.placing, c.placing);
    }
    EXPECT_EQ(BandFiles().size(), c.placing == Placing::Placed ? 1u : 0u);
  }
}

TEST_F(DeskTest, WhatIsNoLogIsNotKept) {
  SubmissionDesk desk = Desk();
  // The length 10 is given because the bytes end in two NULs, at which a plain C string would
  // stop.
  for (const std::string& bytes : {std::string(), std::string("\x89PNG\r\n\x1a\n\0\0", 10)}) {
    EXPECT_EQ(desk.Receive(bytes, kBefore).outcome, Reception::Outcome::NotALog);
  }
  EXPECT_EQ(corvane::testing::EntriesIn(dir_.File("data/store")), 0u);
  EXPECT_TRUE(desk.Journal().All().empty());
}

}  // namespace
