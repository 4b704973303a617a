// The run log's text file and sheet table, and the file replacement that saves them.
#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include "engine/single_slot/run_log.h"
#include "support/temp_dir.h"

using namespace pellaro;
using pellaro::test::ReadFile;
using pellaro::test::TempDir;

namespace fs = std::filesystem;

namespace {

using Sheet = std::vector<std::vector<std::string>>;

// Two captions go in. The expected sheets show that the first row decides how many of them head
// the table.
const std::vector<std::string> kCaptions = {"Time", "Action"};

#ifndef _WIN32
// Lowers the largest file this process may write, so a write fails part way as on a full disk.
class FileSizeLimit {
 public:
  // The old limit and signal handler are saved first so the destructor can put them back. SIGXFSZ
  // is ignored because by default passing the file size limit ends the process; ignored, the write
  // fails with an error instead, as on a full disk.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered; the hard limit is copied unchanged from old_, so raising the
    // soft limit back later is allowed.
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};
#endif

// Lists file names one level deep. It is used to show that nothing, such as a temporary file, is
// left next to the log after a write.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

}  // namespace

// Each row is time, one space, action and CR LF. An empty action still leaves the space, and no
// rows give empty text.
TEST(LogText, EachRowIsTimeBlankActionAndCrLf) {
  EXPECT_EQ(LogText({}), "");
  const std::vector<LogCells> rows = {
      {"31/08/2021 10:15:30", "Copy multiple drives started with USB #1"},
      {"31/08/2021 10:15:31", "a=b \"quoted\"\ttab Привет 写真"},
      {"31/08/2021 10:15:32", ""},
  };
  EXPECT_EQ(LogText(rows),
            "31/08/2021 10:15:30 Copy multiple drives started with USB #1\r\n"
            "31/08/2021 10:15:31 a=b \"quoted\"\ttab Привет 写真\r\n"
            "31/08/2021 10:15:32 \r\n");
}

// The first row decides the captions: it gets one caption per non-empty cell. Later rows keep
// their own cell count. An empty time moves the action into column one. Every = is stripped from
// actions but never from times.
TEST(LogSheet, FollowsTheCaptionEqualsAndGapRules) {
  struct Case {
    const char* name;
    std::vector<LogCells> rows;
    Sheet expected;
  };
  const Case cases[] = {
      {"no rows give no table", {}, {}},
      {"every column of a full first row gets its caption",
       {{"t1", "USB #1"}, {"t2", "a.txt copied"}},
       {{"Time", "Action"}, {"t1", "USB #1"}, {"t2", "a.txt copied"}}},
      {"an empty first action leaves only the Time caption; later rows still fill two columns",
       {{"t1", ""}, {"t2", "x copied"}},
       {{"Time"}, {"t1"}, {"t2", "x copied"}}},
      {"= is removed from the action but kept in the time stamp",
       {{"t=1", "a=b"}, {"t2", "==x=="}},
       {{"Time", "Action"}, {"t=1", "ab"}, {"t2", "x"}}},
      {"an action of only = stays a cell, now empty",
       {{"t1", "="}},
       {{"Time", "Action"}, {"t1", ""}}},
      {"an empty time stamp moves the action into the first column",
       {{"t1", "first"}, {"", "second"}},
       {{"Time", "Action"}, {"t1", "first"}, {"second"}}},
      {"texts with quotes, tabs and other scripts pass unchanged",
       {{"t1", "\"q\"\tПривет 写真"}},
       {{"Time", "Action"}, {"t1", "\"q\"\tПривет 写真"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LogSheet(kCaptions, c.rows), c.expected);
  }
}

// A second, shorter write leaves nothing of the first text's tail. Permissions set between writes
// survive the replacement, empty content gives an empty file, and no other file is left in the
// folder.
TEST(WriteFileReplacing, WritesANewFileAndReplacesAnOldOneWhole) {
  TempDir dir;
  const std::string path = dir / "log.txt";
  EXPECT_EQ(WriteFileReplacing(path, "first version, rather long\r\n"), "");
  EXPECT_EQ(ReadFile(path), "first version, rather long\r\n");

#ifndef _WIN32
  chmod(path.c_str(), 0640);
#endif
  EXPECT_EQ(WriteFileReplacing(path, "short\r\n"), "");
  EXPECT_EQ(ReadFile(path), "short\r\n");
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
#endif

  EXPECT_EQ(WriteFileReplacing(path, ""), "");
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"log.txt"});
}

// Each unwritable path gets a non-empty error, and no file appears at that path.
TEST(WriteFileReplacing, AFailureSaysWhyAndLeavesNoHalfWrittenFile) {
  TempDir dir;
  // A folder that does not exist, and (on Linux) one the system never lets anyone create files in.
  std::vector<std::string> unwritable = {dir / "missing/log.txt"};
#ifndef _WIN32
  unwritable.push_back("/proc/pellaro-log.txt");
#endif
  for (const std::string& path : unwritable) {
    SCOPED_TRACE(path);
    const std::string error = WriteFileReplacing(path, "x");
    EXPECT_NE(error, "");
    EXPECT_FALSE(fs::exists(path));
  }

#ifndef _WIN32
  // A disk that fills up part way: the old file stays as it was, nothing else is left behind.
  const std::string path = dir.Write("log.txt", "the old log\r\n");
  // At 200000 bytes against a 4096-byte limit, the write must fail part way through.
  const std::string big(200000, 'x');
  std::string error;
  {
    // The block ends the limit before the old file is read back. The error names the path, the old
    // content stays whole, and no partial file is left beside it.
    FileSizeLimit limit(4096);
    error = WriteFileReplacing(path, big);
  }
  EXPECT_NE(error.find("Cannot write " + path), std::string::npos) << error;
  EXPECT_EQ(ReadFile(path), "the old log\r\n");
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"log.txt"});
#endif
}
