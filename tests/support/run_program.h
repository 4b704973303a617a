// Runs the built program as a user would, in a folder and environment of the test's choosing.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace pellaro::test {

struct ProgramResult {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// The program started in `folder`, with the test's environment changed by `env` (an empty value
// removes the variable); its input is empty, its output goes to files the test can read.
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                 const std::map<std::string, std::string>& env = {});
  ~RunningProgram();

  void Signal(int signal);
  std::string OutputSoFar() const;
  std::string ErrorsSoFar() const;
  // Waits for the end.
  ProgramResult Wait();

 private:
  TempDir capture_;
  pid_t pid_ = -1;
};

// Starts the program and waits for it to end.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                         const std::map<std::string, std::string>& env = {});

// The lines of a text, without their line breaks.
std::vector<std::string> LinesOf(const std::string& text);

}  // namespace pellaro::test
