// Opens every window offscreen with a little demo content and saves a picture of each, for the README.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QWidget>

#include <functional>

#include "platform/sim/folder_drives.h"
#include "ui/common/report_list.h"
#include "ui/common/settings.h"
#include "ui/common/window.h"
#include "ui/panels/drive_monitor.h"
#include "ui/panels/preview.h"
#include "ui/windows/app.h"
#include "ui/windows/form1.h"
#include "ui/windows/form2.h"
#include "ui/windows/form3.h"
#include "ui/windows/form4.h"
#include "ui/windows/form5.h"
#include "ui/windows/form6.h"
#include "ui/windows/navigator.h"

using namespace pellaro;

namespace {

// Lets the windows do their queued work (drive lists, previews, a run) until `done` or a few seconds.
void Settle(const std::function<bool()>& done = [] { return false; }, int ms = 1500) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms && !done()) QApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/images");
  QDir().mkpath(out);
  // A private store, so taking pictures never changes the user's settings.
  UseSettingsFile(QDir(out).filePath(QStringLiteral(".screenshots.ini")));
  InstallErrorBox();
  windows().SetEndProgram([] {});

  // Three demo sticks and a few files to put on them, in a folder made for the pictures.
  const QString demo = QDir(QDir::tempPath()).filePath(QStringLiteral("pellaro-demo"));
  QDir(demo).removeRecursively();
  DemoFolders made;
  if (!PrepareDemoFolders(demo.toStdString(), made)) return 1;
  UseFolderDrives(QString::fromStdString(made.drives));
  const QString files = QString::fromStdString(made.files);
  const QStringList sources = {files + QStringLiteral("/Read me first.txt"), files + QStringLiteral("/Handouts/")};

  auto save = [&](QWidget& w, const char* name) {
    w.show();
    Settle();
    w.grab().save(QDir(out).filePath(QString::fromLatin1(name)));
  };
  save(windows().form1(), "start-window.png");

  windows().form6().ListView1->rows()->appendTexts(sources);
  CorrelateListviewsWrapper();
  save(windows().form6(), "simultaneous-window.png");

  windows().form5().OpenForm1 = true;
  save(windows().form5(), "all-drives-dialog.png");
  windows().form5().hide();

  save(windows().form2(), "single-slot-instructions.png");
  windows().form3().ListView1->rows()->appendTexts(sources);
  CorrelateListviewsWrapper3();
  save(windows().form3(), "single-slot-list.png");

  // Shown, the run window fills the ticked demo sticks and logs it.
  Form4& run = windows().form4();
  run.show();
  Settle([&] {
    const auto* log = run.findChild<ReportList*>(QStringLiteral("ListView1"));
    return log && log->rows()->count() > 0 && !IsBusy(&run);
  }, 10000);
  save(run, "single-slot-run.png");

  QFile::remove(QDir(out).filePath(QStringLiteral(".screenshots.ini")));
  QDir(demo).removeRecursively();
  return 0;
}
