// Runs the built program as a user would, in a folder and environment of the test's choosing.
#include "run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "support/temp_dir.h"

// The process environment that the child's environment is built from.
extern char** environ;

namespace pellaro::test {

// Output and errors go to files that are read back once the child has ended, so nothing has to be
// drained while it runs.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                         const std::map<std::string, std::string>& env) {
  TempDir capture;
  const std::string outPath = capture / "out";
  const std::string errPath = capture / "err";

  // Everything the child needs is made before fork: after it only system calls follow.
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // An inherited variable named in env is dropped here and, unless its new value is empty, added
    // back below; an empty value therefore removes it.
    if (!env.count(name)) envText.push_back(entry);
  }
  for (const auto& [name, value] : env) {
    if (!value.empty()) envText.push_back(name + "=" + value);
  }
  std::vector<char*> envp;
  // The pointers refer into envText and argText, which live until after execve.
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText = {program};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    // A failed setup exits with 127, the same status as a failed execve.
    if (out < 0 || err < 0 || in < 0 || chdir(folder.c_str()) != 0) _exit(127);
    // Input comes from /dev/null, so a program that reads input sees end of file instead of
    // waiting.
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  ProgramResult result;
  int wstatus = 0;
  // Status stays -1 when fork or waitpid fails or the child ends by a signal.
  if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

// Unlike a plain split, this keeps a last line without a break and drops a trailing carriage
// return: "a\r\nb" gives "a" and "b", and "a\n\n" gives "a" and an empty line.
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
