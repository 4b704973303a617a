// The all-drives dialog behind "I Don't See My Drive".
#include "ui/windows/form5.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>

#include <cmath>

#include "base/error_trap.h"
#include "base/setting_values.h"
#include "ui/common/settings.h"
#include "ui/common/window.h"
#include "ui/windows/navigator.h"

namespace pellaro {

Form5::Form5(QWidget* parent) : QWidget(parent, Qt::Dialog) {
  setObjectName(QStringLiteral("Form5"));
  setFixedSize(Twips(6600), Twips(2880));
  Check1 = new QCheckBox(QStringLiteral("Enable \"Seeing\" All Drives"), this);
  Check1->setObjectName(QStringLiteral("Check1"));
  Check1->setGeometry(TwipsRect(240, 180, 6120, 375));
  Label1 = MakeLabel(this, QStringLiteral("Label1"),
                     QStringLiteral("Check this checkbox if you want to show all drives available on Windows. WARNING: "
                                    "Only enable this feature if you know that your USB device is plugged in and not "
                                    "being seen. Please note that this feature will show regular hard drives that you "
                                    "probably don't want to copy to so you'll have to be a little more careful if you "
                                    "enable this feature."),
                     240, 660, 6120, 1500);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  PushButton16 = MakeButton(this, QStringLiteral("PushButton16"), QStringLiteral("OK"), 240, 2280, 6120, 405);
  // Every change of the box counts, not only a mouse click: the space bar and an accessibility
  // tool's toggle store the setting too. The load's own setting of the box does not.
  connect(Check1, &QCheckBox::stateChanged, this, [this] {
    if (!loading_) Check1_Click();
  });
  connect(PushButton16, &QPushButton::clicked, this, [this] { PushButton16_Click(); });
}

void Form5::Form_Load() {
  Trap trap("Form5", "Form_Load");
  trap.Do(100, [&] { UseSystemColours(this); });
  trap.Do(102, [&] { UseHandCursor(this); });
  trap.Do(104, [&] { SetStandardCaption(this); });
  trap.Do(106, [&] {
    // The box takes the stored value as it is: 0 unticked, 1 ticked, 2 greyed.
    const double value = SettingToNumber(ReadSetting(QStringLiteral("AllDrives"), 0).toStdString());
    const long state = std::lround(value);
    if (state < 0 || state > 2) throw AppError("Invalid property value");
    const QScopedValueRollback<bool> loading(loading_, true);
    Check1->setCheckState(state == 0 ? Qt::Unchecked : state == 1 ? Qt::Checked : Qt::PartiallyChecked);
  });
}

void Form5::Check1_Click() {
  Check1->setTristate(false);  // a greyed box becomes an ordinary one once clicked
  WriteSetting(QStringLiteral("AllDrives"), Check1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
  ListDrives();
  ListDrives3();
}

void Form5::PushButton16_Click() {
  Trap trap("Form5", "PushButton16_Click");
  trap.Do(100, [&] { close(); });
}

void Form5::Form_QueryUnload() {
  Trap trap("Form5", "Form_QueryUnload");
  if (trap.Test(100, [&] { return OpenForm1; })) {
    trap.Do(102, [] { ListDrives(); });
    trap.Do(104, [] { windows().Show(6); });
  } else {
    trap.Do(108, [] { ListDrives3(); });
    trap.Do(110, [] { windows().Show(3); });
  }
  trap.Do(114, [&] { hide(); });
}

void Form5::closeEvent(QCloseEvent* event) {
  Form_QueryUnload();
  event->accept();
}

}  // namespace pellaro
