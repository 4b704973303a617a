// Entry point: a command runs headless; otherwise the windows start.
#include "cli/command_line.h"

#ifdef PELLARO_HAS_WINDOWS
#include <QApplication>

#include "shell/app_ui.h"
#endif

int main(int argc, char** argv) {
  if (pellaro::cli::IsCommandLine(argc, argv)) return pellaro::cli::RunCommandLine(argc, argv);
#ifdef PELLARO_HAS_WINDOWS
  QApplication app(argc, argv);
  return pellaro::RunWindows(app);
#else
  return pellaro::cli::RunCommandLine(argc, argv);
#endif
}
