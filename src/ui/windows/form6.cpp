// The simultaneous-copy main window: source list, destination drives, preview, copy options.
#include "ui/windows/form6.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "base/error_trap.h"
#include "base/setting_values.h"
#include "engine/copy/copy_options.h"
#include "engine/copy/copy_run.h"
#include "engine/copy/failure_text.h"
#include "ui/common/prompts.h"
#include "ui/common/report_list.h"
#include "ui/common/settings.h"
#include "ui/common/shared_models.h"
#include "ui/common/window.h"
#include "ui/panels/destination_list.h"
#include "ui/panels/drives_eject.h"
#include "ui/panels/preview.h"
#include "ui/panels/preview_text.h"
#include "ui/panels/simultaneous_run.h"
#include "ui/panels/source_list.h"
#include "ui/windows/form1.h"
#include "ui/windows/form5.h"
#include "ui/windows/navigator.h"

namespace pellaro {

namespace {
constexpr int kStatusColumn = 3;  // of ListView2
// Failed files a Status tip names before it points to the row's menu for the rest.
constexpr int kTipFailuresShown = 10;

// A state of the copying indicator ("Copying" and its dots) followed by `figures`, in `width`
// pixels: when the growing dots would push the figures out of sight, they start again at one
// within the room there is, so the figures always show.
QString FitIndicator(const QString& state, const QString& figures, int width, const QFontMetrics& metrics) {
  if (figures.isEmpty() || metrics.horizontalAdvance(state + figures) <= width) return state + figures;
  QString base = state;
  while (base.endsWith(QChar('.'))) base.chop(1);
  const int dots = static_cast<int>(state.size() - base.size());
  if (dots == 0) return state + figures;
  const int dotWidth = std::max(1, metrics.horizontalAdvance(QChar('.')));
  const int room = std::max(1, (width - metrics.horizontalAdvance(base + figures)) / dotWidth);
  return base + QString(1 + (dots - 1) % room, QChar('.')) + figures;
}

QGroupBox* MakeFrame(QWidget* parent, const QString& name, const QString& caption, int l, int t, int w, int h) {
  auto* f = new QGroupBox(caption, parent);
  f->setObjectName(name);
  f->setGeometry(TwipsRect(l, t, w, h));
  return f;
}
QLineEdit* MakeTextBox(QWidget* parent, const QString& name, int l, int t, int w, int h) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setGeometry(TwipsRect(l, t, w, h));
  return e;
}
QRadioButton* MakeOption(QWidget* parent, const QString& name, const QString& caption, int l, int t, int w, int h) {
  auto* o = new QRadioButton(caption, parent);
  o->setObjectName(name);
  QRect r = TwipsRect(l, t, w, h);
  // Fonts differ between desktops: never cut a caption short.
  r.setWidth(std::max(r.width(), o->sizeHint().width()));
  o->setGeometry(r);
  return o;
}
}  // namespace

Form6::Form6(SharedModels& models, QWidget* parent) : QWidget(parent), models_(models) {
  setObjectName(QStringLiteral("Form6"));
  setFixedSize(Twips(15960), Twips(7245));
  MakeSourceControls();
  MakeDriveControls();
  MakeOptionControls();
  MakePanels();
  Wire();
}

// The left half: navigation, the source list, the preserve depth and the source commands.
void Form6::MakeSourceControls() {
  PushButton16 = MakeButton(this, QStringLiteral("PushButton16"), QStringLiteral("< Back"), 120, 120, 3840, 405);
  PushButton14 = MakeButton(this, QStringLiteral("PushButton14"), QStringLiteral("Help"), 4080, 120, 3840, 405);
  ListView1 = new ReportList(this, QStringLiteral("ListView1"));
  ListView1->setGeometry(TwipsRect(120, 630, 7800, 3615));
  Frame1 = MakeFrame(this, QStringLiteral("Frame1"),
                     QStringLiteral("How many subfolders would you like to preserve when copying? (default = 0)"),
                     120, 4300, 7800, 800);
  Text2 = MakeTextBox(Frame1, QStringLiteral("Text2"), 240, 300, 5775, 345);
  PushButton13 = MakeButton(Frame1, QStringLiteral("PushButton13"), QStringLiteral("Help"), 6120, 300, 1455, 345);
  PushButton1 = MakeButton(this, QStringLiteral("PushButton1"), QStringLiteral("Add Files"), 120, 5200, 3840, 405);
  PushButton4 = MakeButton(this, QStringLiteral("PushButton4"), QStringLiteral("Add All Files In Folder"), 4080,
                           5200, 3840, 405);
  PushButton12 = MakeButton(this, QStringLiteral("PushButton12"), QStringLiteral("Add Folder"), 120, 5710, 3840, 405);
  PushButton6 = MakeButton(this, QStringLiteral("PushButton6"), QStringLiteral("Clear List"), 4080, 5710, 3840, 405);
  PushButton8 = MakeButton(this, QStringLiteral("PushButton8"), QStringLiteral("Load List Of Files From Text File"),
                           120, 6220, 3840, 405);
  PushButton9 = MakeButton(this, QStringLiteral("PushButton9"), QStringLiteral("Load Sample/Example Files"), 4080,
                           6220, 3840, 405);
  PushButton17 = MakeButton(this, QStringLiteral("PushButton17"), QStringLiteral("Remove Filenames Containing X"),
                            120, 6730, 3840, 405);
  PushButton11 = MakeButton(this, QStringLiteral("PushButton11"), QStringLiteral("Remove Filenames Not Contain.X"),
                            4080, 6730, 3840, 405);
}

// The right half, top: the destination list, its commands and the preview.
void Form6::MakeDriveControls() {
  ListView2 = new ReportList(this, QStringLiteral("ListView2"), /*checkable=*/true);
  ListView2->setGeometry(TwipsRect(8040, 120, 7800, 1545));
  PushButton10 = MakeButton(this, QStringLiteral("PushButton10"), QStringLiteral("Refresh List"), 8040, 1740, 1920, 405);
  PushButton7 = MakeButton(this, QStringLiteral("PushButton7"), QStringLiteral("Clear List"), 10080, 1740, 1800, 405);
  PushButton18 = MakeButton(this, QStringLiteral("PushButton18"), QStringLiteral("I Don't See My Drive"), 12000, 1740,
                            3840, 405);
  PushButton3 = MakeButton(this, QStringLiteral("PushButton3"), QStringLiteral("Check All"), 8040, 2250, 1920, 405);
  PushButton5 = MakeButton(this, QStringLiteral("PushButton5"), QStringLiteral("Uncheck All"), 10080, 2250, 1800, 405);
  PushButton19 = MakeButton(this, QStringLiteral("PushButton19"), QStringLiteral("Eject All"), 12000, 2250, 3840, 405);
  Frame4 = MakeFrame(this, QStringLiteral("Frame4"), QStringLiteral("Summary/Preview Before Copying"), 8040, 2700,
                     7800, 1530);
  Text4 = new PreviewTextBox(Frame4);
  Text4->setObjectName(QStringLiteral("Text4"));
  Text4->setGeometry(TwipsRect(240, 300, 7300, 1065));
}

// The right half, bottom: the copy options, "Start Copying", the status line, the hidden
// preview list and the timers.
void Form6::MakeOptionControls() {
  Frame2 = MakeFrame(this, QStringLiteral("Frame2"), QStringLiteral("Copy Options"), 8040, 4300, 7800, 1815);
  Option1 = MakeOption(Frame2, QStringLiteral("Option1"), QStringLiteral("Copy to 2 drives at a time"), 240, 300, 2625, 255);
  Option2 = MakeOption(Frame2, QStringLiteral("Option2"), QStringLiteral("Copy to 3 drives at a time"), 240, 650, 2505, 255);
  Option3 = MakeOption(Frame2, QStringLiteral("Option3"), QStringLiteral("Copy to 5 drives at a time"), 240, 1000, 2625, 255);
  Option4 = MakeOption(Frame2, QStringLiteral("Option4"), QStringLiteral("Copy to              drives at a time"),
                       240, 1350, 2865, 255);
  Text1 = MakeTextBox(Frame2, QStringLiteral("Text1"), 1200, 1305, 495, 330);
  // Its neighbour's caption has a gap where the box sits; a screen reader needs the box's own name.
  Text1->setAccessibleName(QStringLiteral("Number of drives at a time"));
  {
    // The number box sits in the gap of Option4's caption, whatever the font's widths.
    QStyleOptionButton option;
    option.initFrom(Option4);
    const int textLeft = Option4->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, Option4).left();
    const int gapLeft = Option4->x() + textLeft + Option4->fontMetrics().horizontalAdvance(QStringLiteral("Copy to "));
    Text1->move(gapLeft, Text1->y());
  }
  PushButton15 = MakeButton(Frame2, QStringLiteral("PushButton15"), QStringLiteral("?"), 6840, 300, 720, 405);
  // The two check boxes stand right of the options, clear of Option4's caption.
  CheckBox1 = new QCheckBox(QStringLiteral("Verify after copying"), Frame2);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setGeometry(TwipsRect(3840, 1350, 3840, 255));
  CheckBox2 = new QCheckBox(QStringLiteral("Skip files that are already on the drive"), Frame2);
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  CheckBox2->setGeometry(TwipsRect(3840, 1000, 3840, 255));
  PushButton2 = MakeButton(this, QStringLiteral("PushButton2"), QStringLiteral("Start Copying"), 8040, 6220, 5760, 405);
  PushButton20 = MakeButton(this, QStringLiteral("PushButton20"), QStringLiteral("Retry Failed Drives"), 13920, 6220,
                            1920, 405);
  PushButton20->setToolTip(QStringLiteral(
      "Copies the list of the last run again, with its options, onto just the drives that failed and are still "
      "plugged in and ticked."));
  PushButton20->setEnabled(false);
  Label1 = MakeLabel(this, QStringLiteral("Label1"), QStringLiteral("Status: Ready"), 8040, 6730, 7800, 405);
  // The preview list sits below the visible client area; Text4 shows the same lines.
  ListView3 = new ReportList(this, QStringLiteral("ListView3"));
  ListView3->setGeometry(TwipsRect(8040, 7755, 7800, 1545));
  ListView3->setToolTip(QStringLiteral("Move | line to right and out of window to reveal full names."));
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer2 = new QTimer(this);
  Timer2->setObjectName(QStringLiteral("Timer2"));

}

void Form6::MakePanels() {
  preview_ = std::make_unique<PreviewPanel>(PreviewPanel::Style::Form6, ListView1, ListView2, ListView3, models_.depth,
                                            [this](int ticked) { Text1->setText(QString::number(ticked)); });
  auto rebuildPreview = [this] { RebuildPreview(); };
  sources_ = new SourceListPanel(
      this, ListView1, QStringLiteral("Form6"),
      {PushButton1, PushButton4, PushButton12, PushButton8, PushButton6, PushButton17, PushButton11, PushButton9},
      rebuildPreview);
  destinations_ = new DestinationListPanel(
      this, ListView2, QStringLiteral("Form6"),
      {PushButton10, PushButton7, PushButton3, PushButton5, PushButton18, PushButton19},
      [] {
        Form5& dialog = windows().form5();
        dialog.show();
        dialog.OpenForm1 = true;
      },
      rebuildPreview);
  ShowBusyWhileEjecting(this);

  // Text4 shows the preview list's rows: one model, filled once per rebuild.
  Text4->setModel(ListView3->rows());
}

void Form6::Wire() {
  connect(PushButton16, &QPushButton::clicked, this, [this] { PushButton16_Click(); });
  connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
  connect(PushButton20, &QPushButton::clicked, this, [this] { PushButton20_Click(); });
  // A choice made with the arrow keys or by an accessibility tool changes the selection without
  // a click: the change itself is stored. A click on the option already chosen stores too.
  for (QRadioButton* option : {Option1, Option2, Option3, Option4}) {
    connect(option, &QRadioButton::clicked, this, [this] { Option_Click(); });
    connect(option, &QRadioButton::toggled, this, [this](bool on) {
      if (on && !loading_) Option_Click();
    });
  }
  connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
    if (!loading_) WriteSetting(QStringLiteral("Verify"), on ? QStringLiteral("True") : QStringLiteral("False"));
  });
  connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) {
    if (!loading_) WriteSetting(QStringLiteral("SkipUnchanged"), on ? QStringLiteral("True") : QStringLiteral("False"));
  });
  // The retry button follows the drives: plugged in, pulled out, ticked, unticked.
  ReportListModel* drives = ListView2->rows();
  auto updateRetry = [this] { UpdateRetryButton(); };
  connect(drives, &QAbstractItemModel::modelReset, this, updateRetry);
  connect(drives, &QAbstractItemModel::rowsInserted, this, updateRetry);
  connect(drives, &QAbstractItemModel::rowsRemoved, this, updateRetry);
  connect(drives, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
            if (roles.isEmpty() || roles.contains(Qt::CheckStateRole) || roles.contains(Qt::DisplayRole)) {
              UpdateRetryButton();
            }
          });
  connect(Text2, &QLineEdit::textChanged, this, [this] { Text2_Change(); });
  Text1->installEventFilter(this);
  Text2->installEventFilter(this);
  connect(Timer1, &QTimer::timeout, this, [this] { RefreshList(); });
  connect(Timer2, &QTimer::timeout, this, [this] { Timer2_Timer(); });
  connect(PushButton13, &QPushButton::clicked, this, [this] { PushButton13_Click(); });
  connect(PushButton14, &QPushButton::clicked, this, [this] { PushButton14_Click(); });
  connect(PushButton15, &QPushButton::clicked, this, [this] { PushButton15_Click(); });
  ListView2->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListView2, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { ListView2_ContextMenu(pos); });
}

Form6::~Form6() = default;

void Form6::Form_Load() {
  Trap trap("Form6", "Form_Load");
  // The options are being set from the store: storing them back would overwrite a stored value
  // the load reports as bad.
  const QScopedValueRollback<bool> loading(loading_, true);
  trap.Do(100, [&] { UseSystemColours(this); });
  trap.Do(102, [&] { SetStandardCaption(this); });
  trap.Do(104, [&] { UseHandCursor(this); });
  trap.Do(106, [&] {
    ListView1->addColumn(QStringLiteral("Source File(s)"), 7000);
    ListView2->addColumn(QStringLiteral("Destination Drive"), 2400);
    ListView2->addColumn(QStringLiteral("Drive Label"), 1500);
    ListView2->addColumn(QStringLiteral("Port"), 1800);
    ListView2->addColumn(QStringLiteral("Status"), 1700);
    ListView3->addColumn(QStringLiteral("Summary/Preview Before Copying"), 7000);
  });
  trap.Do(108, [&] { Text1->setText(ReadSetting(QStringLiteral("Text1"), 2)); });
  trap.Do(110, [&] { Option1->setChecked(SettingToBool(ReadSetting(QStringLiteral("Option1"), 1).toStdString())); });
  trap.Do(112, [&] { Option2->setChecked(SettingToBool(ReadSetting(QStringLiteral("Option2"), 0).toStdString())); });
  trap.Do(114, [&] { Option3->setChecked(SettingToBool(ReadSetting(QStringLiteral("Option3"), 0).toStdString())); });
  trap.Do(116, [&] { Option4->setChecked(SettingToBool(ReadSetting(QStringLiteral("Option4"), 0).toStdString())); });
  trap.Do(117, [&] { CheckBox1->setChecked(SettingToBool(ReadSetting(QStringLiteral("Verify"), QStringLiteral("True")).toStdString())); });
  CheckBox2->setChecked(SettingToBool(ReadSetting(QStringLiteral("SkipUnchanged"), QStringLiteral("True")).toStdString()));
  if (trap.Test(118, [&] { return Option4->isChecked(); })) {
    trap.Do(120, [&] { Text1->setEnabled(true); });
  } else {
    trap.Do(124, [&] { Text1->setEnabled(false); });
  }
  trap.Do(128, [&] { destinations_->BuildList(); });
  trap.Do(130, [&] { Text2->setText(ReadSetting(QStringLiteral("Preserve"), 0)); });
  trap.Do(132, [&] { SetWhiteBackground(Label1); });
}

void Form6::PushButton16_Click() {
  Trap trap("Form6", "PushButton16_Click");
  trap.Do(100, [&] { windows().form1().show(); });
  trap.Do(102, [&] { hide(); });
}

void Form6::PushButton13_Click() {
  Trap trap("Form6", "PushButton13_Click");
  trap.Do(100, [&] {
    prompts().Message(QStringLiteral(
        "This is an advanced feature. You can just leave this as 0 unless you are unhappy with the copying "
        "results of this software and want more control.\r\r"
        "Let's say, for example, there is a source file item called:\r\n\r\n"
        "C:\\test\\text\\testing\\1.txt\r\n\r\n"
        "and there is a destination drive item called:\r\r\n"
        "G:\\\r\n\r\n"
        "If this text box is 0 then G:\\1.txt is manifested.\r\n"
        "If this text box is 1 then G:\\testing\\1.txt is manifested.\r\n"
        "If this text box is 2 then G:\\text\\testing\\1.txt is manifested.\r\n"
        "If this text box is 3 (or greater) then G:\\test\\text\\testing\\1.txt is manifested."));
  });
}

void Form6::PushButton14_Click() {
  Trap trap("Form6", "PushButton14_Click");
  trap.Do(100, [&] {
    prompts().Message(QStringLiteral("Questions? Please contact Team Tarvello at ") +
                      QString::fromLatin1(kMakerContactPage));
  });
}

void Form6::PushButton15_Click() {
  Trap trap("Form6", "PushButton15_Click");
  trap.Do(100, [&] {
    prompts().Message(QStringLiteral(
        "This feature will allow you to copy to multiple USB drives at once but won't really speed up the "
        "copying process because the copying speed is determined by the hardware of your computer."));
  });
}

void Form6::Option_Click() {
  WriteSetting(QStringLiteral("Option1"), Option1->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
  WriteSetting(QStringLiteral("Option2"), Option2->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
  WriteSetting(QStringLiteral("Option3"), Option3->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
  WriteSetting(QStringLiteral("Option4"), Option4->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
  Text1->setEnabled(Option4->isChecked());
}

void Form6::Text1_Change() { WriteSetting(QStringLiteral("Text1"), Text1->text()); }

void Form6::Text1_GotFocus() { Text1->setSelection(0, static_cast<int>(Text1->text().size())); }

void Form6::Text1_LostFocus() {
  if (const auto rounded = RoundDrivesAtATime(Text1->text().toStdString())) {
    Text1->setText(QString::fromStdString(*rounded));
    return;
  }
  prompts().Message(QStringLiteral("Must be a numerical value."));
  Text1->setFocus(Qt::OtherFocusReason);
}

void Form6::Text2_Change() {
  models_.depth.setText(Text2->text());
  RebuildPreview();
  WriteSetting(QStringLiteral("Preserve"), Text2->text());
}

void Form6::Text2_LostFocus() {
  if (IsNumeric(Text2->text().toStdString())) return;
  prompts().Message(QStringLiteral("Must be a numeric entry."));
  Text2->setFocus(Qt::OtherFocusReason);
}

bool Form6::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Text1 && event->type() == QEvent::FocusIn) {
    // After the box's own handling, which places the cursor where the click landed.
    QTimer::singleShot(0, this, [this] { Text1_GotFocus(); });
  } else if ((watched == Text1 || watched == Text2) && event->type() == QEvent::FocusOut) {
    // Leaving the box for another control counts; the window losing the focus does not.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      // The check may show a box: do it once the focus has moved, not inside the focus change.
      if (watched == Text1) {
        QTimer::singleShot(0, this, [this] { Text1_LostFocus(); });
      } else {
        QTimer::singleShot(0, this, [this] { Text2_LostFocus(); });
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void Form6::PushButton2_Click() {
  Trap trap("Form6", "PushButton2_Click");
  // From the press that starts a run to its "Done." this button stops it.
  if (trap.Test(100, [&] { return runPressed_; })) {
    trap.Do(102, [&] {
      if (run_) run_->RequestStop();
    });
    return;
  }
  if (trap.Test(108, [&] { return !runPressed_; })) {
    trap.Do(110, [&] {
      runPressed_ = true;
      PushButton2->setText(QStringLiteral("Stop Copying"));
    });
    trap.Do(112, [&] { USBCopy(); });
    // A refused run ends here; a running one ends in RunFinished.
    trap.When(114, [&] { return !run_; }, [&] { EndRun(); });
  }
}

void Form6::USBCopy() {
  Trap trap("Form6", "USBCopy");
  if (trap.Test(100, [&] { return ListView3->rows()->count() == 0; })) {
    trap.Do(102, [&] { prompts().Message(QStringLiteral("No files added.")); });
    return;
  }
  int batch = 0;
  if (trap.Test(108, [&] { return Option1->isChecked(); })) {
    batch = 2;
  } else if (trap.Test(112, [&] { return Option2->isChecked(); })) {
    batch = 3;
  } else if (trap.Test(116, [&] { return Option3->isChecked(); })) {
    batch = 5;
  } else if (trap.Test(120, [&] { return Option4->isChecked(); })) {
    trap.Do(122, [&] { batch = ByteFromText(Text1->text().toStdString()); });
  }
  // The rows and roots are taken aside now: a re-listing during the run changes nothing of it.
  RunOptions options;
  trap.Do(126, [&] {
    const ReportListModel* sources = ListView1->rows();
    for (int i = 0; i < sources->count(); ++i) options.sources.push_back(sources->text(i).toStdString());
    const ReportListModel* drives = ListView2->rows();
    runPorts_.clear();
    for (int i = 0; i < drives->count(); ++i) {
      if (!drives->checked(i)) continue;
      options.driveRoots.push_back(drives->text(i).toStdString());
      // Taken now: a drive pulled out during the run is gone from the list when it ends.
      runPorts_.insert(drives->text(i), DrivePort(*drives, i));
    }
    options.depth = models_.depth.value();
  });
  options.batchSize = batch;
  options.copy = copyRoutine;
  options.syncDrive = syncDrive;
  options.verify = CheckBox1->isChecked();
  options.skipUnchanged = CheckBox2->isChecked();
  StartRun(std::move(options), {}, trap);
}

void Form6::StartRun(RunOptions options, const QHash<QString, QString>& spared, Trap& trap) {
  const std::string refusal = trap.Value(128, std::string(), [&] { return CheckRun(options); });
  if (!refusal.empty()) {
    trap.Do(130, [&] { prompts().Message(QString::fromStdString(refusal)); });
    return;
  }
  // Kept for "Retry Failed Drives"; a refused run leaves the last one's in place.
  lastRun_ = options;
  lastRun_.driveRoots.clear();
  runSpared_ = spared.keys();
  trap.Do(134, [&] { Timer1->start(300); });
  trap.Do(136, [&] {
    dotCount_ = 1;
    Timer2->start(100);
  });
  trap.Do(138, [&] { SetBusy(this, true); });
  runRoots_.clear();
  for (const std::string& root : options.driveRoots) runRoots_ << QString::fromStdString(root);
  runStatuses_ = spared;
  runTips_.clear();
  // A drive a retry leaves out keeps the failed files of the run it failed in.
  for (auto it = failedFiles_.begin(); it != failedFiles_.end();) {
    it = spared.contains(it.key()) ? std::next(it) : failedFiles_.erase(it);
  }
  speeds_.clear();
  totalSpeed_ = SpeedMeter();
  progress_ = RunSnapshot();
  runClock_.start();
  {
    ReportListModel* drives = ListView2->rows();
    for (int i = 0; i < drives->count(); ++i) {
      if (!spared.contains(drives->text(i))) drives->setToolTip(i, kStatusColumn, QString());
    }
  }
  const bool started = trap.Do(140, [&] {
    run_ = std::make_unique<SimultaneousRun>(std::move(options));
    connect(run_.get(), &SimultaneousRun::batchStarted, this,
            [this](int, const QStringList& roots) { BatchStarted(roots); }, Qt::QueuedConnection);
    connect(run_.get(), &SimultaneousRun::driveFailures, this, &Form6::DriveFailures, Qt::QueuedConnection);
    connect(run_.get(), &SimultaneousRun::driveFinished, this, &Form6::DriveFinished, Qt::QueuedConnection);
    connect(run_.get(), &SimultaneousRun::finished, this, &Form6::RunFinished, Qt::QueuedConnection);
    run_->Start();
  });
  if (!started) {
    run_.reset();
    Timer1->stop();
    Timer2->stop();
    SetBusy(this, false);
  }
  UpdateRetryButton();
}

void Form6::PushButton20_Click() {
  Trap trap("Form6", "PushButton20_Click");
  if (runPressed_ || retryRoots_.isEmpty()) return;
  RunOptions options = lastRun_;
  QStringList notRetried;
  QStringList unreached;
  trap.Do(100, [&] {
    const ReportListModel* drives = ListView2->rows();
    runPorts_.clear();
    for (const QString& root : std::as_const(retryRoots_)) {
      int row = -1;
      for (int i = 0; i < drives->count() && row < 0; ++i) {
        if (drives->text(i) == root) row = i;
      }
      if (row < 0) {
        notRetried << root + QStringLiteral(" was not retried: it is no longer plugged in.");
        unreached << root;
      } else if (!drives->checked(row)) {
        // The user's untick holds: it may be a stick that must not be written.
        notRetried << root + QStringLiteral(" was not retried: it is not ticked.");
        unreached << root;
      } else {
        options.driveRoots.push_back(root.toStdString());
        runPorts_.insert(root, DrivePort(*drives, row));
      }
    }
  });
  if (options.driveRoots.empty()) {
    trap.Do(102, [&] {
      prompts().Message(QStringLiteral("No failed drive was retried.\r\n") + notRetried.join(QStringLiteral("\r\n")));
    });
    UpdateRetryButton();
    return;
  }
  // The other drives keep what the last run said of them; a failed one left out still failed.
  QHash<QString, QString> spared;
  {
    const ReportListModel* drives = ListView2->rows();
    for (int i = 0; i < drives->count(); ++i) {
      const QString root = drives->text(i);
      if (std::find(options.driveRoots.begin(), options.driveRoots.end(), root.toStdString()) != options.driveRoots.end()) {
        continue;
      }
      spared.insert(root, unreached.contains(root) ? QStringLiteral("Failed") : drives->text(i, drives->columnCount() - 1));
    }
  }
  notRetried_ = notRetried;
  unreached_ = unreached;
  options.copy = copyRoutine;
  options.syncDrive = syncDrive;
  runPressed_ = true;
  PushButton2->setText(QStringLiteral("Stop Copying"));
  StartRun(std::move(options), spared, trap);
  if (!run_) {
    notRetried_.clear();
    unreached_.clear();
    EndRun();
  }
}

// Enabled while the window is free and a failed drive of the last run is listed and ticked.
void Form6::UpdateRetryButton() {
  bool any = false;
  if (!runPressed_ && !run_) {
    const ReportListModel* drives = ListView2->rows();
    for (int i = 0; i < drives->count() && !any; ++i) {
      any = drives->checked(i) && retryRoots_.contains(drives->text(i));
    }
  }
  PushButton20->setEnabled(any);
}

void Form6::BatchStarted(const QStringList& roots) {
  Label1->setText(QStringLiteral("Status: Copying.."));
  for (const QString& root : roots) SetDriveStatus(root, WithPercent(QStringLiteral("Copying.."), root));
}

void Form6::DriveFinished(const QString& root, bool failed, bool stopped, bool verified) {
  SetDriveStatus(root, failed    ? QStringLiteral("Failed")
                       : stopped ? QStringLiteral("Stopped")
                       : verified ? QStringLiteral("Verified")
                                  : QStringLiteral("Ready"));
  // A failed drive's tip names its failed files (DriveFailures); the figures of a finished one
  // say nothing more.
  if (!failed) SetDriveTip(root, QString());
}

void Form6::DriveFailures(const QString& root, const QStringList& files, const QStringList& causes) {
  failedFiles_.insert(root, FailedFiles{files, causes});
  ShowFailureTips();
}

QString Form6::WithPercent(const QString& state, const QString& root) const {
  QString figures;
  for (const DriveProgress& d : progress_.drives) {
    if (QString::fromStdString(d.root) != root || d.bytesTotal == 0) continue;
    figures = QStringLiteral(" %1%").arg(Percent(d.bytesDone, d.bytesTotal));
    break;
  }
  // The cell's own margins and the eliding "..." need a little room of their own.
  const int width = ListView2->columnWidth(kStatusColumn) - 2 * ListView2->fontMetrics().horizontalAdvance(QChar('M'));
  return FitIndicator(state, figures, width, ListView2->fontMetrics());
}

void Form6::ShowProgress(const RunSnapshot& snapshot, const QString& dots) {
  progress_ = snapshot;
  const double now = static_cast<double>(runClock_.elapsed()) / 1000.0;
  for (const DriveProgress& d : snapshot.drives) {
    const QString root = QString::fromStdString(d.root);
    SpeedMeter& speed = speeds_[root];
    speed.Add(now, d.bytesDone);
    if (d.finished || d.bytesTotal == 0) continue;
    const std::string figures = ProgressFigures(d.bytesDone, d.bytesTotal, d.active ? speed.BytesPerSecond() : 0);
    SetDriveTip(root, QString::fromStdString(std::to_string(Percent(d.bytesDone, d.bytesTotal)) + "% done: " + figures));
  }
  const ByteCount total = TotalBytes(snapshot);
  totalSpeed_.Add(now, total.done);
  QString figures;
  if (total.total > 0) {
    figures = QString::fromStdString(" " + std::to_string(Percent(total.done, total.total)) + "% (" +
                                     ProgressFigures(total.done, total.total, totalSpeed_.BytesPerSecond()) + ")");
  }
  Label1->setText(FitIndicator(QStringLiteral("Status: Copying") + dots, figures,
                               Label1->width() - Label1->fontMetrics().horizontalAdvance(QChar('M')),
                               Label1->fontMetrics()));
}

void Form6::SetDriveTip(const QString& root, const QString& tip) {
  if (run_) runTips_.insert(root, tip);
  ReportListModel* drives = ListView2->rows();
  for (int i = 0; i < drives->count(); ++i) {
    if (drives->text(i) == root) drives->setToolTip(i, kStatusColumn, tip);
  }
}

// Every drive row whose Status reads "Failed" names its failed files in the tip of that cell;
// between runs, a row that reads anything else has no tip.
void Form6::ShowFailureTips() {
  ReportListModel* drives = ListView2->rows();
  for (int i = 0; i < drives->count(); ++i) {
    const auto found = failedFiles_.constFind(drives->text(i));
    if (found == failedFiles_.constEnd() || drives->text(i, kStatusColumn) != QStringLiteral("Failed")) {
      if (!run_) drives->setToolTip(i, kStatusColumn, QString());
      continue;
    }
    QStringList lines;
    const qsizetype n = found->causes.size();
    for (qsizetype k = 0; k < n && k < kTipFailuresShown; ++k) {
      const QString& file = found->files.value(k);
      lines << (file.isEmpty() ? found->causes[k] : file + QStringLiteral(": ") + found->causes[k]);
    }
    if (n > kTipFailuresShown) {
      lines << QStringLiteral("... and %1 more: \"Show Failed Files\u2026\" in the row's menu lists them all.")
                   .arg(n - kTipFailuresShown);
    }
    const QString tip = QStringLiteral("Failed: ") + lines.join(QChar('\n'));
    if (run_) runTips_.insert(drives->text(i), tip);
    drives->setToolTip(i, kStatusColumn, tip);
  }
}

QString Form6::DriveName(const QString& root) const {
  const QString port = runPorts_.value(root);
  return port.isEmpty() ? root : port;
}

void Form6::ListView2_ContextMenu(const QPoint& pos) {
  QModelIndex index = ListView2->indexAt(pos);
  QPoint at = pos;
  if (!index.isValid()) {
    // The menu key asks for the menu away from any row: the current row's, beside it.
    index = ListView2->currentIndex();
    if (!index.isValid()) return;
    at = ListView2->visualRect(index).center();
  }
  const QString root = ListView2->rows()->text(index.row());
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("DriveMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* failed = menu->addAction(QStringLiteral("Show Failed Files\u2026"));
  failed->setObjectName(QStringLiteral("ShowFailedFiles"));
  failed->setEnabled(failedFiles_.contains(root));
  connect(failed, &QAction::triggered, this, [this, root] { ShowFailedFiles(root); });
  menu->popup(ListView2->viewport()->mapToGlobal(at));
}

void Form6::ShowFailedFiles(const QString& root) {
  const auto found = failedFiles_.constFind(root);
  if (found == failedFiles_.constEnd()) return;
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("FailedFiles"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("Failed Files on ") + DriveName(root));
  auto* list = new QTreeWidget(dialog);
  list->setObjectName(QStringLiteral("FailedFilesList"));
  list->setRootIsDecorated(false);
  list->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Cause")});
  for (qsizetype k = 0; k < found->causes.size(); ++k) {
    const QString file = found->files.value(k);
    auto* item = new QTreeWidgetItem(list, {file.isEmpty() ? QStringLiteral("(the whole drive)") : file, found->causes[k]});
    item->setToolTip(0, item->text(0));
    item->setToolTip(1, item->text(1));
  }
  list->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  list->resizeColumnToContents(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(list);
  layout->addWidget(buttons);
  dialog->resize(Twips(9000), Twips(4000));
  dialog->show();
}

void Form6::Timer2_Timer() {
  Trap trap("Form6", "Timer2_Timer");
  trap.When(100, [&] { return dotCount_ > 100; }, [&] { dotCount_ = 1; });
  const QString dots(dotCount_, QChar('.'));
  trap.Do(102, [&] { Label1->setText(QStringLiteral("Status: Copying") + dots); });
  // Every drive of the running batch, and any drive still being flushed, shows the indicator.
  QStringList indicator;
  QStringList verifying;
  trap.Do(104, [&] {
    if (!run_) return;
    const RunSnapshot snapshot = run_->Snapshot();
    ShowProgress(snapshot, dots);
    for (const std::string& root : snapshot.batch) indicator << QString::fromStdString(root);
    for (const DriveProgress& d : snapshot.drives) {
      const QString root = QString::fromStdString(d.root);
      if (d.finished) {
        indicator.removeAll(root);
      } else if (d.active && !indicator.contains(root)) {
        indicator << root;
      }
      if (d.verifying && !d.finished) verifying << root;
    }
  });
  trap.Do(106, [&] {
    for (const QString& root : indicator) {
      SetDriveStatus(root, verifying.contains(root) ? QStringLiteral("Verifying")
                                                    : WithPercent(QStringLiteral("Copying") + dots, root));
    }
  });
  trap.Do(108, [&] { ++dotCount_; });
  trap.Do(110, [&] {
    const ReportListModel* drives = ListView2->rows();
    for (int i = 0; i < drives->count(); ++i) {
      if (!indicator.isEmpty() && drives->text(i) == indicator.first()) {
        ListView2->scrollTo(drives->index(i, 0));
        break;
      }
    }
  });
}

void Form6::RefreshList() {
  Trap trap("Form6", "RefreshList");
  if (!run_) return;
  RunSnapshot snapshot;
  trap.Do(100, [&] { snapshot = run_->Snapshot(); });
  // Drives the run has written to and will come back to (a later source row) read "Copying".
  trap.Do(102, [&] {
    for (const DriveProgress& d : snapshot.drives) {
      const QString root = QString::fromStdString(d.root);
      if (d.finished || d.active) continue;
      if (std::find(snapshot.batch.begin(), snapshot.batch.end(), d.root) != snapshot.batch.end()) continue;
      if (d.entries > 0 || d.failures > 0) SetDriveStatus(root, WithPercent(QStringLiteral("Copying"), root));
    }
  });
}

void Form6::RunFinished() {
  if (!run_) return;
  Trap trap("Form6", "USBCopy");
  const RunResult result = run_->Result();
  trap.Do(150, [&] { Timer2->stop(); });
  trap.Do(152, [&] { RebuildPreview(); });
  // No failure reads as success: the drives that failed (or were cut short) say so.
  trap.Do(154, [&] {
    for (const DriveResult& d : result.drives) {
      if (d.Failed()) {
        SetDriveStatus(QString::fromStdString(d.root), QStringLiteral("Failed"));
      } else if (d.stopped) {
        SetDriveStatus(QString::fromStdString(d.root), QStringLiteral("Stopped"));
      }
    }
  });
  trap.Do(156, [&] { Label1->setText(QStringLiteral("Status: Ready")); });
  // What failed on each drive stays at hand in its row: the Status tip and the row's menu.
  trap.Do(157, [&] {
    // The drives of this run say anew what failed on them; those a retry left out keep theirs.
    for (const DriveResult& d : result.drives) failedFiles_.remove(QString::fromStdString(d.root));
    for (const DriveResult& d : result.drives) {
      if (!d.Failed()) continue;
      FailedFiles files;
      for (const FailureDetail& f : FailureDetails(d)) {
        files.files << QString::fromStdString(f.file);
        files.causes << QString::fromStdString(f.cause);
      }
      failedFiles_.insert(QString::fromStdString(d.root), files);
    }
    ShowFailureTips();
  });
  trap.Do(158, [&] {
    QString text = QStringLiteral("Done.");
    // Each source that could not be read is named once, by its file; each failed drive with its
    // cause, by its port where one is known, so it can be found in the hub.
    const auto nameOf = [this](const std::string& root) { return DriveName(QString::fromStdString(root)).toStdString(); };
    for (const std::string& line : RunFailureLines(result, nameOf)) text += QStringLiteral("\r\n") + QString::fromStdString(line);
    for (const QString& line : std::as_const(notRetried_)) text += QStringLiteral("\r\n") + line;
    for (const QString& root : NotCopiedDrives()) {
      text += QStringLiteral("\r\n") + root + QStringLiteral(" was not copied: it was not ticked when the copy started.");
    }
    prompts().Message(text);
  });
  // What a retry can take next: this run's failed drives, the failed ones a retry could not
  // reach, and those a stop cut short before they got over an earlier failure.
  const QStringList failedBefore = std::exchange(retryRoots_, unreached_);
  for (const DriveResult& d : result.drives) {
    const QString root = QString::fromStdString(d.root);
    if (d.Failed() || (d.stopped && failedBefore.contains(root))) retryRoots_ << root;
  }
  notRetried_.clear();
  unreached_.clear();
  runSpared_.clear();
  trap.Do(160, [&] { Timer1->stop(); });
  trap.Do(162, [&] { SetBusy(this, false); });
  EndRun();
}

void Form6::EndRun() {
  // The run's threads have ended (or are about to); its object goes once this event is over.
  if (run_) run_.release()->deleteLater();
  runPressed_ = false;
  PushButton2->setText(QStringLiteral("Start Copying"));
  UpdateRetryButton();
}

void Form6::SetDriveStatus(const QString& root, const QString& text) {
  if (run_) runStatuses_.insert(root, text);
  pellaro::SetDriveStatus(*ListView2->rows(), root, text);
}

void Form6::RebuildPreview() {
  preview_->Rebuild();
  ShowRunStatuses();
  ShowFailureTips();
}

// A re-list during a run (a stick plugged in) rebuilds the statuses as if no run went on.
void Form6::ShowRunStatuses() {
  if (!run_) return;
  ReportListModel* drives = ListView2->rows();
  // A spared drive that was pulled out is not spared when it comes back: it may be another stick.
  for (qsizetype k = runSpared_.size() - 1; k >= 0; --k) {
    bool listed = false;
    for (int i = 0; i < drives->count() && !listed; ++i) listed = drives->text(i) == runSpared_[k];
    if (!listed) runStatuses_.remove(runSpared_.takeAt(k));
  }
  for (int i = 0; i < drives->count(); ++i) {
    const QString root = drives->text(i);
    if (const auto tip = runTips_.constFind(root); tip != runTips_.constEnd()) drives->setToolTip(i, kStatusColumn, *tip);
    if (const auto status = runStatuses_.constFind(root); status != runStatuses_.constEnd()) {
      pellaro::SetDriveStatus(*drives, i, *status);
    } else if (drives->checked(i) && !runRoots_.contains(root) && !runSpared_.contains(root)) {
      pellaro::SetDriveStatus(*drives, i, QStringLiteral("Not copied"));
    }
  }
}

QStringList Form6::NotCopiedDrives() const {
  QStringList out;
  const ReportListModel* drives = ListView2->rows();
  for (int i = 0; i < drives->count(); ++i) {
    const QString root = drives->text(i);
    if (drives->checked(i) && !runRoots_.contains(root) && !runSpared_.contains(root)) out << root;
  }
  return out;
}

void Form6::closeEvent(QCloseEvent* event) {
  event->accept();
  // The program ends: the files being written stop at once, so no temporary file is left on a
  // drive and every old file stays as it was. A flush under way ends off the window's thread.
  run_.reset();
  WriteSetting(QStringLiteral("Form3Start"), QStringLiteral("6"));
  windows().EndProgram();
}

}  // namespace pellaro
