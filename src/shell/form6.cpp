// The simultaneous-copy main window: source list, destination drives, preview, copy options.
#include "shell/form6.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "copy/preview_ui.h"
#include "drives/destination_list_ui.h"
#include "shell/error_trap.h"
#include "shell/form1.h"
#include "shell/navigator_ui.h"
#include "shell/prompts_ui.h"
#include "shell/report_list_ui.h"
#include "shell/settings_ui.h"
#include "shell/window_ui.h"
#include "sources/source_list_ui.h"

namespace pellaro {

namespace {
// Each Make helper creates its widget as a child of `parent`, so Qt deletes it together with that
// parent. The object name is set, and l, t, w, h are twips that TwipsRect converts to pixels.
QGroupBox* MakeFrame(QWidget* parent, const QString& name, const QString& caption, int l, int t, int w, int h) {
  auto* f = new QGroupBox(caption, parent);
  f->setObjectName(name);
  f->setGeometry(TwipsRect(l, t, w, h));
  return f;
}
// Same pattern as MakeFrame, for a single-line text box.
QLineEdit* MakeTextBox(QWidget* parent, const QString& name, int l, int t, int w, int h) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setGeometry(TwipsRect(l, t, w, h));
  return e;
}
// Same pattern as MakeFrame, for a radio button with a caption.
QRadioButton* MakeOption(QWidget* parent, const QString& name, const QString& caption, int l, int t, int w, int h) {
  auto* o = new QRadioButton(caption, parent);
  o->setObjectName(name);
  o->setGeometry(TwipsRect(l, t, w, h));
  return o;
}
}  // namespace

// Every control is created here and placed in twips. A control whose parent is a frame is placed
// relative to that frame, not to the window.
Form6::Form6(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form6"));
  // The window cannot be resized: 15960 by 7245 twips.
  setFixedSize(Twips(15960), Twips(7245));

  PushButton16 = MakeButton(this, QStringLiteral("PushButton16"), QStringLiteral("< Back"), 120, 120, 3840, 405);
  PushButton14 = MakeButton(this, QStringLiteral("PushButton14"), QStringLiteral("Help"), 4080, 120, 3840, 405);
  ListView1 = new ReportList(this, QStringLiteral("ListView1"));
  ListView1->setGeometry(TwipsRect(120, 630, 7800, 3615));
  Frame1 = MakeFrame(this, QStringLiteral("Frame1"),
                     QStringLiteral("How many subfolders would you like to preserve when copying? (default = 0)"),
                     120, 4300, 7800, 800);
  // The coordinates 240, 300 are inside Frame1, just below its caption.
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
  // Only the destination list has tick boxes, one per drive row.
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
  Text4 = new QPlainTextEdit(Frame4);
  Text4->setObjectName(QStringLiteral("Text4"));
  Text4->setGeometry(TwipsRect(240, 300, 7300, 1065));
  Text4->setReadOnly(true);
  Text4->setLineWrapMode(QPlainTextEdit::NoWrap);
  Text4->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Frame2 = MakeFrame(this, QStringLiteral("Frame2"), QStringLiteral("Copy Options"), 8040, 4300, 7800, 1815);
  Option1 = MakeOption(Frame2, QStringLiteral("Option1"), QStringLiteral("Copy to 2 drives at a time"), 240, 300, 2625, 255);
  Option2 = MakeOption(Frame2, QStringLiteral("Option2"), QStringLiteral("Copy to 3 drives at a time"), 240, 650, 2505, 255);
  Option3 = MakeOption(Frame2, QStringLiteral("Option3"), QStringLiteral("Copy to 5 drives at a time"), 240, 1000, 2625, 255);
  // The blanks in the caption leave a gap for Text1. Text1 sits at 1200, 1305 with height 330, so
  // it covers Option4's line (top 1350, height 255) and reads as part of the sentence.
  Option4 = MakeOption(Frame2, QStringLiteral("Option4"), QStringLiteral("Copy to              drives at a time"),
                       240, 1350, 2865, 255);
  Text1 = MakeTextBox(Frame2, QStringLiteral("Text1"), 1200, 1305, 495, 330);
  PushButton15 = MakeButton(Frame2, QStringLiteral("PushButton15"), QStringLiteral("?"), 6840, 300, 720, 405);
  PushButton2 = MakeButton(this, QStringLiteral("PushButton2"), QStringLiteral("Start Copying"), 8040, 6220, 7800, 405);
  Label1 = MakeLabel(this, QStringLiteral("Label1"), QStringLiteral("Status: Ready"), 8040, 6730, 7800, 405);
  // The preview list sits below the visible client area; Text4 shows the same lines.
  ListView3 = new ReportList(this, QStringLiteral("ListView3"));
  // Its top at 7755 twips is 510 below the form's fixed height of 7245.
  ListView3->setGeometry(TwipsRect(8040, 7755, 7800, 1545));
  ListView3->setToolTip(QStringLiteral("Move | line to right and out of window to reveal full names."));
  // Both timers are created stopped, with no interval and nothing connected to them in this
  // constructor.
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer2 = new QTimer(this);
  Timer2->setObjectName(QStringLiteral("Timer2"));

  // The lambdas capture nothing, so the panels call free functions and hold no pointer to this
  // form through them. The form name is passed as text.
  sources_ = new SourceListPanel(this, ListView1, QStringLiteral("Form6"), [] { CorrelateListviewsWrapper(); });
  // PushButton18 is passed by its object name, not as a pointer. ListDrives is given as the
  // refresh callback and CorrelateListviewsWrapper as the change callback.
  destinations_ = new DestinationListPanel(this, ListView2, QStringLiteral("Form6"), QStringLiteral("PushButton18"),
                                           [] { ListDrives(); }, [] { CorrelateListviewsWrapper(); });

  // Each connection uses this as its context, so Qt drops it when the form is destroyed and a late
  // click cannot reach a dead object.
  connect(PushButton16, &QPushButton::clicked, this, [this] { PushButton16_Click(); });
  connect(PushButton13, &QPushButton::clicked, this, [this] { PushButton13_Click(); });
  connect(PushButton14, &QPushButton::clicked, this, [this] { PushButton14_Click(); });
  connect(PushButton15, &QPushButton::clicked, this, [this] { PushButton15_Click(); });
}

// The destructor is defined here, where the forward-declared types are complete. The child widgets
// are deleted by QWidget.
Form6::~Form6() = default;

// Each step runs through the Trap with its own number, and that number identifies the step in an
// error report.
void Form6::Form_Load() {
  Trap trap("Form6", "Form_Load");
  trap.Do(100, [&] { UseSystemColours(this); });
  trap.Do(102, [&] { SetStandardCaption(this); });
  trap.Do(104, [&] { UseHandCursor(this); });
  // The columns must exist before step 108 fills the destination list, so that each drive row has
  // its three columns.
  trap.Do(106, [&] {
    ListView1->addColumn(QStringLiteral("Source File(s)"), 7000);
    ListView2->addColumn(QStringLiteral("Destination Drive"), 1850);
    ListView2->addColumn(QStringLiteral("Drive Label"), 3150);
    ListView2->addColumn(QStringLiteral("Status"), 2000);
    ListView3->addColumn(QStringLiteral("Summary/Preview Before Copying"), 7000);
  });
  trap.Do(108, [&] { ListDrives(); });
  trap.Do(110, [&] { SetWhiteBackground(Label1); });
}

// Form1 is shown before this form hides, so a window stays on screen in between.
void Form6::PushButton16_Click() {
  Trap trap("Form6", "PushButton16_Click");
  trap.Do(100, [&] { windows().form1().show(); });
  trap.Do(102, [&] { hide(); });
}

void Form6::PushButton13_Click() {}
void Form6::PushButton14_Click() {}
void Form6::PushButton15_Click() {}

// Closing this window accepts the event and ends the whole program through windows().EndProgram().
// Before that it writes "6" under the Form3Start setting.
void Form6::closeEvent(QCloseEvent* event) {
  event->accept();
  WriteSetting(QStringLiteral("Form3Start"), QStringLiteral("6"));
  windows().EndProgram();
}

}  // namespace pellaro
