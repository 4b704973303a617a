// Runs a piece of a test as an unprivileged user.
#include "support/unprivileged.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pellaro::test {

bool RunUnprivileged(const std::function<std::string()>& work, std::string& out) {
  // Without root the work runs in this process, since there are no rights to give up.
  if (geteuid() != 0) {
    out = work();
    return true;
  }
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // The group is changed before the user, because after setuid the child no longer has the right
    // to change its group. Exit codes 2 and 3 make the parent report false.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const std::string text = work();
    const ssize_t n = write(fds[1], text.data(), text.size());
    _exit(n == static_cast<ssize_t>(text.size()) ? 0 : 3);
  }
  // The parent closes its write end so that read sees end of file once the child exits; otherwise
  // the loop would wait forever.
  close(fds[1]);
  out.clear();
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace pellaro::test
