/*
 * Shows a stage's progress as a bar redrawn in place, as one title line, or not at all. BeginStage
 * opens the bar, the setters move it and EndStage closes its line; the setters draw only while it
 * is open. max_ stays at least 1 and pos_ within 0..max_, so Draw can divide and fill without
 * checks.
 */
#include "app/batch/progress.h"

#include <algorithm>

#include "platform/fs.h"

namespace corvane::batch {

namespace {
constexpr int kBarWidth = 30;
}

TerminalProgress::Style TerminalProgress::StyleFor(std::FILE* stream, bool quiet) {
  if (quiet) return Style::Silent;
  return IsTerminal(stream) ? Style::Bar : Style::Lines;
}

void TerminalProgress::BeginStage(const std::string& title) {
  EndStage();
  title_ = title;
  max_ = 1;
  pos_ = 0;
  // No real percentage is -1, so the first Draw of a stage always prints.
  drawnPercent_ = -1;
  if (style_ == Style::Lines) {
    std::fprintf(out_, "%s\n", title_.c_str());
    std::fflush(out_);
  } else if (style_ == Style::Bar) {
    barOpen_ = true;
    Draw();
  }
}

void TerminalProgress::EndStage(bool completed) {
  if (!barOpen_) return;
  // A stage that returns has done all its work, whatever its last position was.
  if (completed) pos_ = max_;
  Draw();
  std::fputc('\n', out_);
  std::fflush(out_);
  barOpen_ = false;
}

void TerminalProgress::SetProgressMax(int max) {
  max_ = std::max(max, 1);
  pos_ = 0;
  if (barOpen_) Draw();
}

void TerminalProgress::SetProgressPosition(int pos) {
  pos_ = std::clamp(pos, 0, max_);
  if (barOpen_) Draw();
}

void TerminalProgress::Draw() {
  // Called once per QSO: redraw only when the shown percentage moves.
  const int percent = static_cast<int>(100LL * pos_ / max_);
  if (percent == drawnPercent_) return;
  drawnPercent_ = percent;
  // Rounds down: 50 percent fills 15 of the 30 cells, 99 percent 29.
  const int filled = percent * kBarWidth / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kBarWidth - filled), '.');
  std::fprintf(out_, "\r%-40s [%s] %3d%%", title_.c_str(), bar.c_str(), percent);
  std::fflush(out_);
}

}  // namespace corvane::batch
