/*
 * Turns progress, caption, status and notice calls into updates of Qt widgets owned elsewhere. The
 * widgets are held by QPointer, which becomes null when one is destroyed, so each use checks first
 * or accepts null. Progress reaches the bar only when its value changes, and event processing is
 * throttled by a clock that can be replaced.
 */
#include "platform/qt/qt_window_port.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QWidget>
#include <algorithm>

namespace corvane {

QtWindowPort::QtWindowPort(QProgressBar* bar, QWidget* captionOwner, QLabel* status, MsecSource now)
    : bar_(bar), captionOwner_(captionOwner), status_(status), now_(std::move(now)) {
  timer_.start();
  // Installs the message box, so showNotice_ is never empty and ShowNotice can call it unchecked.
  SetNoticeDisplay({});
}

void QtWindowPort::SetNoticeDisplay(NoticeDisplay display) {
  if (display) {
    showNotice_ = std::move(display);
    return;
  }
  showNotice_ = [this](const QString& text, const QString& details) {
    QString title = QCoreApplication::applicationName();
    if (title.isEmpty()) title = QStringLiteral("Corvane");
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, captionOwner_.data());
    // Every line, in a scrollable area the adjudicator opens with "Show Details...".
    if (!details.isEmpty()) box.setDetailedText(details);
    box.exec();
  };
}

qint64 QtWindowPort::Now() const {
  return now_ ? now_() : timer_.elapsed();
}

void QtWindowPort::SetProgressMax(int max) {
  if (!bar_) return;
  // A range of 0..0 would turn the bar into an endlessly moving busy indicator.
  const int top = max < 1 ? 1 : max;
  if (bar_->maximum() != top) bar_->setMaximum(top);
}

void QtWindowPort::SetProgressPosition(int pos) {
  // Each repaint of the bar costs more than scanning a line; only real changes reach it.
  if (bar_ && bar_->value() != pos) bar_->setValue(pos);
}

void QtWindowPort::BeginDocument(const std::string& /*file*/, uint64_t totalText) {
  documentText_ = totalText;
  SetProgressMax(kDocumentSteps);
  SetProgressPosition(0);
}

void QtWindowPort::DocumentProgress(uint64_t textDone) {
  const uint64_t total = std::max<uint64_t>(documentText_, 1);
  // Clamping first keeps the bar within its range: of 10000, 2500 gives step 250 and 12000 gives
  // 1000. An empty document counts as 1, which avoids dividing by zero.
  SetProgressPosition(static_cast<int>(std::min(textDone, total) * kDocumentSteps / total));
}

void QtWindowPort::ProcessPendingEvents() {
  const qint64 now = Now();
  // The first call passes whatever the clock reads, even 0. After a run at 100, a call at 129
  // returns and one at 130 goes through.
  if (processedOnce_ && now - lastProcessed_ < kEventInterval) return;
  processedOnce_ = true;
  // Stored before the events run, so a handler that calls back here within the interval returns at
  // once instead of nesting.
  lastProcessed_ = now;
  QCoreApplication::processEvents();
}

void QtWindowPort::SetCaption(const std::string& text) {
  if (captionOwner_)
    captionOwner_->setWindowTitle(
        QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

void QtWindowPort::SetStatusText(const std::string& text) {
  if (!status_) return;
  status_->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  // The label does not resize itself to a new text unless a layout manages it.
  status_->adjustSize();
}

void QtWindowPort::ShowNotice(const std::string& text, const std::string& details) {
  showNotice_(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
              QString::fromUtf8(details.data(), static_cast<qsizetype>(details.size())));
}

}  // namespace corvane
