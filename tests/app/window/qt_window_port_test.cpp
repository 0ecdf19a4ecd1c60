#include "platform/qt/qt_window_port.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <vector>

using corvane::QtWindowPort;

class QtWindowPortTest : public QObject {
  Q_OBJECT

 private:
  // Posts a call that only an event loop pass can deliver; tells whether the port made one.
  static bool PassesEvents(QtWindowPort& port) {
    bool delivered = false;
    QTimer::singleShot(0, [&delivered] { delivered = true; });
    port.ProcessPendingEvents();
    const bool passed = delivered;
    QCoreApplication::processEvents();  // drain it before the next step
    return passed;
  }

 private slots:
  void processesEventsAtMostEveryInterval() {
    QProgressBar bar;
    QWidget owner;
    QLabel status;
    qint64 now = 1000;
    QtWindowPort port(&bar, &owner, &status, [&now] { return now; });

    struct Step {
      qint64 advance;
      bool passes;
    };
    // First call passes; then a call passes only once the interval has run since the last pass.
    const Step steps[] = {{0, true}, {0, false},  {10, false}, {19, false},
                          {1, true}, {29, false}, {40, true}};
    for (const Step& s : steps) {
      now += s.advance;
      QCOMPARE(PassesEvents(port), s.passes);
    }
  }

  void progressKeepsARealRange() {
    QProgressBar bar;
    QtWindowPort port(&bar, nullptr, nullptr, [] { return qint64(0); });
    port.SetProgressMax(0);  // no logs: an empty range would show a busy indicator
    QCOMPARE(bar.minimum(), 0);
    QCOMPARE(bar.maximum(), 1);
    port.SetProgressMax(7);
    port.SetProgressPosition(3);
    QCOMPARE(bar.maximum(), 7);
    QCOMPARE(bar.value(), 3);
    port.SetProgressMax(2);  // a shorter range resets the bar; the next position must still show
    port.SetProgressPosition(1);
    QCOMPARE(bar.value(), 1);
  }

  // Each document fills the bar from empty to full as its text is laid out, whatever its length.
  void documentFillsTheBar() {
    QProgressBar bar;
    QtWindowPort port(&bar, nullptr, nullptr, [] { return qint64(0); });
    const int full = QtWindowPort::kDocumentSteps;
    struct Step {
      const char* what;
      std::optional<quint64> begin;  // a new document of about this much text
      quint64 done;
      int value;
    };
    const Step steps[] = {
        {"a new document starts empty", 2000, 0, 0},
        {"a quarter laid out", {}, 500, full / 4},
        {"all of it", {}, 2000, full},
        {"past the estimate", {}, 3000, full},
        {"more text than an int holds", 5'000'000'000, 2'500'000'000, full / 2},
        {"a document said to have no text", 0, 0, 0},
        {"... and then some", {}, 10, full},
    };
    for (const Step& s : steps) {
      if (s.begin) port.BeginDocument("Lista_OK_144.pdf", *s.begin);
      port.DocumentProgress(s.done);
      QCOMPARE(bar.minimum(), 0);
      QVERIFY2(bar.maximum() == full, s.what);
      QVERIFY2(bar.value() == s.value, s.what);
    }
  }

  void singleByteTextsShowAsLatin1() {
    QWidget owner;
    QLabel status;
    QtWindowPort port(nullptr, &owner, &status, [] { return qint64(0); });
    port.SetStatusText(
        "Durat\xE3 \xAB"
        "144\xBB");
    QCOMPARE(status.text(), QString::fromUtf8("Durat\u00E3 \u00AB144\u00BB"));
    QCOMPARE(status.size(), status.sizeHint());  // sized to its text
    port.SetCaption("  caut \xEEn dosar");
    QCOMPARE(owner.windowTitle(), QString::fromUtf8("  caut \u00EEn dosar"));
  }

  void noticesAreUtf8() {
    QtWindowPort port(nullptr, nullptr, nullptr, [] { return qint64(0); });
    std::vector<QString> shown;
    port.SetNoticeDisplay([&shown](const QString& text, const QString& details) {
      shown.push_back(text);
      shown.push_back(details);
    });
    // File names come as UTF-8: read as Latin-1 this would show "\u00C8\u0099".
    port.ShowNotice("144 MHz: skipped Logs144/\xC8\x99tefan.edi\nsecond line", "all \xC8\x99");
    QCOMPARE(shown, (std::vector<QString>{
                        QString::fromUtf8("144 MHz: skipped Logs144/\u0219tefan.edi\nsecond line"),
                        QString::fromUtf8("all \u0219")}));
  }

  void noticeIsAWarningBoxOverTheWindow() {
    QWidget owner;
    owner.show();
    QtWindowPort port(nullptr, &owner, nullptr, [] { return qint64(0); });
    port.SetNoticeDisplay(
        [](const QString&, const QString&) { QFAIL("the replaced display was kept"); });
    port.SetNoticeDisplay({});  // back to the message box

    QString title, text, details;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    bool modal = false;
    // The box blocks in its own event loop: read it and close it from there.
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible()) continue;
        poll.stop();
        title = box->windowTitle();
        text = box->text();
        details = box->detailedText();
        icon = box->icon();
        parent = box->parentWidget();
        modal = box->isModal();
        box->accept();
        return;
      }
    });
    poll.start();
    // Every line can be read in the box's details area, however many the text shows.
    port.ShowNotice("Files not adjudicated:\n144 MHz: skipped Logs144/a.txt\n... and 1 more",
                    "Files not adjudicated:\n144 MHz: skipped Logs144/a.txt\n144 MHz: b");
    QVERIFY(!poll.isActive());
    QCOMPARE(title, QCoreApplication::applicationName());
    QCOMPARE(text, QStringLiteral(
                       "Files not adjudicated:\n144 MHz: skipped Logs144/a.txt\n... and 1 more"));
    QCOMPARE(details,
             QStringLiteral("Files not adjudicated:\n144 MHz: skipped Logs144/a.txt\n144 MHz: b"));
    QCOMPARE(icon, QMessageBox::Warning);
    QCOMPARE(parent, &owner);
    QVERIFY(modal);
  }
};

int RunQtWindowPortTest(int argc, char** argv) {
  QtWindowPortTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "qt_window_port_test.moc"
