// Console facts on Windows: wide arguments to UTF-8, a UTF-8 console with cursor sequences.
#include "platform/terminal.h"

#include <atomic>

#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include "platform/windows/wide_text.h"

namespace pellaro {

namespace {

// Read on the thread the system starts for a console event, while the program sets it on its own.
std::atomic<void (*)()> g_interrupt{nullptr};

BOOL WINAPI HandleConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    if (void (*onInterrupt)() = g_interrupt.load()) onInterrupt();
    return TRUE;
  }
  return FALSE;
}

std::string Utf8(const wchar_t* text, int length) {
  return win::Narrow(std::wstring_view(text, static_cast<size_t>(length)));
}

}  // namespace

bool IsTerminal(Stream stream) { return _isatty(stream == Stream::Out ? 1 : 2) != 0; }

int TerminalWidth() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
    return info.srWindow.Right - info.srWindow.Left + 1;
  }
  return 80;
}

void PrepareConsole() {
  SetConsoleOutputCP(CP_UTF8);
  for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE h = GetStdHandle(which);
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode)) SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
}

// main() receives the arguments in the ANSI code page, which loses every other character: take
// the wide command line instead.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> args;
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) args.push_back(Utf8(wide[i], lstrlenW(wide[i])));
    LocalFree(wide);
    return args;
  }
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

std::string ProgramFolderPath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  const size_t slash = buffer.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  return Utf8(buffer.data(), static_cast<int>(slash));
}

std::string UserCacheFolder() {
  const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  if (n == 0) return {};
  std::wstring base(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(L"LOCALAPPDATA", base.data(), n);
  if (got == 0 || got >= n) return {};
  base.resize(got);
  return Utf8(base.data(), static_cast<int>(base.size())) + "\\Tarvello\\Pellaro\\cache";
}

void OnInterrupt(void (*onInterrupt)()) {
  if (onInterrupt) g_interrupt.store(onInterrupt);
  SetConsoleCtrlHandler(HandleConsoleEvent, onInterrupt ? TRUE : FALSE);
  if (!onInterrupt) g_interrupt.store(nullptr);
}

}  // namespace pellaro
