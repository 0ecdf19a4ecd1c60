// What the stages may do to the window: the progress bar, pending events, caption and status text.
// The Qt window and the batch command's terminal each give it a face; tests use the quiet one.
#pragma once

#include <string>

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
};

class NullWindowPort : public WindowPort {
 public:
  void SetProgressMax(int max) override { max_ = max; }
  void SetProgressPosition(int pos) override { pos_ = pos; }
  void ProcessPendingEvents() override {}
  void SetCaption(const std::string& text) override { caption_ = text; }
  void SetStatusText(const std::string& text) override { status_ = text; }

  int max_ = 0, pos_ = 0;
  std::string caption_, status_;
};

}  // namespace corvane
