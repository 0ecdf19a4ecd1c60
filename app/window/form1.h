// The main window: the date picker, the band selector, the minimum-YO controls, START and the
// progress display. Its handlers carry the whole flow; the three stages hang off hidden menu items.
#pragma once

#include <QColor>
#include <QDate>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/pipeline.h"
#include "platform/clock.h"
#include "state/state.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace corvane {

class QtWindowPort;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Shows a stage's error message (bytes as the stage gave them).
  using ErrorDisplay = std::function<void(const std::string& message)>;

  // A null clock means the system clock. FormCreate runs here.
  // `stages`: what the three hidden menu items run; tests put their own here.
  explicit TForm1(Clock* clock = nullptr, Stages stages = BandStages(), QWidget* parent = nullptr);
  ~TForm1() override;

  ProgramState& State() { return *state_; }
  QtWindowPort& Port() { return *port_; }
  void SetErrorDisplay(ErrorDisplay display) { showError_ = std::move(display); }
  // True from a press of START (or Button2) until its last stage has returned.
  bool RunInProgress() const { return running_; }

  static const QColor kNavy;
  static const QColor kRed;

  // Controls, under the names the handlers use (also their objectName).
  QLabel* Label1;
  QDateEdit* DateTimePicker1;
  QLabel* Label9;
  QGroupBox* rgband;
  QButtonGroup* rgbandItems;
  QCheckBox* minim_yo;
  QSpinBox* SpinEdit1;
  QPushButton* Button3;
  QPushButton* Button2;
  QLabel* StaticText1;
  QProgressBar* pb;
  QMenuBar* MainMenu1;
  QAction* Load_Logs;
  QAction* Verif_X;
  QAction* Clasament;

 public slots:
  void FormCreate();
  void FormClick();
  bool FormCloseQuery();
  void DateTimePicker1Change(QDate date);
  void DateTimePicker1Click();
  void rgbandClick();
  void minim_yoChange();
  void SpinEdit1Change(int value);
  void Button2Click();
  void Button3Click();
  void Load_LogsClick();
  void Verif_XClick();
  void ClasamentClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  bool IsRunControl(QObject* watched) const;
  void SelectClickedSection();
  int SelectedItem() const;  // kNoItem when no item is selected
  void SelectItem(int item);
  void ClearBandSelector();
  void ApplySelectedBand();
  void ApplyDate(QDate date);
  void RunOneBand();
  void RunStage(Stage stage);
  QAction* MenuItemOf(Stage stage) const;
  void Pause(int ms);
  void ShowStatus(const std::string& text);
  void SetStartColour(const QColor& colour);
  void BeginRun();
  void EndRun();
  void TellIntakeNotes();

  SystemClock systemClock_;
  Clock* clock_;
  Stages stages_;
  std::unique_ptr<QtWindowPort> port_;
  std::unique_ptr<ProgramState> state_;  // made once the window port has its controls
  ErrorDisplay showError_;
  QLineEdit* pickerEdit_ = nullptr;  // the date picker's text

  bool running_ = false;                // a run is in progress: its band and dates are fixed
  bool bandRunning_ = false;            // the one-band pipeline is in progress
  std::optional<std::string> failure_;  // the error that ended the run in progress
  std::optional<QDate> pendingDate_;    // picked during a run, applied when it ends
  bool closePending_ = false;           // close asked for during a run
};

}  // namespace corvane
