// The headless command line: the same engine without the windows.
#include "cli/command_line.h"

#include <cstring>
#include <iostream>

namespace pellaro::cli {

bool IsCommandLine(int argc, char** argv) {
  return argc > 1 && (std::strcmp(argv[1], "--version") == 0);
}

int RunCommandLine(int /*argc*/, char** /*argv*/) {
  std::cout << "pellaro " << PELLARO_VERSION << '\n';
  return 0;
}

}  // namespace pellaro::cli
