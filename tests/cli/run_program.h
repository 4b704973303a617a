// Runs the built program as a user would, in a folder and environment of the test's choosing.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace pellaro::test {

struct ProgramResult {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs `program` with `args` in `folder`, with the test's environment changed by `env` (an empty
// value removes the variable), and waits for it to end.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                         const std::map<std::string, std::string>& env = {});

// The lines of a text, without their line breaks.
std::vector<std::string> LinesOf(const std::string& text);

}  // namespace pellaro::test
