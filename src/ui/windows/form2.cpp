// The single-slot instruction window: insert the first USB, then "Next >".
#include "ui/windows/form2.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include "base/error_trap.h"
#include "ui/common/settings.h"
#include "ui/common/window.h"
#include "ui/windows/form1.h"
#include "ui/windows/form3.h"
#include "ui/windows/navigator.h"

namespace pellaro {

// Uses the same fixed size and button layout as the start window. The label stays empty until
// Form_Load sets its text.
Form2::Form2(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form2"));
  setFixedSize(Twips(8040), Twips(1500));
  Label1 = MakeLabel(this, QStringLiteral("Label1"), QString(), 120, 120, 7800, 255);
  PushButton2 = MakeButton(this, QStringLiteral("PushButton2"), QStringLiteral("Next >"), 120, 480, 7800, 405);
  PushButton1 = MakeButton(this, QStringLiteral("PushButton1"), QStringLiteral("< Back"), 120, 990, 7800, 405);
  connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Click(); });
  connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
}

void Form2::Form_Load() {
  Trap trap("Form2", "Form_Load");
  // Unlike the start window, this load always applies the system colours and the hand cursor, with
  // no file checks.
  trap.Do(100, [&] { UseSystemColours(this); });
  trap.Do(102, [&] { UseHandCursor(this); });
  trap.Do(104, [&] { SetStandardCaption(this); });
  trap.Do(106, [&] { Label1->setText(QStringLiteral("Please insert the first USB into the slot and press 'Next'")); });
  trap.Do(108, [&] { SetWhiteBackground(Label1); });
}

void Form2::PushButton1_Click() {
  Trap trap("Form2", "PushButton1_Click");
  // Back shows the start window again, then hides this one.
  trap.Do(100, [&] { windows().form1().show(); });
  trap.Do(102, [&] { hide(); });
}

void Form2::PushButton2_Click() {
  Trap trap("Form2", "PushButton2_Click");
  // Next shows Form3, then hides this one.
  trap.Do(100, [&] { windows().form3().show(); });
  trap.Do(102, [&] { hide(); });
}

void Form2::closeEvent(QCloseEvent* event) {
  event->accept();
  // Recording "2" makes the next start's RememberLastWindow reopen this window. It is written
  // before EndProgram so the setting is stored while the program is still running.
  WriteSetting(QStringLiteral("Form3Start"), QStringLiteral("2"));
  windows().EndProgram();
}

}  // namespace pellaro
