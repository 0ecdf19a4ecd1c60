// robot.toml as the robot reads it: a deadline in any offset is one instant, paths are the file's
// own folder's, a wrong key is named, and `passwd` writes the hash without losing the rest.
#include "app/robot/config.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace {

using corvane::robot::LoadConfig;
using corvane::robot::RobotConfig;
using corvane::testing::ReadBytes;
using corvane::testing::TempFolder;
using corvane::testing::WriteBytes;

// The one key a file can't do without, as the first wrong-value case shows. Other keys are
// appended to it, so a refusal there comes from the key under test.
constexpr const char* kDeadline = "deadline = 2016-05-15T23:59:00Z\n";

// Reuses one file name per folder, so a second load in the same test relies on the first text
// being replaced.
RobotConfig Load(const TempFolder& dir, const std::string& text) {
  WriteBytes(dir.File("robot.toml"), text);
  return LoadConfig(dir.File("robot.toml"));
}

TEST(RobotConfig, ADeadlineInAnyOffsetIsTheSameInstant) {
  TempFolder dir;
  const int64_t utc = Load(dir, kDeadline).desk.deadline.value;
  // Seconds since the Unix epoch. The fixed number catches an error that shifts both readings
  // alike, which comparing them would miss.
  EXPECT_EQ(utc, 1463356740);
  // 02:59 on the 16th less three hours is 23:59 UTC on the 15th.
  EXPECT_EQ(Load(dir, "deadline = 2016-05-16T02:59:00+03:00\n").desk.deadline.value, utc);
}

TEST(RobotConfig, PathsAreTakenFromTheFilesFolder) {
  TempFolder dir;
  const RobotConfig c =
      Load(dir, std::string(kDeadline) + "base = \"contest\"\ndata = \"/var/lib/robot\"\n");
  // A relative path is joined to the file's folder; an absolute one, like data, stays as written.
  EXPECT_EQ(c.desk.base, dir.File("contest"));
  EXPECT_EQ(c.desk.data, "/var/lib/robot");
}

TEST(RobotConfig, TheContestDayAndTheListenAddress) {
  TempFolder dir;
  const RobotConfig c =
      Load(dir, std::string(kDeadline) + "date = \"2016-05-07\"\nlisten = \"[::1]:8081\"\n");
  EXPECT_EQ(c.desk.contestDay, "160507");
  // The brackets only keep the address's colons apart from the port's and are dropped from the
  // host.
  EXPECT_EQ(c.listen.host, "::1");
  EXPECT_EQ(c.listen.port, 8081);
}

TEST(RobotConfig, AWrongValueIsNamedByItsKey) {
  const struct {
    std::string text, key;
  } cases[] = {
      {"listen = \"127.0.0.1:8080\"\n", "deadline"},
      {"deadline = 2016-05-15T23:59:00\n", "deadline"},  // no offset: not an instant
      {std::string(kDeadline) + "late = \"maybe\"\n", "late"},
      {std::string(kDeadline) + "listen = \"127.0.0.1:99999\"\n", "listen"},
      {std::string(kDeadline) + "max_upload_bytes = 10\n", "max_upload_bytes"},
      {std::string(kDeadline) + "date = \"7 May 2016\"\n", "date"},
      {std::string(kDeadline) + "uploads_per_minute = \"3\"\n", "uploads_per_minute"},
      {"deadline = \n", "robot.toml:1"},
  };
  TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      (void)Load(dir, c.text);
      ADD_FAILURE() << "read without complaint";
    } catch (const std::runtime_error& e) {
      // Only the key must appear; the wording is free. The last case is broken syntax, so it
      // expects the file name and line instead.
      EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
    }
  }
}

TEST(RobotConfig, ThePasswordHashGoesAboveTheFirstTableAndReplacesTheOld) {
  TempFolder dir;
  const std::string path = dir.File("robot.toml");
  WriteBytes(path, std::string("# the robot\n") + kDeadline + "[smtp]\nurl = \"smtp://relay\"\n");
  corvane::robot::StoreCommitteePassword(path, "$argon2id$first");
  corvane::robot::StoreCommitteePassword(path, "$argon2id$second");
  // Comparing the whole file shows that the comment and table survive and only one hash remains.
  // Below [smtp] the key would belong to that table.
  EXPECT_EQ(ReadBytes(path), std::string("# the robot\n") + kDeadline +
                                 "committee_password = \"$argon2id$second\"\n"
                                 "[smtp]\nurl = \"smtp://relay\"\n");
  const RobotConfig c = LoadConfig(path);
  EXPECT_EQ(c.committeePassword, "$argon2id$second");
  // Stops the test here, since the next line dereferences smtp.
  ASSERT_TRUE(c.smtp);
  EXPECT_EQ(c.smtp->url, "smtp://relay");
}

}  // namespace
