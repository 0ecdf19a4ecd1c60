// The window's face of WindowPort: the progress bar, the caption and the status label of the main
// window, and notices in a message box over it. Called on the window's thread.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <functional>
#include <utility>

#include "platform/window_port.h"

class QLabel;
class QProgressBar;
class QWidget;

namespace corvane {

class QtWindowPort : public WindowPort {
 public:
  // Milliseconds on some steady scale; tests pass their own so no real time has to pass.
  using MsecSource = std::function<qint64()>;
  // Pending events are processed at most this often: the cross-check asks once per QSO line.
  static constexpr qint64 kEventInterval = 30;
  // Steps of the bar while a document is written: finer than its pixels.
  static constexpr int kDocumentSteps = 1000;
  // Shows a notice; the default is a modal warning box, whose details area holds the details,
  // which tests replace so that none blocks.
  using NoticeDisplay = std::function<void(const QString& text, const QString& details)>;

  QtWindowPort(QProgressBar* bar, QWidget* captionOwner, QLabel* status, MsecSource now = {});

  void SetProgressMax(int max) override;
  void SetProgressPosition(int pos) override;
  void ProcessPendingEvents() override;
  // Both texts are single-byte (the stages' ANSI texts) and shown as Latin-1.
  void SetCaption(const std::string& text) override;
  void SetStatusText(const std::string& text) override;
  // UTF-8, unlike the captions: it carries file names.
  void ShowNotice(const std::string& text, const std::string& details) override;
  // Each document fills the bar from empty to full as its text is laid out.
  void BeginDocument(const std::string& file, uint64_t totalText) override;
  void DocumentProgress(uint64_t textDone) override;

  // An empty display brings the message box back.
  void SetNoticeDisplay(NoticeDisplay display);
  // An empty source brings the steady timer back.
  void SetMsecSource(MsecSource now) { now_ = std::move(now); }

 private:
  qint64 Now() const;

  QPointer<QProgressBar> bar_;
  QPointer<QWidget> captionOwner_;
  QPointer<QLabel> status_;
  MsecSource now_;
  NoticeDisplay showNotice_;
  QElapsedTimer timer_;
  bool processedOnce_ = false;
  qint64 lastProcessed_ = 0;
  uint64_t documentText_ = 0;
};

}  // namespace corvane
