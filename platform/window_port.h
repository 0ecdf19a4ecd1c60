// What the stages may do to the window: the progress bar, pending events, caption and status text.
// The Qt window and the batch command's terminal each give it a face; tests use the quiet one.
#pragma once

#include <string>
#include <vector>

namespace corvane {

class WindowPort {
 public:
  virtual ~WindowPort() = default;
  virtual void SetProgressMax(int max) = 0;
  virtual void SetProgressPosition(int pos) = 0;
  // Called once per scanned QSO line: implementations must keep it cheap.
  virtual void ProcessPendingEvents() = 0;
  virtual void SetCaption(const std::string& text) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  // A message the adjudicator should read once a run is over (the run does not wait on it
  // anywhere else); text in UTF-8, lines separated by "\n".
  virtual void ShowNotice(const std::string& text) = 0;
};

class NullWindowPort : public WindowPort {
 public:
  void SetProgressMax(int max) override { max_ = max; }
  void SetProgressPosition(int pos) override { pos_ = pos; }
  void ProcessPendingEvents() override {}
  void SetCaption(const std::string& text) override { caption_ = text; }
  void SetStatusText(const std::string& text) override { status_ = text; }
  void ShowNotice(const std::string& text) override { notices_.push_back(text); }

  int max_ = 0, pos_ = 0;
  std::string caption_, status_;
  std::vector<std::string> notices_;
};

}  // namespace corvane
