// pellaro.exe as a user runs it from a Windows console: drives, copy and eject on the drive
// letters that tools/test_windows.sh maps (C: is then the private Wine prefix's own drive).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>

#include "platform/windows/wide_text.h"
#include "support/temp_dir.h"
#include "support/windows_test_support.h"

using namespace pellaro;
using namespace pellaro::test;

namespace {

struct Ran {
  DWORD status = 0;
  std::string out;
  std::string err;
};

// One argument as the C runtime's command-line parser reads it back.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');  // they stand before the closing quote
  return quoted + L"\"";
}

std::wstring ProgramPath() {
  wchar_t self[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  std::wstring folder(self, n);
  folder.resize(folder.find_last_of(L'\\') + 1);
  return folder + win::Widen(PELLARO_PROGRAM_FROM_TEST);
}

// Runs pellaro.exe with the arguments, its output and errors going to files, and waits for it.
Ran Pellaro(const std::vector<std::string>& args) {
  TempDir dir;
  std::wstring commandLine = Quoted(ProgramPath());
  for (const auto& arg : args) commandLine += L" " + Quoted(win::Widen(arg));

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const std::string outPath = dir / "out.txt";
  const std::string errPath = dir / "err.txt";
  const HANDLE out = CreateFileW(win::WidePath(outPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, 0, nullptr);
  const HANDLE err = CreateFileW(win::WidePath(errPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  Ran ran;
  ran.status = 255;
  if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    WaitForSingleObject(process.hProcess, 120000);
    GetExitCodeProcess(process.hProcess, &ran.status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    ADD_FAILURE() << "cannot start " << win::Narrow(commandLine);
  }
  CloseHandle(out);
  CloseHandle(err);
  // The console streams are in text mode: lines end in CR LF, as Windows programs' do.
  const auto withoutCr = [](std::string text) {
    std::erase(text, '\r');
    return text;
  };
  ran.out = withoutCr(ReadAll(outPath));
  ran.err = withoutCr(ReadAll(errPath));
  return ran;
}

bool HasLineStarting(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0 || text.find("\n" + start) != std::string::npos;
}

void MakeFolders(const std::string& path) {
  for (std::size_t pos = path.find('\\', 3); pos != std::string::npos; pos = path.find('\\', pos + 1)) {
    CreateDirectoryW(win::WidePath(path.substr(0, pos)).c_str(), nullptr);
  }
}

// Empties the removable drives the tests write to (their labels stay).
void EmptyDrives() {
  for (const std::string root : {"B:\\", "E:\\", "F:\\"}) {
    std::string names = ListFolder(root);
    for (std::size_t start = 0; start < names.size();) {
      std::size_t end = names.find('|', start);
      if (end == std::string::npos) end = names.size();
      const std::string name = names.substr(start, end - start);
      if (name != ".windows-label") {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(win::WidePath(root + name)), ec);
      }
      start = end + 1;
    }
  }
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!WineDrivesMapped()) GTEST_SKIP() << "needs the drives that tools/test_windows.sh maps";
    EmptyDrives();
    MakeFolders(kFile);
    WriteAll(kFile, "one");
    WriteAll("C:\\test\\text\\2.txt", "two");
  }
  void TearDown() override {
    if (WineDrivesMapped()) EmptyDrives();
  }
  const std::string kFile = "C:\\test\\text\\testing\\1.txt";
};

}  // namespace

TEST(ProgramWithoutDrives, AnswersVersionAndWrongUsage) {
  const Ran version = Pellaro({"--version"});
  EXPECT_EQ(version.status, 0u);
  EXPECT_EQ(version.out.rfind("pellaro ", 0), 0u) << version.out;
  const Ran wrong = Pellaro({"copy", "--depth", "x", "--to", "C:\\", "C:\\nothing.txt"});
  EXPECT_EQ(wrong.status, 2u);
  EXPECT_NE(wrong.err.find("--depth"), std::string::npos) << wrong.err;
}

// The manifest the system reads when the program starts: paths past 260 characters allowed, and
// no elevation asked for. Windows refuses to start a program whose manifest is malformed.
TEST(ProgramWithoutDrives, CarriesItsManifest) {
  const HMODULE program = LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr);
  const HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
  const HGLOBAL loaded = LoadResource(program, found);
  const std::string manifest(static_cast<const char*>(LockResource(loaded)), SizeofResource(program, found));
  FreeLibrary(program);
  EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true"
                          "</longPathAware>"),
            std::string::npos)
      << manifest;
  EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\""), std::string::npos) << manifest;
  EXPECT_EQ(Pellaro({"--version"}).status, 0u) << "starts with it";
}

#ifdef PELLARO_PROGRAM_HAS_WINDOWS
// The program with windows is a windowed one, started without a console of its own: run from a
// console with a command, it prints there, as the console program does. Here the console is a
// new one of this test's, read back from its screen after the program has ended.
TEST(ProgramWithoutDrives, PrintsACommandsOutputOnTheConsoleItWasStartedFrom) {
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(screen, &info) && RunningUnderWine()) {
    CloseHandle(screen);
    FreeConsole();
    GTEST_SKIP() << "Wine makes a console only on an X display";
  }
  // As a shell starts a windowed program: no streams handed over.
  std::wstring commandLine = Quoted(ProgramPath()) + L" --version";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // all of them none
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process));
  WaitForSingleObject(process.hProcess, 60000);
  DWORD status = 255;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(status, 0u);

  ASSERT_TRUE(GetConsoleScreenBufferInfo(screen, &info));
  std::wstring shown(static_cast<std::size_t>(info.dwSize.X) * (info.dwCursorPosition.Y + 1), L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(screen, shown.data(), static_cast<DWORD>(shown.size()), COORD{0, 0}, &read);
  shown.resize(read);
  CloseHandle(screen);
  FreeConsole();
  EXPECT_NE(win::Narrow(shown).find("pellaro " PELLARO_VERSION), std::string::npos) << win::Narrow(shown);
}
#endif

// The help says what happens without a command: the windows start only where they are built.
TEST(ProgramWithoutDrives, HelpSaysWhatHappensWithoutACommand) {
  const Ran help = Pellaro({"--help"});
  EXPECT_EQ(help.status, 0u);
  EXPECT_EQ(help.out.rfind("Usage: pellaro [--demo] ", 0), 0u) << help.out;
  const bool windowsPromised = help.out.find("Without a command the\nwindows start") != std::string::npos;
#ifdef PELLARO_PROGRAM_HAS_WINDOWS
  EXPECT_TRUE(windowsPromised) << help.out;
#else
  EXPECT_FALSE(windowsPromised) << help.out;
  EXPECT_NE(help.out.find("This build has no\nwindows: it runs the commands below."), std::string::npos) << help.out;
  const Ran bare = Pellaro({});
  EXPECT_EQ(bare.status, 2u);
  EXPECT_EQ(bare.err, "pellaro: no command given (see pellaro --help)\n");
#endif
}

TEST_F(Program, DrivesListsTheReadyRemovableDrivesAndWithAllEveryReadyDriveButA) {
  const Ran removable = Pellaro({"drives"});
  EXPECT_EQ(removable.status, 0u) << removable.err;
  // The first four fields of each line; the drive's identity (what the system tells of the
  // folders behind the letters) follows them.
  std::vector<std::string> starts;
  std::istringstream lines(removable.out);
  for (std::string line; std::getline(lines, line);) {
    size_t cut = 0;
    for (int tab = 0; tab < 4 && cut != std::string::npos; ++tab) cut = line.find('\t', cut + (tab ? 1 : 0));
    starts.push_back(line.substr(0, cut));
  }
  EXPECT_EQ(starts, (std::vector<std::string>{"B:\\\t\tremovable\tticked", "E:\\\tPELLARO E\tremovable\tticked",
                                              "F:\\\tÜnïcode Stick ✓\tremovable\tticked"}))
      << removable.out;
  const Ran all = Pellaro({"drives", "--all"});
  EXPECT_EQ(all.status, 0u) << all.err;
  EXPECT_TRUE(HasLineStarting(all.out, "D:\\\tDATA\tfixed\tunticked")) << all.out;
  EXPECT_TRUE(HasLineStarting(all.out, "G:\\\t\toptical\tunticked")) << all.out;
  EXPECT_TRUE(HasLineStarting(all.out, "N:\\\t\tnetwork\tunticked")) << all.out;
  EXPECT_FALSE(HasLineStarting(all.out, "A:\\")) << all.out;
  EXPECT_FALSE(HasLineStarting(all.out, "R:\\")) << all.out;
}

TEST_F(Program, CopyKeepsAsManyParentFoldersAsTheDepthAsks) {
  const char* expected[] = {"1.txt", "testing\\1.txt", "text\\testing\\1.txt", "test\\text\\testing\\1.txt"};
  for (int depth = 0; depth <= 3; ++depth) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    EmptyDrives();
    const Ran ran = Pellaro({"copy", "--depth", std::to_string(depth), "--to", "E:\\", "--to", "F:", kFile});
    EXPECT_EQ(ran.status, 0u) << ran.err;
    EXPECT_EQ(ReadAll(std::string("E:\\") + expected[depth]), "one");
    EXPECT_EQ(ReadAll(std::string("F:\\") + expected[depth]), "one");
    // Plain progress lines, as the output is a file: each drive is named.
    EXPECT_NE(ran.out.find("E:\\"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("F:\\"), std::string::npos) << ran.out;
  }
}

TEST_F(Program, CopyTakesFolderAndWholeDriveRowsOntoEveryRemovableDrive) {
  const Ran folder = Pellaro({"copy", "--all-removable", "--depth", "1", "C:\\test\\text\\"});
  EXPECT_EQ(folder.status, 0u) << folder.err;
  for (const std::string root : {"B:\\", "E:\\", "F:\\"}) {
    EXPECT_EQ(ReadAll(root + "text\\2.txt"), "two") << root;
    EXPECT_EQ(ReadAll(root + "text\\testing\\1.txt"), "one") << root;
  }
  WriteAll("B:\\only on B.txt", "b");
  const Ran drive = Pellaro({"copy", "--to", "F:\\", "B:\\"});
  EXPECT_EQ(drive.status, 0u) << drive.err;
  EXPECT_EQ(ReadAll("F:\\only on B.txt"), "b");
  const Ran itself = Pellaro({"copy", "--to", "E:\\", "E:\\"});
  EXPECT_NE(itself.status, 0u);
  EXPECT_NE(itself.err.find("cannot be copied into itself"), std::string::npos) << itself.err;
}

TEST_F(Program, CopyReplacesAFileOnlyWithACompleteCopy) {
  WriteAll("E:\\1.txt", "the old one, read-only");
  SetFileAttributesW(L"E:\\1.txt", FILE_ATTRIBUTE_READONLY);
  const Ran ran = Pellaro({"copy", "--to", "E:\\", kFile});
  EXPECT_EQ(ran.status, 0u) << ran.err;
  EXPECT_EQ(ReadAll("E:\\1.txt"), "one");
  EXPECT_EQ(ListFolder("E:\\"), ".windows-label|1.txt");  // no temporary file left

  // The run's report: one row for the drive, with its result.
  const Ran reported = Pellaro({"copy", "--to", "E:\\", "--report", "C:\\test\\report.csv", kFile});
  EXPECT_EQ(reported.status, 0u) << reported.err;
  const std::string report = ReadAll("C:\\test\\report.csv");
  EXPECT_NE(report.find("E:\\"), std::string::npos) << report;
  EXPECT_NE(report.find("PELLARO E"), std::string::npos) << report;
}

TEST_F(Program, ADriveWithoutAMediumIsRefusedBeforeAnythingIsCopied) {
  const Ran ran = Pellaro({"copy", "--to", "E:\\", "--to", "R:\\", kFile});
  EXPECT_EQ(ran.status, 2u) << "R: has no medium: not a folder to copy to";
  EXPECT_NE(ran.err.find("R:\\"), std::string::npos) << ran.err;
  EXPECT_EQ(ReadAll("E:\\1.txt"), "<missing>") << "wrong usage copies nothing";
}

// Wine grants the volume lock but cannot dismount a folder drive, so E: is not prepared and the
// command names the cause; on Windows an idle stick would be reported safe to remove.
TEST_F(Program, EjectUnderWineNamesWhyAFolderDriveWasNotPrepared) {
  if (!RunningUnderWine()) GTEST_SKIP() << "checks Wine's own answer";
  const Ran ran = Pellaro({"eject", "E:\\"});
  EXPECT_EQ(ran.status, 1u);
  EXPECT_EQ(ran.out, "");
  EXPECT_NE(ran.err.find("E:\\ could not be ejected: it is still in use"), std::string::npos) << ran.err;
  const Ran fixed = Pellaro({"eject", "D:\\"});
  EXPECT_NE(fixed.status, 0u);
  EXPECT_NE(fixed.err.find("D:\\"), std::string::npos) << fixed.err;
}

TEST_F(Program, NamesOutsideAnyCodePageComeThroughTheCommandLine) {
  const std::string source = "C:\\test\\Ünïcödé 日本\\写真 🎉.txt";
  MakeFolders(source);
  WriteAll(source, "wide");
  const Ran ran = Pellaro({"copy", "--depth", "1", "--to", "E:\\", source});
  EXPECT_EQ(ran.status, 0u) << ran.err;
  EXPECT_EQ(ReadAll("E:\\Ünïcödé 日本\\写真 🎉.txt"), "wide");
}
