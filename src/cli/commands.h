// The commands of the command line, each on the shared engine, writing to a console.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/arguments.h"

namespace pellaro::cli {

struct Console {
  std::ostream& out;
  std::ostream& err;
  bool terminal = false;  // out is an interactive terminal: progress redraws in place
  int width = 80;         // its columns
};

// Parses the arguments (after the program name) and runs what they ask; returns the exit status.
int RunArguments(const std::vector<std::string>& args, Console& console);

int RunDrives(const ParsedCommand& parsed, Console& console);
int RunPlan(const ParsedCommand& parsed, Console& console);
int RunCopy(const ParsedCommand& parsed, Console& console);
int RunEject(const ParsedCommand& parsed, Console& console);

}  // namespace pellaro::cli
