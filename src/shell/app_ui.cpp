// Start-up of the windowed program: error box, navigator, start window.
#include "shell/app_ui.h"

#include <QApplication>
#include <QIcon>

#include "drives/drive_monitor_ui.h"
#include "shell/error_trap.h"
#include "shell/form1.h"
#include "shell/navigator_ui.h"
#include "shell/prompts_ui.h"
#include "shell/utilities.h"

namespace pellaro {

// From here on, each error handed to the sink set by SetErrorSink is shown in a message box, whose
// text ApplicationErrorMessage builds from the description, tag and step.
void InstallErrorBox() {
  SetErrorSink([](const std::string& description, const std::string& tag, int step) {
    ShowApplicationErrorBox(QString::fromStdString(ApplicationErrorMessage(description, tag, step)));
  });
}

// Form1 is shown only when reopenedAnother() reports false. When it reports true, nothing is shown
// here.
void StartWindows() {
  Form1& start = windows().form1();
  if (!start.reopenedAnother()) start.show();
}

// The names and icon are set before any window exists. The error box is installed before the demo
// switch and the start window, so errors raised while starting already reach it. The result is the
// exit code of the event loop.
int RunWindows(QApplication& app) {
  QApplication::setOrganizationName(QString::fromUtf8(kCompanyName.data(), kCompanyName.size()));
  QApplication::setApplicationName(QStringLiteral("Pellaro"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/pellaro/pellaro.png")));
  InstallErrorBox();
  if (QApplication::arguments().contains(QStringLiteral("--demo"))) UseDemoDrives();
  StartWindows();
  return app.exec();
}

}  // namespace pellaro
