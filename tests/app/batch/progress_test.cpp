/*
 * Checks what TerminalProgress writes to a stream in the Lines, Silent and Bar styles. Show drives
 * one fixed sequence of two stages into a temporary file and returns the bytes, which the tests
 * compare or search.
 */
#include "app/batch/progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace corvane::batch {
namespace {

// What a progress display wrote for two stages, the first with a million positions.
std::string Show(TerminalProgress::Style style) {
  std::FILE* f = std::tmpfile();
  {
    TerminalProgress p(f, style);
    p.BeginStage("144 MHz: cross-checking");
    p.SetProgressMax(999999);
    for (int i = 0; i < 1000000; ++i) p.SetProgressPosition(i);
    // The first stage gets no EndStage call: beginning the next one has to finish its line.
    p.BeginStage("144 MHz: writing rankings");
    p.SetProgressMax(1);
    p.EndStage();
  }
  std::string text(1 << 16, '\0');
  std::rewind(f);
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  return text;
}

TEST(TerminalProgress, LinesNameEachStageOnce) {
  EXPECT_EQ(Show(TerminalProgress::Style::Lines),
            "144 MHz: cross-checking\n144 MHz: writing rankings\n");
  EXPECT_EQ(Show(TerminalProgress::Style::Silent), "");
}

TEST(TerminalProgress, BarRedrawsOnlyWhenThePercentageMoves) {
  const std::string shown = Show(TerminalProgress::Style::Bar);
  // One line per stage, each ending full.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 2);
  // Each stage may show 0 to 100 percent, 101 redraws, so two stages with two to spare allow 204,
  // against a million positions reported.
  EXPECT_LE(std::count(shown.begin(), shown.end(), '\r'), 2 * 101 + 2);
  EXPECT_NE(shown.find("cross-checking"), std::string::npos);
  EXPECT_NE(shown.find("100%\n\r144 MHz: writing rankings"), std::string::npos)
      << shown.substr(0, 200);
  EXPECT_EQ(shown.substr(shown.size() - 6), " 100%\n");
}

}  // namespace
}  // namespace corvane::batch
