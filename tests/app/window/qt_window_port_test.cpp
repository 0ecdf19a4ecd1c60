#include "platform/qt/qt_window_port.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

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
};

int RunQtWindowPortTest(int argc, char** argv) {
  QtWindowPortTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "qt_window_port_test.moc"
