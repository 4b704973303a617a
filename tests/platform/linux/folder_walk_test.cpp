// The folder walker and the file-system facts on POSIX: order, links, and every entry that cannot
// be copied named instead of left out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/utilities.h"
#include "platform/file_system.h"
#include "platform/folder_walk.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;
using namespace pellaro;
using pellaro::test::RunUnprivileged;
using pellaro::test::TempDir;

namespace {

// One line per item: "rel" for a file or folder, "rel: problem" otherwise.
std::vector<std::string> Walked(const std::string& folder, const StopCheck& stopped = {}) {
  std::vector<std::string> lines;
  WalkFolderTree(folder, '/', [&](WalkItem&& item) {
    lines.push_back(item.problem.empty() ? item.rel : item.rel + ": " + item.problem);
  }, stopped);
  return lines;
}

void OpenToEveryone(const std::string& root) {
  fs::permissions(root, fs::perms::all, fs::perm_options::add);
  for (auto& e : fs::recursive_directory_iterator(root)) fs::permissions(e.path(), fs::perms::all, fs::perm_options::add);
}

}  // namespace

TEST(FolderWalk, ParentsBeforeChildrenNamesInOrderLinksNeverEntered) {
  TempDir t;
  t.Write("tree/b.txt", "bb");
  t.Write("tree/A/inner.txt", "i");
  t.Write("tree/a.txt", "a");
  t.Write("elsewhere/c.txt", "c");
  fs::create_directory_symlink(t / "tree", t / "tree/A/loop");
  fs::create_symlink(t / "tree/b.txt", t / "tree/link to b.txt");
  fs::create_symlink(t / "gone.txt", t / "tree/dangling");
  EXPECT_EQ(Walked(t / "tree"), (std::vector<std::string>{
                                    "A/",
                                    "A/inner.txt",
                                    std::string("A/loop: ") + kLinkToFolder,
                                    "a.txt",
                                    "b.txt",
                                    std::string("dangling: ") + kBrokenLink,
                                    "link to b.txt",
                                }));
  std::uint64_t size = 0;
  WalkFolderTree(t / "tree/", '/', [&](WalkItem&& item) {
    if (item.rel == "link to b.txt") size = item.size;
  });
  EXPECT_EQ(size, 2u);
}

TEST(FolderWalk, SpecialFilesAreNamedAndNothingWaitsOnThem) {
  TempDir t;
  t.Write("row/plain.txt", "x");
  ASSERT_EQ(mkfifo((t / "row/pipe").c_str(), 0644), 0);
  fs::create_symlink(t / "row/pipe", t / "row/link to pipe");
  // A socket path must be short: bind it inside the folder by a relative name.
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string cwd = fs::current_path().string();
  fs::current_path(t / "row");
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", "socket");
  const int bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  fs::current_path(cwd);
  close(s);
  ASSERT_EQ(bound, 0);
  const std::string special = std::string(": ") + kNotARegularFile;
  EXPECT_EQ(Walked(t / "row"), (std::vector<std::string>{"link to pipe" + special, "pipe" + special, "plain.txt",
                                                          "socket" + special}));
  // A device node, where this system lets the test see one.
  if (fs::exists("/dev/null")) {
    EXPECT_EQ(NotAFileReason("/dev/null"), kNotARegularFile);
  }

  // Given as a source itself: named without being opened, which would wait for a writer.
  EXPECT_EQ(NotAFileReason(t / "row/pipe"), kNotARegularFile);
  EXPECT_EQ(NotAFileReason(t / "row/link to pipe"), kNotARegularFile);
  EXPECT_EQ(NotAFileReason(t / "row/plain.txt"), "");
  EXPECT_EQ(NotAFileReason(t / "row"), "");
  EXPECT_EQ(NotAFileReason(t / "missing"), "");
  EXPECT_FALSE(FileCanBeOpened(t / "row/pipe"));
}

TEST(FolderWalk, WhatCannotBeReachedIsNamed) {
  TempDir t;
  t.Write("row/a.txt", "x");
  t.Write("row/listed only/inside.txt", "x");
  t.Write("row/listed only/deeper/d.txt", "x");
  t.Write("row/closed/secret.txt", "x");
  t.Write("row/z.txt", "x");
  OpenToEveryone(t.path());
  // Listed but not entered: names can be read, nothing behind them.
  fs::permissions(t / "row/listed only", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace);
  fs::permissions(t / "row/closed", fs::perms::none, fs::perm_options::replace);
  std::string text;
  const std::string root = t / "row";
  const bool ran = RunUnprivileged(
      [&] {
        std::string lines;
        for (const std::string& line : Walked(root)) lines += line + "\n";
        return lines;
      },
      text);
  fs::permissions(t / "row/listed only", fs::perms::all, fs::perm_options::add);
  fs::permissions(t / "row/closed", fs::perms::all, fs::perm_options::add);
  if (!ran) GTEST_SKIP() << "cannot drop privileges here";
  const std::string denied = std::make_error_code(std::errc::permission_denied).message();
  EXPECT_EQ(text, std::string("a.txt\n") +
                      "closed/\n" +
                      "closed/: " + kFolderUnreadable + denied + "\n" +
                      "listed only/\n" +
                      "listed only/deeper/\n" +
                      "listed only/deeper/: " + kFolderUnreadable + denied + "\n" +
                      "listed only/inside.txt: " + kEntryUnreadable + denied + "\n" +
                      "z.txt\n");
}

TEST(FolderWalk, PathsBeyondTheSystemsLengthAreNamed) {
  TempDir t;
  // Deeper than PATH_MAX, built relative to an open folder since no full path reaches there.
  const std::string name(200, 'd');
  int fd = open(t.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::string rel;
  while (t.path().size() + rel.size() < PATH_MAX + 300) {
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
    const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
    rel += name + "/";
  }
  const int file = openat(fd, "f.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  close(file);
  close(fd);

  const std::vector<std::string> lines = Walked(t.path());
  ASSERT_FALSE(lines.empty());
  // Every folder up to the limit is walked; the first one past it is named, never entered.
  const std::string& last = lines.back();
  EXPECT_NE(last.find(std::string(": ") + kPathTooLong), std::string::npos) << last;
  for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].find(": "), std::string::npos) << lines[i];
  EXPECT_TRUE(IsLongPath(t.path() + "/" + rel));
  EXPECT_FALSE(IsLongPath(t.path()));
  // The tree goes away through a removal that works relative to open folders, as TempDir's
  // own by full path could not reach its bottom.
  EXPECT_EQ(std::system(("rm -rf '" + (t / name) + "'").c_str()), 0);
}

TEST(FolderWalk, AStopEndsTheWalkAtOnce) {
  TempDir t;
  for (const char* f : {"a/1.txt", "a/2.txt", "b/3.txt", "c.txt"}) t.Write(f, "x");
  int seen = 0;
  bool stop = false;
  const bool complete = WalkFolderTree(
      t.path(), '/', [&](WalkItem&&) {
        ++seen;
        stop = true;  // asked while the walk is in its first folder
      },
      [&] { return stop; });
  EXPECT_FALSE(complete);
  EXPECT_EQ(seen, 1);
  EXPECT_TRUE(WalkFolderTree(t.path(), '/', [](WalkItem&&) {}));
  FolderListing listing = ReadFolder(t.path(), [] { return true; });
  EXPECT_TRUE(listing.stopped);
  EXPECT_TRUE(listing.entries.empty());
}

TEST(FileSystem, AttributesAndReadOnly) {
  TempDir dir;
  const std::string file = dir.Write("ro.txt", "x");
  SetAttributesQuietly(file, kAttrReadOnly);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(PathAttributes(file), unsigned{kAttrReadOnly | kAttrArchive});
  SetAttributesQuietly(file, kAttrNormal);
  EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);
  SetAttributesQuietly(dir / "missing", 0);  // no failure
  EXPECT_EQ(PathAttributes(dir / "missing"), kNoAttributes);
  EXPECT_FALSE(AttributesAreStored());
  EXPECT_EQ(CommandLinePath("G:"), "G:");  // a name like any other here
  EXPECT_TRUE(IsDirectory(dir.path()));
  EXPECT_FALSE(IsDirectory(file));
}
