// What the stages may do to the window: the progress bar, pending events, caption and status text.
// The Qt window and the batch command's terminal each give it a face; tests use the quiet one.
#pragma once

#include <cstdint>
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
  // A document is about to be written as `file`; `totalText` is about the length of the text it
  // prints, the measure DocumentProgress counts in (progress past it shows as done). Faces that
  // show no such progress leave both alone.
  virtual void BeginDocument(const std::string& /*file*/, uint64_t /*totalText*/) {}
  // So much of the current document's text is laid out; called once per page or so, each time
  // followed by ProcessPendingEvents.
  virtual void DocumentProgress(uint64_t /*textDone*/) {}
  // A message the adjudicator should read once a run is over (the run does not wait on it
  // anywhere else); text in UTF-8, lines separated by "\n". `details`, when not empty, is the
  // whole of what the text shows only the start of, for the adjudicator to open.
  virtual void ShowNotice(const std::string& text, const std::string& details) = 0;
};

class NullWindowPort : public WindowPort {
 public:
  void SetProgressMax(int max) override { max_ = max; }
  void SetProgressPosition(int pos) override { pos_ = pos; }
  void ProcessPendingEvents() override {}
  void SetCaption(const std::string& text) override { caption_ = text; }
  void SetStatusText(const std::string& text) override { status_ = text; }
  void ShowNotice(const std::string& text, const std::string& details) override {
    notices_.push_back(text);
    noticeDetails_.push_back(details);
  }
  void BeginDocument(const std::string& file, uint64_t totalText) override {
    documents_.push_back(file);
    docTotal_ = totalText;
    docDone_ = 0;
  }
  void DocumentProgress(uint64_t textDone) override { docDone_ = textDone; }

  int max_ = 0, pos_ = 0;
  std::vector<std::string> documents_;
  uint64_t docTotal_ = 0, docDone_ = 0;
  std::string caption_, status_;
  std::vector<std::string> notices_, noticeDetails_;
};

}  // namespace corvane
