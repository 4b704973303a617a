// Base fixture of GUI tests.
#include "support/gui_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPixmap>
#include <QThread>
#include <QWidget>

#include "ui/common/settings.h"
#include "ui/common/window.h"
#include "ui/panels/drive_monitor.h"
#include "ui/windows/app.h"

namespace pellaro::test {

// The program folder and settings file both sit inside the scratch dir. The navigator's end of
// program only increments `programEnded`, so a test can see the request without the program
// ending.
void GuiTest::SetUp() {
  programFolder = QString::fromStdString(dir.MakeDir("program"));
  SetProgramFolder(programFolder);
  UseSettingsFile(QString::fromStdString(dir / "settings.ini"));
  SetPrompts(&prompts);
  InstallErrorBox();
  navigator = std::make_unique<Navigator>();
  navigator->SetEndProgram([this] { ++programEnded; });
  SetNavigator(navigator.get());
}

void GuiTest::TearDown() {
  // The drive backend, and the folder watcher it may have, go before the test's folders do:
  // Windows cannot remove a folder that is watched.
  driveMonitor().SetProvider(nullptr);
  navigator.reset();
  SetNavigator(nullptr);
  SetPrompts(nullptr);
  // Delivers the events still queued while the fixture's members, such as the scratch dir, still
  // exist.
  QCoreApplication::processEvents();
}

// `done` is checked before anything else, so a condition that already holds returns true at once.
// Each round processes up to 20 ms of events and then sleeps 2 ms.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

void KeyClick(QWidget* widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}

bool DoAccessibleAction(QWidget* widget, const QString& action) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
  // Returns false when there is no accessible interface, no action interface, or the action is not
  // among its names.
  if (!iface || !iface->actionInterface()) return false;
  QAccessibleActionInterface* actions = iface->actionInterface();
  if (!actions->actionNames().contains(action)) return false;
  actions->doAction(action);
  return true;
}

void Grab(QWidget* window, const QString& pngPath) {
  // Makes the picture's folder first, because saving does not create folders.
  QDir().mkpath(QFileInfo(pngPath).absolutePath());
  window->grab().save(pngPath);
}

}  // namespace pellaro::test
