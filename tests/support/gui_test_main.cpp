// main() of GUI test binaries: one QApplication on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Nothing a test does may reach the real user's settings or caches.
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toLocal8Bit());
  qputenv("XDG_CACHE_HOME", QDir(home.path()).filePath(QStringLiteral("cache")).toLocal8Bit());
  // Nor the machine's own drives: windows list folder drives of an empty folder unless a test
  // gives them others.
  if (qEnvironmentVariableIsEmpty("PELLARO_FOLDER_DRIVES")) {
    const QString drives = QDir(home.path()).filePath(QStringLiteral("drives"));
    QDir().mkpath(drives);
    qputenv("PELLARO_FOLDER_DRIVES", drives.toLocal8Bit());
  }
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
