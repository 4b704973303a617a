// Console facts on POSIX systems.
#include "platform/terminal.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <sys/ioctl.h>
#include <unistd.h>

namespace pellaro {

namespace {

// Read inside a signal handler: only a lock-free atomic may be touched there.
std::atomic<void (*)()> g_interrupt{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free);

extern "C" void HandleInterrupt(int) {
  if (void (*onInterrupt)() = g_interrupt.load()) onInterrupt();
}

}  // namespace

bool IsTerminal(Stream stream) { return isatty(stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO) == 1; }

int TerminalWidth() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// A reader that goes away (`pellaro copy ... | head -1`) must not end a copy halfway: writes to
// a closed pipe then just fail.
void PrepareConsole() { std::signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

std::string ProgramFolderPath() {
  std::error_code ec;
#ifdef __linux__
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path().string();
#endif
  return {};
}

std::string UserCacheFolder() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.cache";
  } else {
    return {};
  }
  return base + "/Tarvello/Pellaro";
}

void OnInterrupt(void (*onInterrupt)()) {
  // The function is in place before the handler can run, and the handler is gone before the
  // function is: no signal in between finds neither and is lost.
  if (onInterrupt) g_interrupt.store(onInterrupt);
  struct sigaction action {};
  action.sa_handler = onInterrupt ? HandleInterrupt : SIG_DFL;
  sigemptyset(&action.sa_mask);
  // A closed terminal (SIGHUP) and a polite kill (SIGTERM) stop like Ctrl+C.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  if (!onInterrupt) g_interrupt.store(nullptr);
}

}  // namespace pellaro
