// The Windows copy routine: progress and stop, replacement by rename, wide names, long paths;
// flushing a drive; opening things.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "engine/copy/progress_copy.h"
#include "platform/file_copy.h"
#include "platform/windows/volume_flush.h"
#include "platform/windows/wide_text.h"
#include "support/temp_dir.h"
#include "support/windows_test_support.h"

using namespace pellaro;
using namespace pellaro::test;

namespace {

// Writes down every progress report; answers "stop" at report number `stopAt` (1 is the first).
struct Recorder {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  int stopAt = 0;
  CopyProgressFn Fn() {
    return [this](std::uint64_t done, std::uint64_t total) {
      reports.emplace_back(done, total);
      return stopAt == 0 || static_cast<int>(reports.size()) < stopAt;
    };
  }
};

std::string Data(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  return data;
}

constexpr std::size_t kLarge = 3 * 1024 * 1024 + 17;  // several of the system's chunks

class PlatformCopyFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir.path() + "\\" + name; }
  TempDir dir;
};

}  // namespace

TEST_F(PlatformCopyFileTest, CopiesANewFileWithItsTimeAndReportsFromStartToEnd) {
  const std::string data = Data(kLarge);
  WriteAll(Path("source.bin"), data);
  CreateDirectoryW(win::WidePath(Path("out")).c_str(), nullptr);
  Recorder progress;
  const CopyOutcome outcome = PlatformCopyFile(Path("source.bin"), Path("out\\copy.bin"), progress.Fn());
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_FALSE(outcome.cancelled);
  EXPECT_TRUE(ReadAll(Path("out\\copy.bin")) == data);
  EXPECT_EQ(LastWriteTime(Path("out\\copy.bin")), LastWriteTime(Path("source.bin")));
  EXPECT_EQ(ListFolder(Path("out")), "copy.bin");  // no temporary file left

  ASSERT_GE(progress.reports.size(), 2u);
  EXPECT_EQ(progress.reports.front(), std::make_pair(std::uint64_t{0}, std::uint64_t{kLarge}));
  EXPECT_EQ(progress.reports.back(), std::make_pair(std::uint64_t{kLarge}, std::uint64_t{kLarge}));
  for (std::size_t i = 1; i < progress.reports.size(); ++i) {
    EXPECT_LT(progress.reports[i - 1].first, progress.reports[i].first);
    EXPECT_EQ(progress.reports[i].second, kLarge);
  }
}

// Wine's CopyFileExW copies in one go without calling the progress routine, so under Wine only
// the routine's own first and last reports arrive; Windows reports after every chunk as well.
TEST_F(PlatformCopyFileTest, ChunkReportsComeFromTheSystemExceptUnderWine) {
  WriteAll(Path("source.bin"), Data(kLarge));
  Recorder progress;
  ASSERT_TRUE(PlatformCopyFile(Path("source.bin"), Path("copy.bin"), progress.Fn()).ok);
  if (RunningUnderWine()) {
    EXPECT_EQ(progress.reports.size(), 2u);
  } else {
    EXPECT_GT(progress.reports.size(), 2u);
  }
}

TEST_F(PlatformCopyFileTest, ReplacesAnExistingFileOnlyWithACompleteCopy) {
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only destination" : "plain destination");
    WriteAll(Path("source.txt"), "new content");
    WriteAll(Path("dest.txt"), "old content, longer than the new one");
    if (readOnly) SetFileAttributesW(win::WidePath(Path("dest.txt")).c_str(), FILE_ATTRIBUTE_READONLY);
    const CopyOutcome outcome = PlatformCopyFile(Path("source.txt"), Path("dest.txt"), nullptr);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(ReadAll(Path("dest.txt")), "new content");
    EXPECT_EQ(ListFolder(dir.path()), "dest.txt|source.txt");
    SetFileAttributesW(win::WidePath(Path("dest.txt")).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST_F(PlatformCopyFileTest, AStopLeavesTheOldFileAsItWasAndNoTemporaryFile) {
  // Report 1 is the start (nothing written yet); report 2 comes after the first chunk on Windows
  // and at the end under Wine: either way the copy must not land.
  WriteAll(Path("source.bin"), Data(kLarge));
  for (const int stopAt : {1, 2}) {
    for (const bool existing : {false, true}) {
      SCOPED_TRACE("stop at report " + std::to_string(stopAt) + (existing ? ", over an old file" : ""));
      DeleteFileW(win::WidePath(Path("dest.bin")).c_str());
      if (existing) WriteAll(Path("dest.bin"), "old");
      Recorder progress;
      progress.stopAt = stopAt;
      const CopyOutcome outcome = PlatformCopyFile(Path("source.bin"), Path("dest.bin"), progress.Fn());
      EXPECT_FALSE(outcome.ok);
      EXPECT_TRUE(outcome.cancelled);
      EXPECT_EQ(progress.reports.size(), static_cast<std::size_t>(stopAt));
      EXPECT_EQ(ReadAll(Path("dest.bin")), existing ? "old" : "<missing>");
      EXPECT_EQ(ListFolder(dir.path()), existing ? "dest.bin|source.bin" : "source.bin");
    }
  }
}

TEST_F(PlatformCopyFileTest, FailuresNameTheFileAndLeaveNothingBehind) {
  WriteAll(Path("source.txt"), "data");
  CreateDirectoryW(win::WidePath(Path("taken")).c_str(), nullptr);
  struct Case {
    const char* name;
    std::string source;
    std::string destination;
    std::string named;  // the path the error must name
  };
  const Case cases[] = {
      {"missing source", Path("nothing.txt"), Path("dest.txt"), Path("nothing.txt")},
      {"source is a folder", Path("taken"), Path("dest.txt"), Path("taken")},
      {"destination folder missing", Path("source.txt"), Path("no\\such\\folder\\dest.txt"),
       Path("no\\such\\folder\\dest.txt")},
      {"destination is a folder", Path("source.txt"), Path("taken"), Path("taken")},
      {"destination on an absent drive", Path("source.txt"), "Q:\\nowhere\\dest.txt", "Q:\\nowhere\\dest.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CopyOutcome outcome = PlatformCopyFile(c.source, c.destination, nullptr);
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_NE(outcome.error.find(c.named), std::string::npos) << outcome.error;
    EXPECT_GT(outcome.error.size(), c.named.size() + 4) << "a reason follows the name";
    EXPECT_EQ(ListFolder(dir.path()), "source.txt|taken");
    EXPECT_EQ(ListFolder(Path("taken")), "");
  }
}

TEST_F(PlatformCopyFileTest, EveryNameWorksThroughTheWideCalls) {
  // Outside any single-byte code page: the classic "A" calls refuse these names.
  const char* names[] = {"Ünïcödé ÿ.txt", "日本語の名前.txt", "emoji \xF0\x9F\x8E\x89.txt", "Ελληνικά – ₽.txt"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    WriteAll(Path(std::string("src ") + name), name);
    const CopyOutcome outcome = PlatformCopyFile(Path(std::string("src ") + name), Path(name), nullptr);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(ReadAll(Path(name)), name);
  }
  // Text that is not UTF-8 names no file at all rather than some other file.
  EXPECT_FALSE(PlatformCopyFile(Path("src \xFF.txt"), Path("x.txt"), nullptr).ok);
  EXPECT_FALSE(Exists(Path("x.txt")));
}

TEST_F(PlatformCopyFileTest, CopiesIntoFoldersDeeperThanTheClassicPathLimit) {
  std::string folder = dir.path();
  while (folder.size() < 300) {
    folder += "\\a rather long folder name for a deep tree";
    ASSERT_TRUE(CreateDirectoryW(win::WidePath(folder).c_str(), nullptr)) << folder;
  }
  WriteAll(Path("source.txt"), "deep");
  const std::string destination = folder + "\\..\\copy.txt";  // resolved before the long-path prefix
  const CopyOutcome outcome = PlatformCopyFile(Path("source.txt"), destination, nullptr);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(ReadAll(destination), "deep");
  EXPECT_EQ(ListFolder(folder + "\\.."), "a rather long folder name for a deep tree|copy.txt");

  // A destination just inside the limit whose temporary name is not.
  std::string nearLimit = dir.path() + "\\";
  ASSERT_LT(nearLimit.size(), 200u);
  nearLimit += std::string(240 - nearLimit.size(), 'n');
  ASSERT_TRUE(CreateDirectoryW(win::WidePath(nearLimit).c_str(), nullptr));
  const CopyOutcome nearOutcome = PlatformCopyFile(Path("source.txt"), nearLimit + "\\x.txt", nullptr);
  ASSERT_TRUE(nearOutcome.ok) << nearOutcome.error;
  EXPECT_EQ(ListFolder(nearLimit), "x.txt");
}

// The copy is done only once its data is on the device, a new file's as much as a replacement's:
// here the flush of the finished temporary file is refused (another handle holds it without
// sharing writes), and the copy must fail instead of being reported done.
TEST_F(PlatformCopyFileTest, AFileThatCannotBeFlushedIsNotReportedDone) {
  WriteAll(Path("source.txt"), "new content");
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "replacing a file" : "a new file");
    CreateDirectoryW(win::WidePath(Path("out")).c_str(), nullptr);
    if (existing) WriteAll(Path("out\\dest.txt"), "old");
    HANDLE holder = INVALID_HANDLE_VALUE;
    // The routine's own last report comes after the system's copy and before the flush; Windows
    // itself reports the end while the copy still holds the file, Wine does not report at all.
    const CopyOutcome outcome =
        PlatformCopyFile(Path("source.txt"), Path("out\\dest.txt"), [&](std::uint64_t done, std::uint64_t total) {
          if (done != total || done == 0 || holder != INVALID_HANDLE_VALUE) return true;
          WIN32_FIND_DATAW found{};
          const HANDLE search = FindFirstFileW(win::WidePath(Path("out\\.pellaro-*.part")).c_str(), &found);
          if (search == INVALID_HANDLE_VALUE) return true;
          FindClose(search);
          holder = CreateFileW(win::WidePath(Path("out\\") + win::Narrow(found.cFileName)).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
          return true;
        });
    if (holder == INVALID_HANDLE_VALUE) GTEST_SKIP() << "the copy held its file through its last report";
    CloseHandle(holder);
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(outcome.error.rfind("Cannot write " + Path("out\\dest.txt") + ": ", 0), 0u) << outcome.error;
    EXPECT_EQ(ReadAll(Path("out\\dest.txt")), existing ? "old" : "<missing>");
    EXPECT_EQ(ListFolder(Path("out")), existing ? "dest.txt" : "");
    DeleteFileW(win::WidePath(Path("out\\dest.txt")).c_str());
  }
}

// The background copier on the Windows routine: Cancel without waiting during a copy ends it in
// state 2 with nothing written under either name. The routine is held at its second report (after
// the first chunk on Windows, at the end under Wine) until the cancel has been asked for.
TEST_F(PlatformCopyFileTest, TheCopiersCancelStopsTheSystemCopy) {
  WriteAll(Path("source.bin"), Data(kLarge));
  WriteAll(Path("dest.bin"), "old");
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool released = false;
  clsProgressCopy copier([&](const std::string& from, const std::string& to, const CopyProgressFn& report) {
    int reports = 0;
    return PlatformCopyFile(from, to, [&](std::uint64_t done, std::uint64_t total) {
      if (++reports == 2) {
        std::unique_lock lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
      }
      return report(done, total);
    });
  });
  copier.SetSourceFileName(Path("source.bin"));
  copier.SetDestinationFileName(Path("dest.bin"));
  copier.Copy();
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return held; }));
  }
  EXPECT_EQ(copier.State(), clsProgressCopy::kCopying);
  EXPECT_TRUE(copier.Cancel(false));
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  copier.Cancel(true);  // waits for the worker, if it still runs
  EXPECT_EQ(copier.State(), clsProgressCopy::kFailed);
  EXPECT_TRUE(copier.LastOutcome().cancelled);
  EXPECT_EQ(ReadAll(Path("dest.bin")), "old");
  EXPECT_EQ(ListFolder(dir.path()), "dest.bin|source.bin");
}

TEST(PlatformCopyFile, CopiesOntoAMappedRemovableDriveByItsWindowsPath) {
  if (!WineDrivesMapped()) GTEST_SKIP() << "needs the drives that tools/test_windows.sh maps";
  FolderOnDrive source("D:\\");
  FolderOnDrive stick("E:\\");
  WriteAll(source.path() + "1.txt", "one");
  Recorder progress;
  const CopyOutcome outcome = PlatformCopyFile(source.path() + "1.txt", stick.path() + "1.txt", progress.Fn());
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(ReadAll(stick.path() + "1.txt"), "one");
  EXPECT_EQ(progress.reports.back(), std::make_pair(std::uint64_t{3}, std::uint64_t{3}));
  EXPECT_TRUE(PlatformSyncFilesystem(stick.path()));
}

// Flushing a whole volume needs the right to open it for writing; Wine opens the volume of a
// folder drive but refuses the flush (ERROR_INVALID_FUNCTION), so there the answer rests on the
// drive still being present, as it does on Windows for a user without that right.
TEST(PlatformSyncFilesystem, AnswersForAPresentDriveAndFailsForAnAbsentOne) {
  TempDir dir;
  EXPECT_TRUE(PlatformSyncFilesystem(dir.path()));
  EXPECT_TRUE(PlatformSyncFilesystem("C:\\"));
  const DWORD present = GetLogicalDrives();
  for (char letter = 'Y'; letter > 'C'; --letter) {
    if (present & (1u << (letter - 'A'))) continue;
    EXPECT_FALSE(PlatformSyncFilesystem(std::string(1, letter) + ":\\folder\\file.txt")) << letter;
    break;
  }
  EXPECT_FALSE(PlatformSyncFilesystem(""));
  if (RunningUnderWine()) {
    const HANDLE volume = CreateFileW(L"\\\\.\\C:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(volume, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FlushFileBuffers(volume));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    CloseHandle(volume);
  }
}

// A flush that was asked for and failed fails the drive; one that could not be asked for (no
// administrator's right, no such flush on the file system) leaves the answer to the files' own
// flushes, as long as the drive is still there.
TEST(VolumeFlushVerdict, FailsAFailedFlushAndAnAbsentDrive) {
  struct Case {
    const char* name;
    DWORD openError;
    DWORD flushError;
    bool rootPresent;
    bool flushed;
  };
  const Case cases[] = {
      {"flushed", ERROR_SUCCESS, ERROR_SUCCESS, true, true},
      {"flush failed on the device", ERROR_SUCCESS, ERROR_IO_DEVICE, true, false},
      {"flush failed, drive pulled", ERROR_SUCCESS, ERROR_DEVICE_NOT_CONNECTED, false, false},
      {"no flush on this file system", ERROR_SUCCESS, ERROR_INVALID_FUNCTION, true, true},
      {"no flush on this file system, drive gone", ERROR_SUCCESS, ERROR_INVALID_FUNCTION, false, false},
      {"no right to open the volume", ERROR_ACCESS_DENIED, ERROR_SUCCESS, true, true},
      {"no right to open the volume, drive gone", ERROR_ACCESS_DENIED, ERROR_SUCCESS, false, false},
      {"no medium", ERROR_NOT_READY, ERROR_SUCCESS, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(win::VolumeFlushVerdict(c.openError, c.flushError, c.rootPresent), c.flushed);
  }
}

TEST(PlatformOpenExternal, RefusesWhatCannotBeOpened) {
  TempDir dir;
  EXPECT_FALSE(PlatformOpenExternal(dir.path() + "\\no such file.txt"));
  EXPECT_FALSE(PlatformOpenExternal(""));
  EXPECT_FALSE(PlatformOpenExternal("\xFF\xFE"));
}
