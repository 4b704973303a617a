// Start-up of the windowed program: error box, navigator, start window.
#include "ui/windows/app.h"

#include <QApplication>
#include <QIcon>

#include "base/error_trap.h"
#include "base/utilities.h"
#include "ui/common/background_work.h"
#include "ui/common/prompts.h"
#include "ui/panels/drive_monitor.h"
#include "ui/windows/form1.h"
#include "ui/windows/navigator.h"

// The icon and other built-in files live in a static library: pull them into the program.
static void LoadBuiltInResources() { Q_INIT_RESOURCE(pellaro); }

namespace pellaro {

void InstallErrorBox() {
  SetErrorSink([](const std::string& description, const std::string& tag, int step) {
    ShowApplicationErrorBox(QString::fromStdString(ApplicationErrorMessage(description, tag, step)));
  });
}

void StartWindows() {
  Form1& start = windows().form1();
  if (!start.reopenedAnother()) start.show();
}

int RunWindows(QApplication& app) {
  LoadBuiltInResources();
  QApplication::setOrganizationName(QString::fromUtf8(kCompanyName.data(), kCompanyName.size()));
  QApplication::setApplicationName(QStringLiteral("Pellaro"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/pellaro/pellaro.png")));
  InstallErrorBox();
  if (QApplication::arguments().contains(QStringLiteral("--demo"))) UseDemoDrives();
  StartWindows();
  const int code = app.exec();
  // A flush or an ejection still going gets a moment to end; one stuck in the kernel does not
  // hold the program.
  WaitForBackgroundWork(kCloseWait);
  return code;
}

}  // namespace pellaro
