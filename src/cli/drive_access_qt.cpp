// The system's drives for the command line on Linux: the backends follow the system through Qt
// (udisks2 over D-Bus, the mount table's monitor), so a command gets a QCoreApplication of its
// own and waits for the first answer before it reads the list.
#include "cli/drive_access.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <stdexcept>

#include "platform/drives_factory.h"
#include "platform/linux/udisks2_drives_qt.h"

namespace pellaro::cli {

namespace {

constexpr int kUdisksAnswerMs = 10000;

void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "pellaro";
  static char* argv[] = {name, nullptr};
  // Lives to the end of the process: the D-Bus connection it carries may be used until then.
  new QCoreApplication(argc, argv);
  // The same names as the windows, so --demo finds the same folder drives.
  QCoreApplication::setOrganizationName(QStringLiteral("Tarvello"));
  QCoreApplication::setApplicationName(QStringLiteral("Pellaro"));
}

// udisks2 sends its objects asynchronously; a command has nothing to do until they are there.
void WaitForFirstList(DriveProvider& provider) {
  auto* udisks = dynamic_cast<Udisks2Drives*>(&provider);
  if (!udisks || udisks->IsLoaded()) return;
  QEventLoop loop;
  QObject::connect(udisks, &Udisks2Drives::loaded, &loop, &QEventLoop::quit);
  QTimer::singleShot(kUdisksAnswerMs, &loop, &QEventLoop::quit);
  if (!udisks->IsLoaded()) loop.exec();
  if (!udisks->IsLoaded()) throw std::runtime_error("the udisks2 service did not list the drives in time");
}

}  // namespace

std::unique_ptr<DriveProvider> OpenDriveProvider(bool demo) {
  EnsureApplication();
  DriveBackend backend = MakeDriveBackend(demo);
  if (!backend.provider) throw std::runtime_error("no drive backend could be opened");
  WaitForFirstList(*backend.provider);
  return std::move(backend.provider);
}

}  // namespace pellaro::cli
