// Opens every window offscreen with a little demo content and saves a picture of each, for the README.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QWidget>

#include "shell/app_ui.h"
#include "shell/form1.h"
#include "shell/form6.h"
#include "shell/navigator_ui.h"
#include "shell/settings_ui.h"
#include "single_slot/form2.h"
#include "single_slot/form3.h"

using namespace pellaro;

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/images");
  QDir().mkpath(out);
  // A private store, so taking pictures never changes the user's settings.
  UseSettingsFile(QDir(out).filePath(QStringLiteral(".screenshots.ini")));
  InstallErrorBox();
  windows().SetEndProgram([] {});

  auto save = [&](QWidget& w, const char* name) {
    w.show();
    QApplication::processEvents();
    w.grab().save(QDir(out).filePath(QString::fromLatin1(name)));
  };
  save(windows().form1(), "start-window.png");
  save(windows().form6(), "simultaneous-window.png");
  save(windows().form2(), "single-slot-instructions.png");
  save(windows().form3(), "single-slot-list.png");
  QFile::remove(QDir(out).filePath(QStringLiteral(".screenshots.ini")));
  return 0;
}
