// Entry point: a command runs headless; otherwise the windows start.
#include "cli/command_line.h"

#include <cstdlib>
#include <iostream>

#ifdef PELLARO_HAS_WINDOWS
#include <QApplication>

#include "ui/windows/app.h"
#endif

int main(int argc, char** argv) {
  if (pellaro::cli::IsCommandLine(argc, argv)) return pellaro::cli::RunCommandLine(argc, argv);
#ifdef PELLARO_HAS_WINDOWS
#if defined(__linux__)
  // Without a display Qt would abort with a message about platform plugins; say what to do.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
    std::cerr << "pellaro: no display for the windows; the command line works without one "
                 "(pellaro --help, or pellaro --demo copy --all-removable --samples)\n";
    return 1;
  }
#endif
  QApplication app(argc, argv);
  return pellaro::RunWindows(app);
#else
  return pellaro::cli::RunCommandLine(argc, argv);
#endif
}
