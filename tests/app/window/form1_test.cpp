// Drives the main window as the adjudicator would, with recording stages and a manual clock.
#include "app/window/form1.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/qt/qt_window_port.h"
#include "platform/temp_files.h"
#include "rules/scramble.h"
#include "state/state.h"
#include "state/texts.h"
#include "tests/support/poppler.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

using corvane::BandTable;
using corvane::ProgramState;
using corvane::TForm1;
using Calls = std::vector<std::string>;
using Noted = std::map<std::string, int>;  // band label -> files without a "PCALL=" line

Q_DECLARE_METATYPE(Calls)
Q_DECLARE_METATYPE(Noted)

namespace {

QString Shown(const std::string& ansi) {
  return QString::fromLatin1(ansi.data(), qsizetype(ansi.size()));
}

// The three stage calls of one band, as the recording stages name them.
Calls BandCalls(const std::string& label) {
  return {"load " + label, "check " + label, "rank " + label};
}

Calls AllBandCalls() {
  Calls all;
  for (const corvane::BandInfo& band : BandTable())
    for (const std::string& c : BandCalls(band.label)) all.push_back(c);
  return all;
}

// What a load of the band records: one log read, then `withoutCall` files that have no "PCALL="
// line.
corvane::BandIntake LoadOf(const corvane::RunSettings& s, int withoutCall) {
  corvane::BandIntake load{s.bandLabel, s.bandFolder, {}, {}};
  corvane::FileRecord read;
  read.name = "YO2ABC.edi";
  read.callsign = "YO2ABC";
  read.qsoLines = 12;
  load.files.push_back(read);
  for (int i = 1; i <= withoutCall; ++i) {
    corvane::FileRecord f;
    f.name = "bad" + std::to_string(i) + ".edi";
    f.fate = corvane::FileFate::NoCallsign;
    load.files.push_back(f);
  }
  return load;
}

const char kNoticeHead[] = "Files not adjudicated or read only in part:";
const char kWarningHead[] = "Warnings: check these before you publish the results:";

std::string SkippedLine(const std::string& band, int i) {
  return band + " MHz: skipped Logs" + band + "/bad" + std::to_string(i) +
         ".edi: it has no \"PCALL=\" line";
}

Calls Lines(const std::string& text) {
  Calls lines;
  for (const QString& l : QString::fromStdString(text).split(u'\n'))
    lines.push_back(l.toStdString());
  return lines;
}

// Input that comes in only when the event loop next runs, as the window system's does: a click
// made while the window is busy.
void PostClick(QWidget* w, QPoint at) {
  const QPointF local(at), global(w->mapToGlobal(at));
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, local, global,
                                                 Qt::LeftButton, Qt::LeftButton, {}));
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, local, global,
                                                 Qt::LeftButton, Qt::NoButton, {}));
}

void PostKey(QWidget* w, Qt::Key key) {
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, {}));
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, key, {}));
}

// Where a click on a radio button of the band selector lands: near its round box, since the
// buttons are stretched across the group.
QPoint OnRadio(QWidget* radio) {
  return QPoint(8, radio->height() / 2);
}

// A window with stages that record "stage label" calls and run an optional hook inside each.
struct Harness {
  corvane::ManualClock clock;
  Calls calls;
  std::vector<std::string> errors;
  std::vector<std::string> notices, noticeDetails;
  Calls dialogs;  // "error" and "notice", in the order shown
  std::function<void(const std::string& call, ProgramState& st)> during;
  std::unique_ptr<TForm1> form;

  // The program's own stages, reading logs and writing documents, or recording ones.
  explicit Harness(bool realStages = false) {
    auto stage = [this](const char* name) {
      return [this, name](ProgramState& st) {
        const std::string call = std::string(name) + " " + st.settings.bandLabel;
        calls.push_back(call);
        if (during) during(call, st);
      };
    };
    form = std::make_unique<TForm1>(
        &clock, realStages ? corvane::BandStages()
                           : corvane::StagesRunning(stage("load"), stage("check"), stage("rank")));
    form->SetErrorDisplay([this](const std::string& message) {
      errors.push_back(message);
      dialogs.push_back("error");
    });
    form->Port().SetNoticeDisplay([this](const QString& text, const QString& details) {
      notices.push_back(text.toStdString());
      noticeDetails.push_back(details.toStdString());
      dialogs.push_back("notice");
    });
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) qWarning("window not exposed");
  }

  ProgramState& st() { return form->State(); }

  // The picker reports a pick exactly as after a user's edit.
  void PickDate(QDate date) { form->DateTimePicker1->setDate(date); }

  void ClickBand(int item) {
    QAbstractButton* radio = form->rgbandItems->button(item);
    QTest::mouseClick(radio, Qt::LeftButton, {}, OnRadio(radio));
  }

  void PressStart() { QTest::mouseClick(form->Button3, Qt::LeftButton); }

  QColor StartColour() const {
    return form->Button3->palette().color(QPalette::Active, QPalette::ButtonText);
  }
};

}  // namespace

class Form1Test : public QObject {
  Q_OBJECT

 private slots:
  void startsIdleWithStartDisabled() {
    Harness h;
    TForm1& f = *h.form;
    QVERIFY(!f.Button3->isEnabled());
    QCOMPARE(f.rgbandItems->checkedId(), corvane::kAllBandsItem);
    QCOMPARE(f.windowTitle(), QStringLiteral("   Program   Corvane  (2023)"));
    // Today's date is shown, but showing it is not a pick.
    QCOMPARE(f.DateTimePicker1->date(), QDate(2023, 5, 1));
    QCOMPARE(f.DateTimePicker1->text(), QStringLiteral("05/01/2023"));
    QVERIFY(h.st().settings.contestDate.empty());
    QVERIFY(f.Label9->text().isEmpty());
    QCOMPARE(h.st().settings.bandNumber, 1);
    QCOMPARE(h.st().settings.bandMultiplier, 1);
    QCOMPARE(h.st().settings.bandFolder, std::string("Logs144/"));
    QVERIFY(h.st().settings.bandLabel.empty());
    QVERIFY(!h.st().settings.programFolder.empty() && h.st().settings.programFolder.back() == '/');
    QVERIFY(f.minim_yo->isChecked());
    QCOMPARE(f.SpinEdit1->value(), 1);
    QVERIFY(f.Button2->isHidden());
    QCOMPARE(h.calls, Calls{});
  }

  // Where each control sits on the 597 x 350 client area, in pixels; each row is named after the
  // control's object name. The labels that show a date or a status take their text's size.
  void controlsSitWhereTheAdjudicatorExpectsThem_data() {
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QSize>("size");  // invalid when sized to the text
    const QSize text;
    QTest::newRow("Label1") << QPoint(291, 15) << QSize(197, 21);
    QTest::newRow("DateTimePicker1") << QPoint(344, 44) << QSize(109, 29);
    QTest::newRow("Label9") << QPoint(368, 80) << text;
    QTest::newRow("rgband") << QPoint(136, 8) << QSize(128, 265);
    QTest::newRow("minim_yo") << QPoint(320, 112) << QSize(114, 25);
    QTest::newRow("SpinEdit1") << QPoint(432, 112) << QSize(50, 29);
    QTest::newRow("Button3") << QPoint(333, 176) << QSize(134, 35);
    QTest::newRow("Button2") << QPoint(344, 216) << QSize(75, 25);
    QTest::newRow("StaticText1") << QPoint(40, 288) << text;
    QTest::newRow("pb") << QPoint(0, 330) << QSize(597, 20);
  }
  void controlsSitWhereTheAdjudicatorExpectsThem() {
    QFETCH(QPoint, pos);
    QFETCH(QSize, size);
    Harness h;
    // After a run, so that the date and the status labels hold text.
    h.PickDate(QDate(2023, 5, 6));
    h.ClickBand(0);
    h.PressStart();
    QCOMPARE(h.form->size(), QSize(597, 350));
    auto* w = h.form->findChild<QWidget*>(QTest::currentDataTag());
    QVERIFY(w);
    QCOMPARE(w->pos(), pos);
    if (size.isValid()) QCOMPARE(w->size(), size);
    // Captions and texts show whole, and nothing reaches past the form's edge.
    if (!size.isValid()) QVERIFY(w->width() >= w->sizeHint().width());
    if (w == h.form->Button3) {
      // START keeps its size; the letters of its caption (the blanks around them are padding)
      // fit where the style draws a button's label.
      QStyleOptionButton option;
      option.initFrom(h.form->Button3);
      option.text = h.form->Button3->text();
      const QRect label =
          w->style()->subElementRect(QStyle::SE_PushButtonContents, &option, h.form->Button3);
      const int letters = w->fontMetrics().tightBoundingRect(option.text.trimmed()).width();
      QVERIFY2(
          label.width() >= letters,
          qPrintable(QStringLiteral("letters %1 px in %2 px").arg(letters).arg(label.width())));
    }
    QVERIFY(h.form->rect().contains(w->geometry()));
  }

  void closingTheWindowEndsTheProgram() {
    // A tool window does not count as a main window unless told to.
    Harness h;
    QVERIFY(h.form->testAttribute(Qt::WA_QuitOnClose));
  }

  void datePickSetsContestDates_data() {
    QTest::addColumn<QDate>("picked");
    QTest::addColumn<QString>("contest");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("year");
    QTest::newRow("mid month") << QDate(2023, 5, 6) << "230506"
                               << "230507"
                               << "23";
    QTest::newRow("month end") << QDate(2023, 7, 31) << "230731"
                               << "230801"
                               << "23";
    QTest::newRow("year end") << QDate(2023, 12, 31) << "231231"
                              << "240101"
                              << "23";
    QTest::newRow("leap day") << QDate(2024, 2, 28) << "240228"
                              << "240229"
                              << "24";
  }
  void datePickSetsContestDates() {
    QFETCH(QDate, picked);
    QFETCH(QString, contest);
    QFETCH(QString, second);
    QFETCH(QString, year);
    Harness h;
    h.PickDate(picked);
    QCOMPARE(QString::fromStdString(h.st().settings.contestDate), contest);
    QCOMPARE(QString::fromStdString(h.st().settings.secondDay), second);
    QCOMPARE(QString::fromStdString(h.st().settings.contestYear), year);
    QCOMPARE(h.form->Label9->text(), contest);
    QVERIFY(h.form->Label9->width() >=
            h.form->Label9->sizeHint().width());  // grown to the new text
    QVERIFY(h.form->Button3->isEnabled());        // "< Toate >" is selected from the start
  }

  void keyboardStepOfThePickerIsAPick() {
    Harness h;
    auto* edit = h.form->DateTimePicker1->findChild<QLineEdit*>();
    QVERIFY(edit);
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(4, edit->height() / 2));  // the month
    QTest::keyClick(h.form->DateTimePicker1, Qt::Key_Up);
    QCOMPARE(h.form->DateTimePicker1->date(), QDate(2023, 6, 1));
    QCOMPARE(h.st().settings.contestDate, std::string("230601"));
    QCOMPARE(h.form->Label9->text(), QStringLiteral("230601"));
  }

  // One click on a section of the date makes it the one typed digits go to, as in the system's own
  // pickers; no double click, arrow key or calendar is needed.
  void digitsTypedAfterOneClickSetTheDate_data() {
    QTest::addColumn<int>("at");      // the cursor position the click lands on, in "05/01/2023"
    QTest::addColumn<int>("clicks");  // single clicks on the same place before typing
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("date");
    QTest::newRow("month") << 1 << 1 << "7" << QDate(2023, 7, 1);
    QTest::newRow("day") << 4 << 1 << "15" << QDate(2023, 5, 15);
    QTest::newRow("year") << 8 << 1 << "2024" << QDate(2024, 5, 1);
    QTest::newRow("day clicked again") << 4 << 2 << "28" << QDate(2023, 5, 28);
  }
  void digitsTypedAfterOneClickSetTheDate() {
    QFETCH(int, at);
    QFETCH(int, clicks);
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    Harness h;
    auto* edit = h.form->DateTimePicker1->findChild<QLineEdit*>();
    QVERIFY(edit);
    const int y = edit->height() / 2;
    int x = 0;
    while (x < edit->width() && edit->cursorPositionAt(QPoint(x, y)) != at) ++x;
    QVERIFY(x < edit->width());
    for (int i = 0; i < clicks; ++i) {
      QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(x, y));
      QCoreApplication::processEvents();  // the adjudicator's hand moves to the keyboard
    }
    QTest::keyClicks(h.form->DateTimePicker1, typed);
    QCOMPARE(h.form->DateTimePicker1->date(), date);
    const QString contest = date.toString(QStringLiteral("yyMMdd"));
    QCOMPARE(QString::fromStdString(h.st().settings.contestDate), contest);
    QCOMPARE(h.form->Label9->text(), contest);
  }

  // Which values a band brings is the band table's business; the click must apply the right row.
  void bandClickSetsBandValues_data() {
    QTest::addColumn<int>("item");
    for (int item = 0; item < corvane::kBandCount; ++item)
      QTest::newRow(BandTable()[static_cast<size_t>(item)].caption) << item;
  }
  void bandClickSetsBandValues() {
    QFETCH(int, item);
    const corvane::BandInfo& band = BandTable()[static_cast<size_t>(item)];
    Harness h;
    h.ClickBand(item);
    QCOMPARE(h.st().settings.bandItem, item);
    QCOMPARE(h.st().settings.bandNumber, band.number);
    QCOMPARE(h.st().settings.bandLabel, std::string(band.label));
    QCOMPARE(h.st().settings.bandFolder, std::string(band.folder));
    QCOMPARE(h.st().settings.bandMultiplier, band.multiplier);
    QVERIFY(!h.form->Button3->isEnabled());  // no date picked yet
    h.ClickBand(corvane::kAllBandsItem);     // changes no band value
    QCOMPARE(h.st().settings.bandItem, corvane::kAllBandsItem);
    QCOMPARE(h.st().settings.bandLabel, std::string(band.label));
    QCOMPARE(h.st().settings.bandMultiplier, band.multiplier);
    h.PickDate(QDate(2023, 5, 6));
    h.ClickBand(item);
    QVERIFY(h.form->Button3->isEnabled());
  }

  void clickOnThePickerEnablesStart_data() {
    QTest::addColumn<bool>("onArrow");
    QTest::newRow("text") << false;
    QTest::newRow("drop-down arrow") << true;
  }
  void clickOnThePickerEnablesStart() {
    QFETCH(bool, onArrow);
    Harness h;
    QDateEdit* picker = h.form->DateTimePicker1;
    if (onArrow) {
      QTest::mouseClick(picker, Qt::LeftButton, {},
                        QPoint(picker->width() - 6, picker->height() / 2));
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    } else {
      QTest::mouseClick(picker->findChild<QLineEdit*>(), Qt::LeftButton);
    }
    QVERIFY(h.form->Button3->isEnabled());
    QVERIFY(h.st().settings.contestDate.empty());
    // No contest date yet: START runs nothing and only flashes its caption.
    h.PressStart();
    QCOMPARE(h.calls, Calls{});
    QCOMPARE(h.StartColour(), TForm1::kNavy);
    QVERIFY(!h.form->RunInProgress());
  }

  void oneBandRunsItsThreeStagesOnce() {
    Harness h;
    h.PickDate(QDate(2023, 5, 6));
    h.ClickBand(2);
    std::vector<QString> statusSeen;
    std::vector<int> itemSeen;
    std::vector<QColor> colourSeen;
    h.during = [&](const std::string&, ProgramState& st) {
      statusSeen.push_back(h.form->StaticText1->text());
      itemSeen.push_back(st.settings.bandItem);
      colourSeen.push_back(h.StartColour());
      QCOMPARE(st.settings.bandMultiplier, BandTable()[2].multiplier);
    };
    const auto before = h.clock.Now();
    h.PressStart();
    QCOMPARE(h.calls, BandCalls("1296"));
    const QString loading = Shown(corvane::Unscramble(corvane::texts::kLoading));
    const QString checking = Shown(corvane::Unscramble(corvane::texts::kChecking));
    QCOMPARE(statusSeen, (std::vector<QString>{loading, checking, checking}));
    QCOMPARE(itemSeen, (std::vector<int>{2, 2, 2}));
    QCOMPARE(colourSeen, (std::vector<QColor>(3, TForm1::kRed)));
    QCOMPARE(h.clock.Now() - before,
             std::chrono::steady_clock::duration(std::chrono::milliseconds(900)));
    // After the run: no band selected, the band values stay, the last status text stays.
    QCOMPARE(h.form->rgbandItems->checkedId(), -1);
    QCOMPARE(h.st().settings.bandItem, corvane::kNoItem);
    QCOMPARE(h.st().settings.bandLabel, std::string("1296"));
    QCOMPARE(h.form->StaticText1->text(), Shown(corvane::Unscramble(corvane::texts::kDone)));
    QCOMPARE(h.StartColour(), TForm1::kNavy);
    QVERIFY(!h.form->RunInProgress());
    // A new run needs a new band selection.
    h.PressStart();
    QCOMPARE(h.calls, BandCalls("1296"));
  }

  void allBandsRunInOrderAndShowTheTime() {
    Harness h;
    h.PickDate(QDate(2023, 5, 6));
    std::vector<int> multipliers;
    h.during = [&](const std::string& call, ProgramState& st) {
      if (call.rfind("load ", 0) == 0) multipliers.push_back(st.settings.bandMultiplier);
      // The pauses come to 6.902 s; the stages take the rest of 125 s.
      if (call == "check 1296") h.clock.Advance(std::chrono::milliseconds(125000 - 6902));
    };
    h.PressStart();
    QCOMPARE(h.calls, AllBandCalls());
    std::vector<int> inTable;
    for (const corvane::BandInfo& band : BandTable()) inTable.push_back(band.multiplier);
    QCOMPARE(multipliers, inTable);
    QCOMPARE(h.form->StaticText1->text(),
             Shown(corvane::Unscramble(corvane::texts::kElapsed)) + "2_min  5_sec");
    QCOMPARE(h.form->rgbandItems->checkedId(), -1);
    QCOMPARE(h.st().settings.bandLabel, std::string("24200"));
    h.PressStart();
    QCOMPARE(h.calls.size(), AllBandCalls().size());
  }

  void spinEditDrivesTheMinimumYoBox() {
    Harness h;
    QSpinBox* spin = h.form->SpinEdit1;
    QCheckBox* box = h.form->minim_yo;
    struct Step {
      Qt::Key key;
      int value;
      bool ticked;
    };
    const Step steps[] = {{Qt::Key_Down, 0, false},
                          {Qt::Key_Down, 0, false},
                          {Qt::Key_Up, 1, true},
                          {Qt::Key_Up, 2, true},
                          {Qt::Key_Up, 3, true}};
    spin->setFocus();
    for (const Step& s : steps) {
      QTest::keyClick(spin, s.key);
      QCOMPARE(spin->value(), s.value);
      QCOMPARE(box->isChecked(), s.ticked);
    }
    // By hand the box changes alone; the run takes both as they are.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QVERIFY(!box->isChecked());
    QCOMPARE(spin->value(), 3);
    bool ruleSeen = true;
    int countSeen = -1;
    h.during = [&](const std::string&, ProgramState& st) {
      ruleSeen = st.settings.minimYo;
      countSeen = st.settings.minimYoCount;
    };
    h.PickDate(QDate(2023, 5, 6));
    h.ClickBand(0);
    h.PressStart();
    QCOMPARE(ruleSeen, false);
    QCOMPARE(countSeen, 3);
  }

  void stageErrorEndsTheRun_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("callsMade");
    QTest::newRow("load of the first band") << corvane::kAllBandsItem << "load 144" << 1;
    QTest::newRow("cross-check mid way") << corvane::kAllBandsItem << "check 432" << 5;
    QTest::newRow("ranking of the last band") << corvane::kAllBandsItem << "rank 24200" << 21;
    QTest::newRow("one band") << 3 << "rank 2300" << 3;
  }
  // Another program writing into the folder: said at once, nothing runs, the window stays usable;
  // once the folder is free a run goes ahead and first clears what a killed run left there.
  void busyOutputFolderIsSaidAndStartsNothing() {
    corvane::testing::TempFolder folder;
    Harness h;
    h.st().settings.outputFolder = folder.Path();
    h.PickDate(QDate(2023, 5, 6));
    h.ClickBand(0);
    {
      corvane::FolderLock other;
      QVERIFY(other.Take(folder.Path(), corvane::FolderLock::Wait::No).Ok());
      h.PressStart();
      QCOMPARE(h.errors,
               (std::vector<std::string>{"Another run is writing into the folder " + folder.Path() +
                                         "; start again when it is done."}));
      QVERIFY(h.calls.empty());
      QVERIFY(!h.form->RunInProgress());
    }
    const std::string leftover = folder.File(".corvane-tmp-Lista_OK_144.pdf.Ab12Cd");
    corvane::testing::WriteBytes(leftover, "half a document");
    h.PressStart();
    QCOMPARE(int(h.calls.size()), 3);
    QVERIFY(!std::filesystem::exists(leftover));
  }

  void stageErrorEndsTheRun() {
    QFETCH(int, item);
    QFETCH(QString, failing);
    QFETCH(int, callsMade);
    Harness h;
    h.PickDate(QDate(2023, 5, 6));
    if (item != corvane::kAllBandsItem) h.ClickBand(item);
    h.during = [&](const std::string& call, ProgramState&) {
      if (call == failing.toStdString())
        throw std::runtime_error("Cannot read Logs144/YO9XYZ.edi: \xC8");
    };
    QString statusAtError = QStringLiteral("(no error shown)");
    h.form->SetErrorDisplay([&](const std::string& message) {
      h.errors.push_back(message);
      statusAtError = h.form->StaticText1->text();
    });
    h.PressStart();
    // Nothing claims work in progress any more, neither under the message nor after it.
    QCOMPARE(statusAtError, QString());
    QCOMPARE(h.form->StaticText1->text(), QString());
    QCOMPARE(int(h.calls.size()), callsMade);
    QCOMPARE(QString::fromStdString(h.calls.back()), failing);
    // The error's own text, then the band whose stage failed.
    const std::string band = failing.toStdString().substr(failing.indexOf(' ') + 1);
    QCOMPARE(h.errors,
             (std::vector<std::string>{"Cannot read Logs144/YO9XYZ.edi: \xC8 (" + band + " MHz)"}));
    QVERIFY(!h.form->RunInProgress());
    QCOMPARE(h.StartColour(), TForm1::kNavy);
    QVERIFY(!h.form->StaticText1->text().startsWith(
        Shown(corvane::Unscramble(corvane::texts::kElapsed))));
    // The program goes on: a new band and START make a whole new run.
    h.during = nullptr;
    h.calls.clear();
    h.ClickBand(1);
    h.PressStart();
    QCOMPARE(h.calls, BandCalls("432"));
    QCOMPARE(int(h.errors.size()), 1);
  }

  void inputDuringARunLeavesTheRunAlone_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("interrupted");
    QTest::addColumn<Calls>("expected");
    QTest::newRow("one band") << 2 << "load 1296" << BandCalls("1296");
    QTest::newRow("all bands") << corvane::kAllBandsItem << "load 432" << AllBandCalls();
  }
  void inputDuringARunLeavesTheRunAlone() {
    QFETCH(int, item);
    QFETCH(QString, interrupted);
    QFETCH(Calls, expected);
    Harness h;
    h.PickDate(QDate(2023, 5, 6));
    if (item != corvane::kAllBandsItem) h.ClickBand(item);
    std::vector<std::string> datesSeen;
    bool interferenceDone = false;
    h.during = [&](const std::string& call, ProgramState& st) {
      datesSeen.push_back(st.settings.contestDate);
      if (call == interrupted.toStdString() && !interferenceDone) {
        interferenceDone = true;
        h.PressStart();
        h.ClickBand(5);
        h.PickDate(QDate(2023, 6, 10));
        QCOMPARE(st.settings.contestDate, std::string("230506"));
      }
      // The selector shows the band being run, whatever was clicked.
      QCOMPARE(h.form->rgbandItems->checkedId(), st.settings.bandItem);
      // The band the stage runs for, its label and the item the cross-check re-applies agree.
      QCOMPARE(st.settings.bandLabel, call.substr(call.find(' ') + 1));
      QVERIFY(st.settings.bandItem >= 0 && st.settings.bandItem < corvane::kBandCount);
      QCOMPARE(st.settings.bandLabel,
               std::string(BandTable()[static_cast<size_t>(st.settings.bandItem)].label));
    };
    h.PressStart();
    QVERIFY(interferenceDone);
    QCOMPARE(h.calls, expected);
    QCOMPARE(datesSeen, std::vector<std::string>(expected.size(), "230506"));
    // The date picked during the run counts once it has ended.
    QCOMPARE(h.st().settings.contestDate, std::string("230610"));
    QCOMPARE(h.form->Label9->text(), QStringLiteral("230610"));
    QVERIFY(h.errors.empty());
  }

  // Clicks made while the window is busy come in only once the event loop runs again: here, posted
  // from inside a stage, they arrive after the stages have returned. None may start a run, and the
  // selector ends as every run leaves it, with no band selected.
  void staleClicksStartNoRun_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("postedIn");
    QTest::addColumn<bool>("spaceBar");  // START pressed with the space bar rather than clicked
    QTest::addColumn<Calls>("expected");
    const int all = corvane::kAllBandsItem;
    QTest::newRow("one band, in its ranking") << 2 << "rank 1296" << false << BandCalls("1296");
    QTest::newRow("one band, START by keyboard") << 2 << "rank 1296" << true << BandCalls("1296");
    QTest::newRow("all bands, in the last ranking")
        << all << "rank 24200" << false << AllBandCalls();
    QTest::newRow("all bands, mid run") << all << "check 432" << false << AllBandCalls();
  }
  void staleClicksStartNoRun() {
    QFETCH(int, item);
    QFETCH(QString, postedIn);
    QFETCH(bool, spaceBar);
    QFETCH(Calls, expected);
    Harness h;
    h.PickDate(QDate(2023, 5, 6));
    if (item != corvane::kAllBandsItem) h.ClickBand(item);
    bool posted = false;
    h.during = [&](const std::string& call, ProgramState&) {
      if (call != postedIn.toStdString()) return;
      posted = true;
      QAbstractButton* radio = h.form->rgbandItems->button(5);
      PostClick(radio, OnRadio(radio));
      if (spaceBar)
        PostKey(h.form->Button3, Qt::Key_Space);
      else
        PostClick(h.form->Button3, h.form->Button3->rect().center());
    };
    h.PressStart();
    QTest::qWait(20);  // anything still queued comes in now
    QVERIFY(posted);
    QCOMPARE(h.calls, expected);
    QCOMPARE(h.form->rgbandItems->checkedId(), -1);
    QCOMPARE(h.st().settings.bandItem, corvane::kNoItem);
    QCOMPARE(h.st().settings.bandLabel, expected.back().substr(5));
    QVERIFY(!h.form->RunInProgress());
    // Clicks made once the window is idle again work as ever.
    h.during = nullptr;
    h.ClickBand(0);
    h.PressStart();
    QCOMPARE(h.calls.size(), expected.size() + 3);
    QCOMPARE(h.calls.back(), std::string("rank 144"));
  }

  // A close asked for during a run: the window says it will close once the band in progress is
  // done, begins no other band, and closes; the lists stay until the stages are done with them.
  void closeDuringARunFinishesTheBandThenCloses_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("closedIn");
    QTest::addColumn<bool>("queued");  // asked for while the window was busy
    QTest::addColumn<Calls>("expected");
    Calls twoBands = BandCalls("144");
    for (const std::string& c : BandCalls("432")) twoBands.push_back(c);
    const int all = corvane::kAllBandsItem;
    QTest::newRow("one band") << 0 << "check 144" << false << BandCalls("144");
    QTest::newRow("all bands, in the second") << all << "check 432" << false << twoBands;
    QTest::newRow("all bands, queued in a ranking")
        << all << "rank 144" << true << BandCalls("144");
  }
  void closeDuringARunFinishesTheBandThenCloses() {
    QFETCH(int, item);
    QFETCH(QString, closedIn);
    QFETCH(bool, queued);
    QFETCH(Calls, expected);
    Harness h;
    h.PickDate(QDate(2023, 5, 6));
    if (item != corvane::kAllBandsItem) h.ClickBand(item);
    const QString closing = Shown(corvane::Unscramble(corvane::texts::kClosingAfterBand));
    bool closed = false;
    std::vector<QString> statusAfterClose;
    std::vector<bool> visibleAfterClose;
    int linesInLastStage = -1;
    h.during = [&](const std::string& call, ProgramState& st) {
      if (closed) {
        statusAfterClose.push_back(h.form->StaticText1->text());
        visibleAfterClose.push_back(h.form->isVisible());
        linesInLastStage = st.lists.RankingList.Count();
      }
      if (call != closedIn.toStdString()) return;
      closed = true;
      st.lists.RankingList.Add("SOSB 100 YO2ABC");
      if (queued)
        QCoreApplication::postEvent(h.form->windowHandle(), new QCloseEvent);
      else
        h.form->close();
    };
    h.PressStart();
    QCOMPARE(h.calls, expected);
    if (!queued) {
      QCOMPARE(statusAfterClose, std::vector<QString>(statusAfterClose.size(), closing));
      QCOMPARE(visibleAfterClose, std::vector<bool>(visibleAfterClose.size(), true));
      QCOMPARE(linesInLastStage, 1);  // not released under the stage
    }
    QCOMPARE(h.form->StaticText1->text(), closing);
    QTRY_VERIFY(!h.form->isVisible());
    QCOMPARE(h.st().lists.RankingList.Count(), 0);
  }

  // The program's own stages: while the documents are written the window takes input, and a date
  // picked or a band clicked then counts only after the run, in no file name and no document of it.
  void documentsOfARunKeepItsDateAndBand() {
    namespace fs = std::filesystem;
    corvane::testing::TempFolder folder;
    const std::string program = folder.File("program"), out = folder.File("out");
    fs::create_directories(program + "/_Res");
    fs::create_directories(out);
    fs::copy(CORVANE_TINY_CONTEST "/Logs144", program + "/Logs144");
    fs::copy_file(CORVANE_LETTERHEAD, program + "/_Res/Antet_VLQ.png");
    Harness h(true);
    h.st().settings.programFolder = program + "/";
    h.st().settings.outputFolder = out;
    // Every point where a stage lets events through lets them through, however fast the run.
    qint64 ms = 0;
    h.form->Port().SetMsecSource([&ms] { return ms += corvane::QtWindowPort::kEventInterval; });
    h.PickDate(QDate(2023, 5, 6));
    h.ClickBand(0);

    // The adjudicator acts the moment the bar shows a document being written.
    bool acted = false;
    QTimer adjudicator;
    adjudicator.setInterval(0);
    QObject::connect(&adjudicator, &QTimer::timeout, [&] {
      if (acted || !h.form->RunInProgress() ||
          h.form->pb->maximum() != corvane::QtWindowPort::kDocumentSteps)
        return;
      acted = true;
      h.ClickBand(5);
      h.PickDate(QDate(2024, 6, 10));
    });
    adjudicator.start();
    h.PressStart();
    adjudicator.stop();
    QVERIFY(acted);

    QCOMPARE(h.st().record.writtenFiles,
             (Calls{out + "/Lista_OK_144.pdf", out + "/Lista_Erori_144.pdf",
                    out + "/CLASAMENT-YO.pdf", out + "/CLASAMENT-WW.pdf"}));
    QVERIFY(!fs::exists(out + "/Lista_OK_10300.pdf"));
    const std::string world = corvane::testing::PdfText(out + "/CLASAMENT-WW.pdf");
    QVERIFY2(world.find("Editia 2023") != std::string::npos, world.c_str());
    QVERIFY(world.find("2024") == std::string::npos);
    // Afterwards the pick counts; the band clicked during the run does not.
    QCOMPARE(h.st().settings.contestDate, std::string("240610"));
    QCOMPARE(h.form->Label9->text(), QStringLiteral("240610"));
    QCOMPARE(h.form->rgbandItems->checkedId(), -1);
    QCOMPARE(h.st().settings.bandLabel, std::string("144"));
    QVERIFY(h.errors.empty());
  }

  // The window reads the committee's decisions file of its folder at every START: a wrong one is
  // shown as the batch command says it and nothing runs; a good one decides the run.
  void startReadsTheDecisionsFileOfTheProgramFolder() {
    namespace fs = std::filesystem;
    corvane::testing::TempFolder folder;
    const std::string program = folder.File("program"), out = folder.File("out");
    fs::create_directories(program + "/_Res");
    fs::create_directories(out);
    fs::copy(CORVANE_TINY_CONTEST "/Logs144", program + "/Logs144");
    fs::copy_file(CORVANE_LETTERHEAD, program + "/_Res/Antet_VLQ.png");
    const std::string file = program + "/adjudication.toml";
    corvane::testing::WriteBytes(file,
                                 "[[decision]]\nid = \"D1\"\nkind = \"category\"\n"
                                 "station = \"YO3BBB\"\ncategory = \"MOSB\"\n"
                                 "reason = \"club\"\ncolour = 1\n");
    Harness h(true);
    h.st().settings.programFolder = program + "/";
    h.st().settings.outputFolder = out;
    h.PickDate(QDate(2023, 5, 6));
    h.ClickBand(0);
    h.PressStart();
    QCOMPARE(h.errors, (Calls{file + ":7:1: unknown key \"colour\" for the kind category"}));
    QVERIFY(h.st().record.writtenFiles.empty());

    corvane::testing::WriteBytes(file,
                                 "[[decision]]\nid = \"D1\"\nkind = \"category\"\n"
                                 "station = \"YO3BBB\"\ncategory = \"MOSB\"\n"
                                 "reason = \"club\"\n");
    h.errors.clear();
    h.ClickBand(0);
    h.PressStart();
    QVERIFY(h.errors.empty());
    QCOMPARE(h.st().record.writtenFiles.back(), out + "/DECIZII.pdf");
    const std::string world = corvane::testing::PdfText(out + "/CLASAMENT-WW.pdf");
    const size_t mosb = world.find("Categoria MOSB 144");
    QVERIFY2(mosb != std::string::npos && world.find("YO3BBB", mosb) != std::string::npos,
             world.c_str());
  }

  // The files a run could not adjudicate are told once, when the whole run is over, at most 20 by
  // name.
  void intakeNotesAreToldWhenTheRunEnds_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<Noted>("noted");
    QTest::addColumn<Calls>("lines");  // of the one notice; empty: no notice
    const int all = corvane::kAllBandsItem;
    QTest::newRow("one band, a skipped file")
        << 2 << Noted{{"1296", 1}} << Calls{kNoticeHead, SkippedLine("1296", 1)};
    QTest::newRow("all bands, two with notes")
        << all << Noted{{"144", 1}, {"1296", 2}}
        << Calls{kNoticeHead, SkippedLine("144", 1), SkippedLine("1296", 1),
                 SkippedLine("1296", 2)};
    QTest::newRow("one band, clean") << 0 << Noted{} << Calls{};
    QTest::newRow("all bands, clean") << all << Noted{} << Calls{};
    Calls twenty{kNoticeHead};
    for (int i = 1; i <= 20; ++i) twenty.push_back(SkippedLine("432", i));
    QTest::newRow("twenty notes, all named") << 1 << Noted{{"432", 20}} << twenty;
    Calls more = twenty;
    more.push_back("... and 5 more");
    QTest::newRow("twenty-five notes") << 1 << Noted{{"432", 25}} << more;
    Calls across{kNoticeHead};
    for (int i = 1; i <= 15; ++i) across.push_back(SkippedLine("144", i));
    for (int i = 1; i <= 5; ++i) across.push_back(SkippedLine("2300", i));
    across.push_back("... and 7 more");
    QTest::newRow("the limit spans bands")
        << all << Noted{{"144", 15}, {"2300", 10}, {"24200", 2}} << across;
  }
  void intakeNotesAreToldWhenTheRunEnds() {
    QFETCH(int, item);
    QFETCH(Noted, noted);
    QFETCH(Calls, lines);
    Harness h;
    h.PickDate(QDate(2023, 5, 6));
    if (item != corvane::kAllBandsItem) h.ClickBand(item);
    std::vector<size_t> noticesDuring;
    h.during = [&](const std::string& call, ProgramState& st) {
      noticesDuring.push_back(h.notices.size());
      if (call.rfind("load ", 0) != 0) return;
      const auto it = noted.find(st.settings.bandLabel);
      st.record.intake.push_back(LoadOf(st.settings, it == noted.end() ? 0 : it->second));
    };
    h.PressStart();
    QCOMPARE(noticesDuring, std::vector<size_t>(h.calls.size(), 0));
    QCOMPARE(h.notices.size(), lines.empty() ? size_t{0} : size_t{1});
    if (!lines.empty()) QCOMPARE(Lines(h.notices[0]), lines);
    QVERIFY(h.errors.empty());
    // The next run starts with no files of its own yet: nothing of this one is told again.
    h.during = nullptr;
    h.ClickBand(0);
    h.PressStart();
    QCOMPARE(h.calls.size(), noticesDuring.size() + 3);
    QCOMPARE(h.notices.size(), lines.empty() ? size_t{0} : size_t{1});
  }

  // The run's warnings open the notice on their own and come before the notes; the first lines
  // show, and the details area holds every line, so that no advice hides under "... and N more".
  void warningsAreToldBeforeTheNotesAndEveryLineCanBeRead_data() {
    QTest::addColumn<int>("notes");
    QTest::addColumn<Calls>("lines");
    QTest::addColumn<Calls>("details");  // empty: no details area
    const Calls warnings{kWarningHead, "144 MHz: YO2AAA sent 2 logs", "the rankings hold 144 MHz"};
    QTest::newRow("warnings alone") << 0 << warnings << Calls{};
    Calls both = warnings, all = warnings;
    both.push_back(kNoticeHead);
    all.push_back(kNoticeHead);
    for (int i = 1; i <= 25; ++i) {
      if (i <= 18) both.push_back(SkippedLine("144", i));
      all.push_back(SkippedLine("144", i));
    }
    both.push_back("... and 7 more");
    QTest::newRow("warnings and more notes than show") << 25 << both << all;
  }
  void warningsAreToldBeforeTheNotesAndEveryLineCanBeRead() {
    QFETCH(int, notes);
    QFETCH(Calls, lines);
    QFETCH(Calls, details);
    Harness h;
    h.PickDate(QDate(2023, 5, 6));
    h.ClickBand(0);
    h.during = [&](const std::string& call, ProgramState& st) {
      if (call.rfind("load ", 0) != 0) return;
      st.record.intake.push_back(LoadOf(st.settings, notes));
      st.record.warnings.push_back({"second_log", "144", {}, "144 MHz: YO2AAA sent 2 logs"});
      st.record.warnings.push_back({"partial_rankings", "", {}, "the rankings hold 144 MHz"});
    };
    h.PressStart();
    QCOMPARE(h.notices.size(), size_t{1});
    QCOMPARE(Lines(h.notices[0]), lines);
    QCOMPARE(h.noticeDetails[0].empty() ? Calls{} : Lines(h.noticeDetails[0]), details);
    // The next run tells only its own.
    h.during = nullptr;
    h.ClickBand(0);
    h.PressStart();
    QCOMPARE(h.notices.size(), size_t{1});
  }

  void intakeNoticeFollowsAStageError_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("failing");
    QTest::newRow("one band, cross-check fails") << 0 << "check 144";
    QTest::newRow("all bands, load of the second band fails")
        << corvane::kAllBandsItem << "load 432";
  }
  void intakeNoticeFollowsAStageError() {
    QFETCH(int, item);
    QFETCH(QString, failing);
    Harness h;
    h.PickDate(QDate(2023, 5, 6));
    if (item != corvane::kAllBandsItem) h.ClickBand(item);
    h.during = [&](const std::string& call, ProgramState& st) {
      if (call == "load 144") {
        st.record.intake.push_back(LoadOf(st.settings, 1));
        h.PickDate(QDate(2023, 6, 10));  // applied when the run ends
      }
      if (call == failing.toStdString()) throw std::runtime_error("Cannot read Logs144/x.edi");
    };
    QString dateAtNotice;
    h.form->Port().SetNoticeDisplay([&](const QString& text, const QString&) {
      h.notices.push_back(text.toStdString());
      h.dialogs.push_back("notice");
      dateAtNotice = h.form->Label9->text();
    });
    h.PressStart();
    QCOMPARE(QString::fromStdString(h.calls.back()), failing);
    QCOMPARE(h.dialogs, (Calls{"error", "notice"}));
    QCOMPARE(Lines(h.notices[0]), (Calls{kNoticeHead, SkippedLine("144", 1)}));
    QCOMPARE(dateAtNotice, QStringLiteral("230610"));
  }

  void stagesHangOffHiddenMenuItems_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("call");
    QTest::newRow("Load_Logs") << "Load_Logs"
                               << "load 2300";
    QTest::newRow("Verif_X") << "Verif_X"
                             << "check 2300";
    QTest::newRow("Clasament") << "Clasament"
                               << "rank 2300";
  }
  void stagesHangOffHiddenMenuItems() {
    QFETCH(QString, name);
    QFETCH(QString, call);
    Harness h;
    h.ClickBand(3);
    QVERIFY(h.form->MainMenu1->isHidden());
    auto* action = h.form->findChild<QAction*>(name);
    QVERIFY(action);
    QVERIFY(!action->isVisible());
    QCOMPARE(action->text(), name);
    action->trigger();
    QCOMPARE(h.calls, Calls{call.toStdString()});
  }
};

int RunForm1Test(int argc, char** argv) {
  Form1Test test;
  return QTest::qExec(&test, argc, argv);
}

#include "form1_test.moc"
