// The single-slot run window: fills each drive as it arrives and keeps the run log.
#include "single_slot/form4.h"

#include "shell/window_ui.h"

namespace pellaro {

Form4::Form4(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form4"));
  setFixedSize(Twips(8040), Twips(4575));
}

void Form4::Form_Load() { SetStandardCaption(this); }

}  // namespace pellaro
