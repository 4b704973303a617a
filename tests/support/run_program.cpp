// Runs the built program as a user would, in a folder and environment of the test's choosing.
#include "support/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "support/temp_dir.h"

// The parent's own environment, which the child's environment is built from.
extern char** environ;

namespace pellaro::test {

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::string& folder, const std::map<std::string, std::string>& env) {
  const std::string outPath = capture_ / "out";
  const std::string errPath = capture_ / "err";

  // Everything the child needs is made before fork: after it only system calls follow.
  std::vector<std::string> envText;
  // Variables named in `env` are dropped here. They are added back below only when their value is
  // non-empty, so an empty value removes a variable: `{"HOME", ""}` starts the child with no HOME.
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (!env.count(name)) envText.push_back(entry);
  }
  for (const auto& [name, value] : env) {
    if (!value.empty()) envText.push_back(name + "=" + value);
  }
  std::vector<char*> envp;
  // The pointers point into `envText` and `argText`, which must not change until `execve` has run.
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText = {program};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);

  // A failed fork leaves `pid_` at -1, so `Wait` returns the default status and the destructor
  // kills nothing.
  pid_ = fork();
  if (pid_ == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    // Exit status 127 marks a setup or exec failure in the child. It cannot be told apart from the
    // program itself exiting with 127.
    if (out < 0 || err < 0 || in < 0 || chdir(folder.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
}

RunningProgram::~RunningProgram() {
  // A program that was never waited for is killed and reaped here.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void RunningProgram::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

std::string RunningProgram::OutputSoFar() const { return ReadFile(capture_ / "out"); }

std::string RunningProgram::ErrorsSoFar() const { return ReadFile(capture_ / "err"); }

ProgramResult RunningProgram::Wait() {
  ProgramResult result;
  int wstatus = 0;
  // The status is set only for a normal exit; a child ended by a signal keeps the default. Setting
  // `pid_` to -1 keeps the destructor from killing a reaped process.
  if (pid_ > 0 && waitpid(pid_, &wstatus, 0) == pid_ && WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  pid_ = -1;
  result.out = ReadFile(capture_ / "out");
  result.err = ReadFile(capture_ / "err");
  return result;
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                         const std::map<std::string, std::string>& env) {
  // The temporary object waits for the program, then its destructor finds nothing left to kill.
  return RunningProgram(program, args, folder, env).Wait();
}

// Splits on "\n" and drops one trailing "\r" from each line. A final newline adds no empty line,
// while an empty line between two others stays: "a\n\nb\n" gives "a", "", "b".
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace pellaro::test
