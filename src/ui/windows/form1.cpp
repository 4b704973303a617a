// The start window: the choice of copy method and the start-up sequence.
#include "ui/windows/form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTime>

#include <random>

#include "base/error_trap.h"
#include "base/setting_values.h"
#include "base/utilities.h"
#include "platform/file_system.h"
#include "ui/common/prompts.h"
#include "ui/common/settings.h"
#include "ui/common/window.h"
#include "ui/panels/sample_files.h"
#include "ui/windows/form2.h"
#include "ui/windows/form3.h"
#include "ui/windows/form6.h"
#include "ui/windows/navigator.h"

namespace pellaro {

namespace {
// Returns a function-local static, so a draw installed by SetRandomSource lasts across calls;
// while it is empty, OpenMakerPageSometimes draws from a clock-seeded generator instead.
std::function<double()>& RandomSource() {
  static std::function<double()> source;
  return source;
}
}  // namespace

// Tests install a fixed draw here; installing an empty function brings back the clock-seeded draw.
void Form1::SetRandomSource(std::function<double()> source) { RandomSource() = std::move(source); }

// Builds the widgets at fixed twip positions only; the run-time setup waits for Form_Load.
Form1::Form1(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form1"));
  setFixedSize(Twips(8040), Twips(1500));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);

  Label1 = MakeLabel(this, QStringLiteral("Label1"),
                     QStringLiteral("Please experiment with both methods to find the one that works best for you."),
                     120, 120, 7800, 255);
  PushButton2 = MakeButton(this, QStringLiteral("PushButton2"),
                           QStringLiteral("Copy Files To Multiple USB At Once (Slowly)"), 120, 480, 7800, 405);
  PushButton1 = MakeButton(this, QStringLiteral("PushButton1"),
                           QStringLiteral("Copy Files To USB One At A Time (Quickly)"), 120, 990, 7800, 405);
  // Placed below the visible client area, as designed: it does not show at the fixed size.
  PushButton3 = MakeButton(this, QStringLiteral("PushButton3"), QStringLiteral("<- ?"), 120, 1935, 720, 405);

  connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Click(); });
  connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
  connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Click(); });
}

// The numbers given to the trap are step numbers. RememberLastWindow continues this same trap with
// steps 116 to 130, so the steps stay in one sequence for the load.
void Form1::Form_Load() {
  Trap trap("Form1", "Form_Load");
  trap.Do(100, [&] { ApplySkin(); });
  // The hand cursor is used only when that cursor file sits beside the program.
  if (trap.Test(102, [&] { return FileExists(ProgramFile(QStringLiteral("HAND-M.CUR")).toStdString()); })) {
    trap.Do(104, [&] { UseHandCursor(this); });
  }  // 106
  trap.Do(108, [&] { SetStandardCaption(this); });
  trap.Do(110, [&] { SetAppTitle(); });
  trap.Do(112, [&] { OpenMakerPageSometimes(); });
  trap.Do(114, [&] { RecordSampleFiles(); });
  RememberLastWindow(trap);
  // Runs after RememberLastWindow has read the setting, so a recorded window is reopened once
  // only. A later close writes the setting again, as Form2 does with "2".
  trap.Do(132, [&] { WriteSetting(QStringLiteral("Form3Start"), QStringLiteral("0")); });
  trap.Do(134, [&] { SetWhiteBackground(Label1); });
}

// If the skin file is missing, nothing changes. If it exists but cannot be opened, the system
// colours are still applied and no style sheet is set.
void Form1::ApplySkin() {
  const QString skin = ProgramFile(QStringLiteral("x/o.cjs"));
  if (!FileExists(skin.toStdString())) return;
  UseSystemColours(this);
  QFile file(skin);
  if (file.open(QIODevice::ReadOnly)) {
    qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
  }
}

void Form1::OpenMakerPageSometimes() {
  double r = 0.0;
  if (RandomSource()) {
    r = RandomSource()();
  } else {
    // The seed is the milliseconds since midnight, so two loads in the same millisecond get the
    // same draw.
    std::mt19937 gen(static_cast<unsigned>(QTime::currentTime().msecsSinceStartOfDay()));
    r = std::uniform_real_distribution<double>(0.0, 1.0)(gen);
  }
  // A draw in [0, 1) gives n from 1 to 100. For example, r = 0.065 gives 6 + 1 = 7 and opens the
  // page, so about one load in a hundred opens it.
  const int n = static_cast<int>(r * 100) + 1;
  if (n == 7) prompts().OpenExternal(QString::fromLatin1(kMakerHomePage));
}

// Reopens the window recorded when the program last ended. Its statements belong to the load.
void Form1::RememberLastWindow(Trap& trap) {
  // Rereads the setting at each test. A missing setting reads as 0, which matches none of 3, 6 or
  // 2, so the start window stays.
  auto last = [] { return SettingToNumber(ReadSetting(QStringLiteral("Form3Start"), 0).toStdString()); };
  if (trap.Test(116, [&] { return last() == 3; })) {
    trap.Do(118, [&] {
      // Setting reopenedAnother_ tells StartWindows not to show the start window as well.
      ShowInstead(&windows().form3(), this);
      reopenedAnother_ = true;
    });
  } else if (trap.Test(120, [&] { return last() == 6; })) {
    trap.Do(122, [&] {
      ShowInstead(&windows().form6(), this);
      reopenedAnother_ = true;
    });
  } else if (trap.Test(124, [&] { return last() == 2; })) {
    trap.Do(126, [&] {
      ShowInstead(&windows().form2(), this);
      reopenedAnother_ = true;
    });
  }  // 128, 130
}

// Shows Form2 before hiding this window, so a visible window stays open between the two steps.
void Form1::PushButton1_Click() {
  Trap trap("Form1", "PushButton1_Click");
  trap.Do(100, [&] { windows().form2().show(); });
  trap.Do(102, [&] { hide(); });
}

void Form1::PushButton2_Click() {
  Trap trap("Form1", "PushButton2_Click");
  trap.Do(100, [&] { windows().form6().show(); });
  trap.Do(102, [&] { hide(); });
}

void Form1::PushButton3_Click() {
  Trap trap("Form1", "PushButton3_Click");
  trap.Do(100, [&] {
    prompts().Message(QStringLiteral("This is the new, recommended way to copy the same files to multiple USB "
                                     "drives. It is more accurate in terms of copying all the files."));
  });
}

// Closing the start window ends the program without recording a window, so the setting keeps the 0
// written at load.
void Form1::closeEvent(QCloseEvent* event) {
  event->accept();
  windows().EndProgram();
}

}  // namespace pellaro
