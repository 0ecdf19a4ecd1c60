// The batch command's face of the window: progress on a terminal instead of a progress bar.
#pragma once

#include <cstdio>
#include <string>

#include "platform/window_port.h"

namespace corvane::batch {

class TerminalProgress : public WindowPort {
 public:
  // Bar: one bar per stage redrawn in place (a terminal); Lines: one line per stage (a pipe or
  // file); Silent: nothing.
  enum class Style { Bar, Lines, Silent };

  TerminalProgress(std::FILE* out, Style style) : out_(out), style_(style) {}
  ~TerminalProgress() override { EndStage(false); }

  // The style for a stream: a bar on a terminal, lines elsewhere.
  static Style StyleFor(std::FILE* stream, bool quiet);

  // A new stage: ends the previous one and shows its title.
  void BeginStage(const std::string& title);
  // Finishes the current bar line, if any, so that other output starts on a fresh line; a stage
  // that completed shows its bar full.
  void EndStage(bool completed = true);

  void SetProgressMax(int max) override;
  void SetProgressPosition(int pos) override;
  void ProcessPendingEvents() override {}
  void SetCaption(const std::string&) override {}
  void SetStatusText(const std::string&) override {}
  // The batch command prints its warnings itself, from the run record.
  void ShowNotice(const std::string&, const std::string&) override {}

 private:
  void Draw();

  std::FILE* out_;
  Style style_;
  std::string title_;
  int max_ = 1, pos_ = 0;
  int drawnPercent_ = -1;
  bool barOpen_ = false;
};

}  // namespace corvane::batch
