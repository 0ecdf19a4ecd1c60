#include "app/window/form1.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStringDecoder>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <vector>

#include "intake/decided_logs.h"
#include "intake/guards.h"
#include "platform/fs.h"
#include "platform/qt/qt_window_port.h"
#include "platform/temp_files.h"
#include "publish/run_folder.h"
#include "rules/scramble.h"
#include "state/texts.h"

namespace corvane {

namespace {

const char kCaption[] = "   Program   Corvane  (2023)";
const char kStartCaption[] = "   S T A R T   ";
// Qt has no role for an inactive window caption; this is the usual system colour of one.
const QColor kInactiveCaption(191, 205, 219);
// Beyond this many lines a message box outgrows the screen; the rest are only counted.
constexpr size_t kNoticeLines = 20;
// The longest a run's end spends taking in the input queued while the window was busy.
constexpr int kStaleInputMs = 50;

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return true;
    default:
      return false;
  }
}

QString FromBytes(const std::string& bytes) {
  // File names in messages are UTF-8 here; anything else is taken as single-byte text.
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (utf8.hasError())
    text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return text;
}

QFont BoldPixelFont(QFont font, int pixels) {
  font.setPixelSize(pixels);
  font.setBold(true);
  return font;
}

void SetTextColour(QWidget* w, QPalette::ColorRole role, const QColor& colour) {
  QPalette p = w->palette();
  // The disabled group keeps its greyed colour so a disabled START still looks disabled.
  p.setColor(QPalette::Active, role, colour);
  p.setColor(QPalette::Inactive, role, colour);
  w->setPalette(p);
}

}  // namespace

const QColor TForm1::kNavy(0, 0, 128);
const QColor TForm1::kRed(255, 0, 0);

TForm1::TForm1(Clock* clock, Stages stages, QWidget* parent)
    : QWidget(parent), clock_(clock ? clock : &systemClock_), stages_(std::move(stages)) {
  BuildControls();
  port_ = std::make_unique<QtWindowPort>(pb, this, StaticText1);
  state_ = std::make_unique<ProgramState>(*port_, *clock_);
  showError_ = [this](const std::string& message) {
    QMessageBox::critical(this, QCoreApplication::applicationName(), FromBytes(message));
  };
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::BuildControls() {
  setObjectName("Form1");
  // A fixed tool-window frame; a tool window would not end the program when closed unless told to.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setAttribute(Qt::WA_QuitOnClose, true);
  setFixedSize(597, 350);
  QPalette back = palette();
  back.setColor(QPalette::Window, kInactiveCaption);
  setPalette(back);
  setAutoFillBackground(true);

  Label1 = new QLabel(QStringLiteral("Selectati prima zi de concurs"), this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(291, 15, 197, 21);

  DateTimePicker1 = new QDateEdit(this);
  DateTimePicker1->setObjectName("DateTimePicker1");
  DateTimePicker1->setGeometry(344, 44, 109, 29);
  DateTimePicker1->setCalendarPopup(true);
  DateTimePicker1->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
  DateTimePicker1->installEventFilter(this);
  pickerEdit_ = DateTimePicker1->findChild<QLineEdit*>();
  if (pickerEdit_) pickerEdit_->installEventFilter(this);
  connect(DateTimePicker1, &QDateEdit::dateChanged, this, &TForm1::DateTimePicker1Change);

  Label9 = new QLabel(this);
  Label9->setObjectName("Label9");
  Label9->setTextFormat(Qt::PlainText);
  Label9->setFont(BoldPixelFont(Label9->font(), QFontInfo(Label9->font()).pixelSize()));
  SetTextColour(Label9, QPalette::WindowText, kRed);
  Label9->move(368, 80);
  Label9->adjustSize();

  rgband = new QGroupBox(QStringLiteral("Banda"), this);
  rgband->setObjectName("rgband");
  rgband->setGeometry(136, 8, 128, 265);
  rgbandItems = new QButtonGroup(rgband);
  rgbandItems->setObjectName("rgbandItems");
  auto* column = new QVBoxLayout(rgband);
  const auto& items = BandSelectorItems();
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    auto* radio = new QRadioButton(QString::fromLatin1(items[static_cast<size_t>(i)]), rgband);
    radio->setObjectName(QStringLiteral("rgband_%1").arg(i));
    rgbandItems->addButton(radio, i);
    radio->installEventFilter(this);
    column->addWidget(radio);
  }
  rgbandItems->button(kAllBandsItem)->setChecked(true);
  connect(rgbandItems, &QButtonGroup::idClicked, this, &TForm1::rgbandClick);

  minim_yo = new QCheckBox(QStringLiteral("Minim_yo = "), this);
  minim_yo->setObjectName("minim_yo");
  minim_yo->setGeometry(320, 112, 114, 25);
  minim_yo->setChecked(true);
  connect(minim_yo, &QCheckBox::toggled, this, &TForm1::minim_yoChange);

  SpinEdit1 = new QSpinBox(this);
  SpinEdit1->setObjectName("SpinEdit1");
  SpinEdit1->setGeometry(432, 112, 50, 29);
  SpinEdit1->setRange(0, 5);
  SpinEdit1->setValue(1);
  connect(SpinEdit1, &QSpinBox::valueChanged, this, &TForm1::SpinEdit1Change);

  Button3 = new QPushButton(QString::fromLatin1(kStartCaption), this);
  Button3->setObjectName("Button3");
  Button3->setFont(BoldPixelFont(Button3->font(), 19));
  SetTextColour(Button3, QPalette::ButtonText, kNavy);
  Button3->setGeometry(333, 176, 134, 35);
  Button3->setEnabled(false);
  Button3->installEventFilter(this);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);

  Button2 = new QPushButton(QStringLiteral("Button2"), this);
  Button2->setObjectName("Button2");
  Button2->setGeometry(344, 216, 75, 25);
  Button2->hide();
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

  StaticText1 = new QLabel(this);
  StaticText1->setObjectName("StaticText1");
  StaticText1->setTextFormat(Qt::PlainText);
  QFont status(QStringLiteral("Segoe UI Semibold"));
  status.setStyleHint(QFont::SansSerif);
  StaticText1->setFont(BoldPixelFont(status, 19));
  SetTextColour(StaticText1, QPalette::WindowText, kNavy);
  StaticText1->move(40, 288);
  StaticText1->adjustSize();

  pb = new QProgressBar(this);
  pb->setObjectName("pb");
  pb->setGeometry(0, 330, 597, 20);
  pb->setRange(0, 100);
  pb->setValue(0);
  pb->setTextVisible(false);

  // The menu only carries the stages; the user never sees it.
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  auto addStage = [this](const char* name, void (TForm1::*handler)()) {
    auto* action = new QAction(QString::fromLatin1(name), this);
    action->setObjectName(QString::fromLatin1(name));
    action->setVisible(false);
    MainMenu1->addAction(action);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  for (const StageEntry& s : stages_) {
    switch (s.stage) {
      case Stage::Load:
        Load_Logs = addStage(s.menuItem, &TForm1::Load_LogsClick);
        break;
      case Stage::CrossCheck:
        Verif_X = addStage(s.menuItem, &TForm1::Verif_XClick);
        break;
      case Stage::Ranking:
        Clasament = addStage(s.menuItem, &TForm1::ClasamentClick);
        break;
    }
  }
  MainMenu1->hide();

  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TForm1::FormCreate() {
  state_->settings.programFolder =
      ProgramFolder(QCoreApplication::applicationFilePath().toLocal8Bit().constData());
  {
    // Showing today's date is not the user's choice of contest date.
    const QSignalBlocker quiet(DateTimePicker1);
    const CalendarDate today = clock_->Today();
    DateTimePicker1->setDate(QDate(today.year, today.month, today.day));
  }
  setWindowTitle(QString::fromLatin1(kCaption));
  // The program-long lists start empty with the state; a band label comes with the first selection.
  state_->settings.bandNumber = 1;
  state_->settings.bandMultiplier = 1;
  state_->settings.bandFolder = BandTable()[0].folder;
  state_->settings.bandItem = SelectedItem();
}

void TForm1::FormClick() {}

void TForm1::minim_yoChange() {}

bool TForm1::FormCloseQuery() {
  state_->lists.RankingList.Clear();
  state_->lists.StationTable.Clear();
  return true;
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (running_) {
    // The stages are still using the lists: the band in progress is finished, no other is begun,
    // and then the window closes.
    if (!closePending_) port_->SetStatusText(Unscramble(texts::kClosingAfterBand));
    closePending_ = true;
    event->ignore();
    return;
  }
  if (FormCloseQuery())
    event->accept();
  else
    event->ignore();
}

void TForm1::mousePressEvent(QMouseEvent* event) {
  FormClick();
  QWidget::mousePressEvent(event);
}

bool TForm1::IsRunControl(QObject* watched) const {
  if (watched == Button3) return true;
  for (QAbstractButton* b : rgbandItems->buttons())
    if (watched == b) return true;
  return false;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // During a run START and the band selector take no input, whether it comes in where a stage lets
  // events through or was queued while the window was busy: none may start a run, nor show a band
  // that is not the one being run.
  if (running_ && IsUserInput(event->type()) && IsRunControl(watched)) return true;
  if (event->type() == QEvent::MouseButtonPress &&
      (watched == DateTimePicker1 || watched->parent() == DateTimePicker1))
    DateTimePicker1Click();
  if (event->type() == QEvent::MouseButtonRelease && watched == pickerEdit_ &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    // Once the click is done with, the section under it is selected: typed digits then replace
    // it, as in a picker of the system's own.
    QMetaObject::invokeMethod(this, &TForm1::SelectClickedSection, Qt::QueuedConnection);
  return QWidget::eventFilter(watched, event);
}

void TForm1::SelectClickedSection() {
  // A selection dragged by hand is left as it is.
  if (pickerEdit_ && !pickerEdit_->hasSelectedText())
    DateTimePicker1->setSelectedSection(DateTimePicker1->currentSection());
}

void TForm1::DateTimePicker1Change(QDate date) {
  if (running_) {
    pendingDate_ = date;
    return;
  }
  ApplyDate(date);
}

void TForm1::ApplyDate(QDate date) {
  const std::string shown =
      ApplyContestDate(state_->settings, {date.year(), date.month(), date.day()});
  Label9->setText(QString::fromStdString(shown));
  Label9->adjustSize();
  if (SelectedItem() != kNoItem) Button3->setEnabled(true);
}

void TForm1::DateTimePicker1Click() {
  Button3->setEnabled(true);
}

void TForm1::rgbandClick() {
  // A click while a stage lets events through must not move the band under the running stages.
  if (running_) return;
  ApplySelectedBand();
}

void TForm1::ApplySelectedBand() {
  state_->settings.bandItem = SelectedItem();
  ApplyBandItem(state_->settings, state_->settings.bandItem);
  if (!state_->settings.contestDate.empty()) Button3->setEnabled(true);
}

void TForm1::SpinEdit1Change(int value) {
  minim_yo->setChecked(value != 0);
}

int TForm1::SelectedItem() const {
  return rgbandItems->checkedId();
}

void TForm1::SelectItem(int item) {
  if (QAbstractButton* b = rgbandItems->button(item)) b->setChecked(true);
}

void TForm1::ClearBandSelector() {
  // An exclusive group refuses to uncheck its last checked button.
  if (QAbstractButton* b = rgbandItems->checkedButton()) {
    rgbandItems->setExclusive(false);
    b->setChecked(false);
    rgbandItems->setExclusive(true);
  }
  state_->settings.bandItem = kNoItem;
}

void TForm1::Pause(int ms) {
  clock_->Sleep(std::chrono::milliseconds(ms));
}

void TForm1::ShowStatus(const std::string& text) {
  // Once a close is asked for, the status line says so until the window closes.
  if (closePending_) return;
  port_->SetStatusText(text);
}

void TForm1::SetStartColour(const QColor& colour) {
  SetTextColour(Button3, QPalette::ButtonText, colour);
}

void TForm1::BeginRun() {
  running_ = true;
  failure_.reset();
  state_->settings.minimYo = minim_yo->isChecked();
  state_->settings.minimYoCount = SpinEdit1->value();
  state_->record.intake.clear();
  state_->record.warnings.clear();
}

void TForm1::EndRun() {
  // Input queued while the window was busy (the pauses, a stage between its points) comes in now,
  // while the run still counts as in progress, and so cannot start a run of its own.
  QCoreApplication::processEvents(QEventLoop::AllEvents, kStaleInputMs);
  running_ = false;
  if (pendingDate_) {
    const QDate date = *pendingDate_;
    pendingDate_.reset();
    ApplyDate(date);
  }
  if (failure_) {
    const std::string message = *failure_;
    failure_.reset();
    ShowStatus({});  // nothing is in progress any more
    showError_(message);
  }
  WarnUnusedDecisions(*state_);
  if (auto partial = PartialRankingsWarning(
          *state_, "run all bands (" + std::string(BandSelectorItems().back()) + ")"))
    state_->record.warnings.push_back(std::move(*partial));
  // After the error: the bands that did load still have files and warnings worth telling.
  TellIntakeNotes();
  if (closePending_) {
    closePending_ = false;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}

void TForm1::TellIntakeNotes() {
  const std::vector<std::string> notes = IntakeNotes(state_->record.intake);
  const std::vector<RunWarning>& warnings = state_->record.warnings;
  if (notes.empty() && warnings.empty()) return;
  // Sections of a heading and its lines; the first lines show, every line in the details.
  std::vector<std::pair<std::string, std::vector<std::string>>> sections;
  if (!warnings.empty()) {
    std::vector<std::string> lines;
    for (const RunWarning& w : warnings) lines.push_back(w.text);
    sections.emplace_back("Warnings: check these before you publish the results:", lines);
  }
  if (!notes.empty()) sections.emplace_back("Files not adjudicated or read only in part:", notes);
  std::string text, details;
  size_t shown = 0, hidden = 0;
  for (const auto& [heading, lines] : sections) {
    if (shown < kNoticeLines) text += (text.empty() ? "" : "\n") + heading;
    details += (details.empty() ? "" : "\n") + heading;
    for (const std::string& line : lines) {
      details += "\n" + line;
      if (shown < kNoticeLines) {
        text += "\n" + line;
        ++shown;
      } else {
        ++hidden;
      }
    }
  }
  if (hidden > 0) text += "\n... and " + std::to_string(hidden) + " more";
  port_->ShowNotice(text, hidden > 0 ? details : std::string());
}

void TForm1::RunStage(Stage stage) {
  const auto entry = std::find_if(stages_.begin(), stages_.end(),
                                  [&](const StageEntry& s) { return s.stage == stage; });
  if (failure_ || entry == stages_.end() || !entry->run) return;
  const StageFn& run = entry->run;
  // No exception may unwind through Qt's signal delivery: keep it and end the run with it.
  try {
    run(*state_);
  } catch (...) {
    failure_ = FailureText(*state_, std::current_exception());
  }
  if (failure_ && !running_) {
    const std::string message = *failure_;
    failure_.reset();
    showError_(message);
  }
}

void TForm1::Load_LogsClick() {
  RunStage(Stage::Load);
}
void TForm1::Verif_XClick() {
  RunStage(Stage::CrossCheck);
}
void TForm1::ClasamentClick() {
  RunStage(Stage::Ranking);
}

QAction* TForm1::MenuItemOf(Stage stage) const {
  switch (stage) {
    case Stage::Load:
      return Load_Logs;
    case Stage::CrossCheck:
      return Verif_X;
    case Stage::Ranking:
      return Clasament;
  }
  return nullptr;
}

void TForm1::RunOneBand() {
  if (state_->settings.contestDate.empty() || SelectedItem() == kNoItem) return;
  ApplySelectedBand();
  // The adjudicator sees what is being done before the load and the cross-check, and that all is
  // done after the ranking; each stage is followed by a pause that lets the text be read. Each
  // stage is reached through its menu item.
  StageHooks hooks;
  hooks.before = [this](const StageEntry& s) {
    if (s.stage == Stage::Load) ShowStatus(Unscramble(texts::kLoading));
    if (s.stage == Stage::CrossCheck) ShowStatus(Unscramble(texts::kChecking));
  };
  hooks.run = [this](const StageEntry& s) { MenuItemOf(s.stage)->trigger(); };
  hooks.after = [this](const StageEntry& s) {
    if (failure_) return false;
    if (s.stage == Stage::Ranking) ShowStatus(Unscramble(texts::kDone));
    return true;
  };
  hooks.pause = [this](const StageEntry&) { Pause(300); };
  RunStages(*state_, stages_, hooks);
}

void TForm1::Button2Click() {
  if (bandRunning_) return;
  const bool outermost = !running_;
  if (outermost) BeginRun();
  bandRunning_ = true;
  RunOneBand();
  bandRunning_ = false;
  ClearBandSelector();
  if (outermost) EndRun();
}

void TForm1::Button3Click() {
  // A press that arrives while a stage processes events starts nothing.
  if (running_) return;
  // One run at a time into a folder: another program writing there (a batch run, a second window)
  // is said at once rather than waited for with a frozen window.
  FolderLock lock;
  const std::string folder =
      state_->settings.outputFolder.empty() ? "." : state_->settings.outputFolder;
  if (const Status locked = lock.Take(folder, FolderLock::Wait::No); !locked) {
    showError_(locked.What() == Status::Kind::Busy
                   ? "Another run is writing into the folder " + folder +
                         "; start again when it is done."
                   : "Cannot lock the folder " + folder + ": " + locked.Why());
    return;
  }
  // The committee's decisions file of the program folder, read afresh for every run; one that
  // cannot be used stops the run before anything is written.
  if (const std::string wrong = TakeDecisions(*state_, {}); !wrong.empty()) {
    showError_(wrong);
    return;
  }
  const int item = SelectedItem();
  const bool dated = !state_->settings.contestDate.empty();
  // New documents never stand beside the outputs of another run: a run that went well sets them
  // aside.
  StagedOutputs outputs;
  const bool writes = dated && (item == kAllBandsItem || (item >= 0 && item < kBandCount));
  try {
    ClearLeftovers(folder);
    if (writes) outputs.Begin(*state_, false);
  } catch (const std::exception& e) {
    showError_(e.what());
    return;
  }
  BeginRun();
  SetStartColour(kRed);
  bool allBands = false;
  long long seconds = 0;
  state_->settings.bandNamed = item != kAllBandsItem;
  if (dated && item >= 0 && item < kBandCount) Button2->click();
  if (dated && item == kAllBandsItem) {
    allBands = true;
    const Clock::TimePoint start = clock_->Now();
    for (int i = 0; i < kBandCount; ++i) {
      SelectItem(i);
      Button2->click();
      if (failure_ || closePending_) break;
      Pause(i < kBandCount - 1 ? 100 : 2);
      // A close asked for in the pauses counts for the band just finished.
      QCoreApplication::processEvents();
      if (closePending_) break;
    }
    seconds = WholeSecondsBetween(start, clock_->Now());
  }
  SetStartColour(kNavy);
  if (writes && !failure_) {
    try {
      outputs.Commit();
    } catch (const std::exception& e) {
      showError_(e.what());
    }
  }
  if (allBands && !failure_ && !closePending_)
    ShowStatus(Unscramble(texts::kElapsed) + std::to_string(seconds / 60) + "_min  " +
               std::to_string(seconds % 60) + "_sec");
  EndRun();
}

}  // namespace corvane
