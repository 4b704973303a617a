// main() of GUI test binaries: one QApplication on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFont>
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
#ifdef _WIN32
  // The offscreen platform on Windows reads its fonts from one folder and knows no fallback for
  // its default family. Wine hands no QT_ variable to a Windows program, so tools/test_windows.sh
  // names the folder in PELLARO_TEST_FONTS; the family is the one the tests have on Linux.
  if (qEnvironmentVariableIsSet("PELLARO_TEST_FONTS")) qputenv("QT_QPA_FONTDIR", qgetenv("PELLARO_TEST_FONTS"));
#endif
  QApplication app(argc, argv);
#ifdef _WIN32
  QFont::insertSubstitution(QFont().family(), QStringLiteral("DejaVu Sans"));
#endif
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
