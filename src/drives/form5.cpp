// The all-drives dialog behind "I Don't See My Drive".
#include "drives/form5.h"

#include "shell/window_ui.h"

namespace pellaro {

Form5::Form5(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("Form5")); }

void Form5::Form_Load() { SetStandardCaption(this); }

}  // namespace pellaro
