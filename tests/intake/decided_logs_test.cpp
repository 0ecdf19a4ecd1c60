// The committee's decisions at the load: a decided log reads as if it had said so itself, and
// the logs no decision names read as without a file.
#include "intake/decided_logs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "intake/loader.h"
#include "tests/support/edi.h"
#include "tests/support/quiet_state.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Splits at each ";" and keeps empty fields, so positions hold: "a;;b" gives three fields, a
// trailing ";" gives an empty last one, and an empty record gives one empty field.
std::vector<std::string> Fields(std::string_view record) {
  std::vector<std::string> f;
  for (size_t at = 0;;) {
    const size_t end = record.find(';', at);
    f.emplace_back(record.substr(at, end == std::string_view::npos ? record.npos : end - at));
    if (end == std::string_view::npos) return f;
    at = end + 1;
  }
}

// Each test starts with a fresh folder and state. A test writes its logs first, then calls Load,
// which takes the decisions and reads the logs of one band.
class DecidedLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // The decisions file and the band folders are both found from here when no other path is
    // given.
    st_.settings.programFolder = folder_.Path() + "/";
    for (const char* band : {"Logs144", "Logs432"}) fs::create_directory(folder_.File(band));
  }

  // Both contacts get the same received number, so the first record, the one Load shows, stands
  // for the whole log.
  void Write(const std::string& band, const std::string& name, const std::string& call,
             const std::string& section, const std::string& rcvdNr = "001") {
    testing::WriteBytes(
        folder_.File(band + "/" + name),
        testing::EdiLog(
            {.call = call, .locator = "KN17UB", .section = section},
            {testing::QsoLine({.call = "YO9Z", .rcvdNr = rcvdNr, .locator = "KN05PS"}),
             testing::QsoLine(
                 {.time = "1501", .call = "YO9Y", .rcvdNr = rcvdNr, .locator = "KN05PS"})}));
  }

  // Takes the file (none when empty) and loads the band of item 0 (144) or 1 (432); gives
  // "CALL code locator rcvdRst rcvdNr" for the first record of each log.
  std::vector<std::string> Load(const std::string& toml, int item = 0) {
    // With an empty text nothing is written or removed, so a decisions file from an earlier Load
    // in the same test would still be in force.
    if (!toml.empty()) testing::WriteBytes(folder_.File("adjudication.toml"), toml);
    // Decisions have to be in the settings before LoadLogs runs, since they act while the logs are
    // read. An empty string means the file was accepted.
    EXPECT_EQ(TakeDecisions(st_, {}), "");
    st_.settings.bandItem = item;
    ApplyBandItem(st_.settings, item);
    LoadLogs(st_);
    std::vector<std::string> out;
    for (const LogRange& r : st_.lists.LogRanges) {
      const std::vector<std::string> f = Fields(st_.lists.QsoList.View(r.first));
      // A record starts with the log's callsign, category code and locator, then the QSO line's
      // own fields, which puts the received report at 9 and the received serial at 10.
      out.push_back(f[0] + " " + f[1] + " " + f[2] + " " + f[9] + " " + f[10]);
    }
    return out;
  }

  testing::TempFolder folder_;
  testing::QuietState st_;
};

// CHECK shows as code 0 and SOSB as 1. LZ1KSC goes from 1 to 0 although its own section was valid,
// while YO2AAA, not named, keeps its 1. Logs come out in file name order, not in the order
// written.
TEST_F(DecidedLoad, ACategoryReplacesTheSectionOfTheStationsNamedAlone) {
  Write("Logs144", "lz3a.edi", "LZ3A", "multi");
  Write("Logs144", "lz1ksc.edi", "LZ1KSC", "SOSB");
  Write("Logs144", "yo2aaa.edi", "YO2AAA", "SOSB");
  EXPECT_EQ(Load("[[decision]]\nid = \"D1\"\nkind = \"category\"\nstation = [\"LZ3A\", "
                 "\"LZ1KSC\"]\nband = 144\ncategory = \"CHECK\"\nreason = \"r\"\n"),
            (std::vector<std::string>{"LZ1KSC 0 KN17UB 59 001", "LZ3A 0 KN17UB 59 001",
                                      "YO2AAA 1 KN17UB 59 001"}));
  // Flags go by the decision's position in the file; the load sets them, and the warning about
  // unused decisions depends on that.
  EXPECT_TRUE(st_.record.decisionsUsed[0]);
}

// The word gives only the MO or SO half; the number of bands the station sent logs for gives the
// other. YO5KDX/P gets 4 rather than 3 because of its log in Logs432, even though only 144 is
// loaded here.
TEST_F(DecidedLoad, SectionWordsGiveACategoryOnlyWhereTheFiveWordsAreMissing) {
  Write("Logs144", "a.edi", "LZ3A", "multi");              // one band: MOSB
  Write("Logs144", "b.edi", "YO5KDX/P", "MULTI-OP HIGH");  // two bands: MOMB
  Write("Logs432", "b.edi", "YO5KDX/P", "Multi");
  Write("Logs144", "c.edi", "YO2AAA", "MULTIBAND");   // not the word MULTI: as before
  Write("Logs144", "d.edi", "YO2BBB", "MULTI SOSB");  // the check's own word wins
  Write("Logs144", "e.edi", "YO2CCC", "single");
  const std::string toml =
      "[[decision]]\nid = \"W\"\nkind = \"section_words\"\nwords = { MULTI = \"MO\", "
      "SINGLE = \"SO\" }\nreason = \"r\"\n";
  EXPECT_EQ(Load(toml),
            (std::vector<std::string>{"LZ3A 3 KN17UB 59 001", "YO5KDX/P 4 KN17UB 59 001",
                                      "YO2AAA 1 KN17UB 59 001", "YO2BBB 1 KN17UB 59 001",
                                      "YO2CCC 1 KN17UB 59 001"}));
}

// Code 3 for YO5BAK shows that the corrected file's MOSB was read, not the SOSB of the other one.
TEST_F(DecidedLoad, UseLogSetsTheStationsOtherLogsAside) {
  Write("Logs144", "yo5bak.edi", "YO5BAK", "SOSB");
  Write("Logs144", "yo5bak_corrected.edi", "YO5BAK", "MOSB");
  Write("Logs144", "yo2aaa.edi", "YO2AAA", "SOSB");
  EXPECT_EQ(Load("[[decision]]\nid = \"D3\"\nkind = \"use_log\"\nstation = \"YO5BAK\"\n"
                 "band = 144\nfile = \"yo5bak_corrected.edi\"\nreason = \"r\"\n"),
            (std::vector<std::string>{"YO2AAA 1 KN17UB 59 001", "YO5BAK 3 KN17UB 59 001"}));
  // The log set aside still has its entry in the intake record, with the decision's id as the
  // detail, so all three files are accounted for while only two stations are listed.
  const std::vector<FileRecord>& files = st_.record.intake.back().files;
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[1].name, "yo5bak.edi");
  EXPECT_EQ(files[1].fate, FileFate::SetAside);
  EXPECT_EQ(files[1].detail, "D3");
  EXPECT_EQ(st_.lists.StationTable.Count(), 2);
  EXPECT_TRUE(testing::NotAdjudicated(st_).size() == 1);
}

TEST_F(DecidedLoad, AHeaderDecisionCorrectsOneFileOnly) {
  Write("Logs144", "yo5xyz.edi", "YO5XZY", "SOSB");
  Write("Logs144", "yo2aaa.edi", "YO2AAA", "SOSB");
  EXPECT_EQ(Load("[[decision]]\nid = \"D4\"\nkind = \"header\"\nband = 144\n"
                 "file = \"yo5xyz.edi\"\ncallsign = \"YO5XYZ\"\nlocator = \"KN16SS\"\n"
                 "reason = \"r\"\n"),
            (std::vector<std::string>{"YO2AAA 1 KN17UB 59 001", "YO5XYZ 1 KN16SS 59 001"}));
  // The misspelt YO5XZY must leave no entry of its own, or one log would count as two stations.
  EXPECT_EQ(st_.lists.LogCalls.Count(), 2);
  EXPECT_EQ(st_.lists.LogCalls[1], "YO5XYZ");
}

// "143/" becomes "143", and "59012" loses its leading report "59" to leave "012". YO2AAA keeps
// "007/" because no decision names it. D6 gives no band and still applies on 432.
TEST_F(DecidedLoad, ReceivedSerialRulesRewriteOnlyTheStationsNamed) {
  Write("Logs432", "yo6xk.edi", "YO6XK", "SOSB", "143/");
  Write("Logs432", "yo2aaa.edi", "YO2AAA", "SOSB", "007/");
  Write("Logs432", "yo8ccc.edi", "YO8CCC", "SOSB", "59012");
  EXPECT_EQ(Load("[[decision]]\nid = \"D5\"\nkind = \"received_serial\"\nstation = \"YO6XK\"\n"
                 "band = 432\nrule = \"strip_suffix\"\nreason = \"r\"\n"
                 "[[decision]]\nid = \"D6\"\nkind = \"received_serial\"\nstation = \"YO8CCC\"\n"
                 "rule = \"report_and_serial\"\nreason = \"r\"\n",
                 1),
            (std::vector<std::string>{"YO2AAA 1 KN17UB 59 007/", "YO6XK 1 KN17UB 59 143",
                                      "YO8CCC 1 KN17UB 59 012"}));
}

TEST_F(DecidedLoad, WithoutAFileOrWithAnEmptyOneTheRecordsAreAsBefore) {
  Write("Logs144", "a.edi", "LZ3A", "multi", "143/");
  const std::vector<std::string> none = Load("");
  EXPECT_EQ(none, (std::vector<std::string>{"LZ3A 1 KN17UB 59 143/"}));
  // Copied out because the next Load fills the list again. Comparing the whole record also covers
  // the fields that Load leaves out of its summary.
  const std::string records(st_.lists.QsoList.View(0));
  EXPECT_EQ(Load("# nothing decided\n"), none);
  EXPECT_EQ(std::string(st_.lists.QsoList.View(0)), records);
}

// The file name is checked when the decisions are taken, before any log is loaded. The place given
// is where the decision starts, not the line of its file key.
TEST_F(DecidedLoad, AFileThatCannotBeUsedIsNamedWithItsPlace) {
  testing::WriteBytes(folder_.File("adjudication.toml"),
                      "[[decision]]\nid = \"D3\"\nkind = \"use_log\"\nstation = \"YO5BAK\"\n"
                      "band = 144\nfile = \"nothere.edi\"\nreason = \"r\"\n");
  EXPECT_EQ(TakeDecisions(st_, {}), folder_.File("adjudication.toml") +
                                        ":1:1: no file \"nothere.edi\" in the band folder "
                                        "Logs144/");
  // A refused file leaves no decision in force, not even in part.
  EXPECT_FALSE(st_.settings.decisions.Any());
  EXPECT_EQ(TakeDecisions(st_, folder_.File("missing.toml")),
            folder_.File("missing.toml") + ": no such file");
}

TEST_F(DecidedLoad, ADecisionThatMatchesNothingIsWarnedAbout) {
  Write("Logs144", "a.edi", "LZ3A", "SOSB");
  Load(
      "[[decision]]\nid = \"D1\"\nkind = \"category\"\nstation = \"LZ9NONE\"\n"
      "category = \"MOSB\"\nreason = \"r\"\n"
      "[[decision]]\nid = \"D2\"\nkind = \"category\"\nstation = \"LZ3A\"\nband = 432\n"
      "category = \"MOSB\"\nreason = \"r\"\n");
  // Comes after Load, since a decision counts as used only once the load has matched it to a log.
  WarnUnusedDecisions(st_);
  ASSERT_EQ(st_.record.warnings.size(), 1u);  // D2 is for a band not run
  EXPECT_EQ(st_.record.warnings[0].kind, "decision_unused");
  EXPECT_EQ(st_.record.warnings[0].text,
            "decision \"D1\" (" + folder_.File("adjudication.toml") +
                ":1:1, category) matches nothing: no log of LZ9NONE on the bands run");
}

}  // namespace
}  // namespace corvane
