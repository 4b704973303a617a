// Console facts on Windows: wide arguments to UTF-8, a UTF-8 console with cursor sequences, the
// console of the parent for the windowed program.
#include "platform/terminal.h"

#include <atomic>
#include <ext/stdio_filebuf.h>
#include <iostream>

#include <fcntl.h>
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

bool Missing(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  return h == nullptr || h == INVALID_HANDLE_VALUE;
}

// Points a standard stream at the console: the system's handle, the C runtime's descriptor and
// the C++ stream. The C runtime's own FILE of a stream it found closed at the start cannot be
// reopened, so the C++ stream gets a buffer of its own on the descriptor.
void ToConsole(DWORD which, int descriptor, std::ostream& stream) {
  const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return;
  const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(console), _O_TEXT);
  if (opened < 0) {
    CloseHandle(console);
    return;
  }
  if (opened != descriptor) {
    _dup2(opened, descriptor);
    _close(opened);
  }
  SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
  // Lives to the end of the program, as the stream does.
  stream.rdbuf(new __gnu_cxx::stdio_filebuf<char>(descriptor, std::ios::out));
}

// The program with windows is built as a windowed one, which Windows starts without a console:
// when it was started from one for a command, it prints there as a console program would.
// Streams handed over (redirected to a file or a pipe) are kept.
void AttachToParentConsole() {
  const bool out = Missing(STD_OUTPUT_HANDLE);
  const bool err = Missing(STD_ERROR_HANDLE);
  if (!out && !err) return;  // a console program, or streams handed over
  // Refused when the process has a console already (Wine gives a windowed program its parent's).
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) return;  // from the desktop
  if (out) ToConsole(STD_OUTPUT_HANDLE, 1, std::cout);
  if (err) ToConsole(STD_ERROR_HANDLE, 2, std::cerr);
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
  AttachToParentConsole();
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
