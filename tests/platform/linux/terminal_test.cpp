// The command line's interrupt handling on POSIX: which signals stop it, and the system's own
// handling back afterwards.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "platform/terminal.h"

using namespace pellaro;

namespace {

std::atomic<int> g_count{0};
void Count() { g_count.fetch_add(1); }

}  // namespace

// In a child process, since the last signal ends it.
TEST(Interrupts, CtrlCClosedTerminalAndTermAreCountedThenTheSystemsHandlingReturns) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    OnInterrupt(Count);
    for (const int signal : {SIGINT, SIGHUP, SIGTERM, SIGINT}) raise(signal);
    const char counted = static_cast<char>(g_count.load());
    if (write(fds[1], &counted, 1) != 1) _exit(3);
    OnInterrupt(nullptr);
    raise(SIGINT);
    _exit(0);  // not reached when the default handling is back
  }
  close(fds[1]);
  char counted = 0;
  const ssize_t n = read(fds[0], &counted, 1);
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(n, 1) << "the child ended early, by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(counted, 4);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}
