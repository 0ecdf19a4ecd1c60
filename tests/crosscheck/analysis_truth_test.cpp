// The analysis against busted calls that the generator made and wrote down by itself: the truth
// never passes through the analysis's own code.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/gen/gen.h"
#include "bench/gen/truth.h"
#include "crosscheck/pass.h"
#include "intake/loader.h"
#include "rules/text.h"
#include "tests/support/quiet_state.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

gen::Options Band(const testing::TempFolder& folder, const std::string& sub, int busted) {
  gen::Options opt;
  opt.folder = folder.File(sub) + "/";
  opt.logs = 300;
  opt.qsosPerLog = 120;
  opt.seed = 17;
  opt.bustedPercent = busted;
  if (busted > 0) opt.truthFile = folder.File(sub + ".truth");
  gen::WriteBand(opt);
  return opt;
}

// The busts touch the logged call of the QSOs written down and nothing else.
TEST(GeneratorBusts, OnlyTheLoggedCallsWrittenDownChange) {
  testing::TempFolder folder;
  Band(folder, "plain", 0);
  const gen::Options busted = Band(folder, "busted", 3);
  const std::vector<gen::Bust> truth = gen::ReadTruth(busted.truthFile);
  ASSERT_GT(truth.size(), 300u);
  std::map<std::string, std::vector<gen::Bust>> byLogger;  // in the order of each log
  for (const gen::Bust& b : truth) byLogger[b.logger].push_back(b);

  size_t changed = 0;
  for (const auto& e : fs::directory_iterator(folder.File("plain/Logs144"))) {
    const auto plain = testing::SplitLines(testing::ReadBytes(e.path()));
    const auto other = testing::SplitLines(
        testing::ReadBytes(folder.File("busted/Logs144/" + e.path().filename().string())));
    ASSERT_EQ(plain.size(), other.size());
    const std::vector<gen::Bust>& mine = byLogger[e.path().stem().string()];
    size_t next = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
      if (plain[i] == other[i]) continue;
      const TExplodeArray a = Explode(";", plain[i]), b = Explode(";", other[i]);
      ASSERT_EQ(a.size(), b.size());
      for (size_t f = 0; f < a.size(); ++f) {
        if (f != 2) {
          EXPECT_EQ(a[f], b[f]) << e.path() << " line " << i;
        }
      }
      ASSERT_LT(next, mine.size()) << e.path() << " line " << i;
      const gen::Bust& t = mine[next++];
      EXPECT_EQ(b[0] + " " + b[1] + " " + b[2], t.date + " " + t.time + " " + t.logged);
      EXPECT_EQ(a[2], t.truth);
      ++changed;
    }
    EXPECT_EQ(next, mine.size()) << e.path();
  }
  EXPECT_EQ(changed, truth.size());
}

TEST(AnalysisAgainstTruth, HighConfidenceIsRightAndFindsMostBusts) {
  testing::TempFolder folder;
  const gen::Options opt = Band(folder, "band", 2);
  testing::QuietState st;
  testing::Prepare144(st, opt.folder, opt.firstDay);
  st.settings.analysis = true;
  LoadLogs(st);
  const JudgedBand lists = JudgeBand(st);
  ASSERT_TRUE(lists.analysis);

  const gen::TruthScore score =
      gen::ScoreAgainstTruth(*lists.analysis, gen::ReadTruth(opt.truthFile));
  ASSERT_GT(score.busts, 200);
  EXPECT_GE(score.Precision(Confidence::High), 0.95);
  EXPECT_GE(score.Recall(Confidence::High), 0.8);
  // The few busts the exchange cannot back are found with less confidence, and mostly right.
  EXPECT_GT(score.found[static_cast<size_t>(Confidence::Medium)], 0);
  EXPECT_GE(score.Precision(Confidence::Medium), 0.8);
}

}  // namespace
}  // namespace corvane
