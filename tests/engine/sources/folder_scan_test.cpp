// The folder scan: level order, per-folder order, what is skipped, links, patterns and drops.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/sources/folder_scan.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

using namespace pellaro;
using pellaro::test::TempDir;
namespace fs = std::filesystem;

namespace {

using Rows = std::vector<std::string>;

// The rows of a scan, relative to `root` so the expectations read as the tree does.
Rows Relative(const Rows& rows, const std::string& root) {
  Rows out;
  for (const std::string& r : rows) out.push_back(r.rfind(root + "/", 0) == 0 ? r.substr(root.size() + 1) : r);
  return out;
}

Rows Scan(const std::string& root, const std::string& pattern = "*.*") {
  ScanContext context;
  Rows rows;
  AddFolderTreeToList(rows, root, pattern, context);
  EXPECT_TRUE(context.failures.empty());
  return Relative(rows, root);
}

// Runs `work` as an unprivileged user, so that permissions hold even when the tests run as root;
// the rows come back packed. Returns false when that is not possible here.
bool RunUnprivileged(const std::function<Rows()>& work, Rows& out) {
  std::string packed;
  const bool ran = pellaro::test::RunUnprivileged(
      [&] {
        std::string text;
        for (const std::string& r : work()) text += r + '\0';
        return text;
      },
      packed);
  if (!ran) return false;
  out.clear();
  for (size_t start = 0, end; (end = packed.find('\0', start)) != std::string::npos; start = end + 1) {
    out.push_back(packed.substr(start, end - start));
  }
  return true;
}

void OpenToEveryone(const std::string& root) {
  fs::permissions(root, fs::perms::all, fs::perm_options::add);
  for (auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_directory()) fs::permissions(e.path(), fs::perms::all, fs::perm_options::add);
  }
}

}  // namespace

TEST(FolderScan, ListsFoldersLevelByLevelAndFilesInNameOrder) {
  TempDir t;
  for (const char* f : {"top.txt", "A/a.txt", "B/b.txt", "A/A1/a1.txt", "B/B1/b1.txt", "A/A1/deep/d.txt"}) t.Write(f, "x");
  t.Write("Order/b.txt", "x");
  t.Write("Order/C.txt", "x");
  t.Write("Order/a.txt", "x");
  EXPECT_EQ(Scan(t.path()), (Rows{"top.txt", "A/a.txt", "B/b.txt", "Order/a.txt", "Order/b.txt", "Order/C.txt",
                                  "A/A1/a1.txt", "B/B1/b1.txt", "A/A1/deep/d.txt"}));

  std::vector<std::string> folders{t.path() + "/"};
  ScanContext context;
  GetSubDirectories2016(folders, false, context);
  EXPECT_EQ(Relative(folders, t.path()), (Rows{"", "A/", "B/", "Order/"}));
  folders = {t.path() + "/"};
  GetSubDirectories2016(folders, true, context);
  EXPECT_EQ(Relative(folders, t.path()), (Rows{"", "A/", "B/", "Order/", "A/A1/", "B/B1/", "A/A1/deep/"}));
}

TEST(FolderScan, SkipsTildeHiddenAndUnopenableFilesButKeepsOddNames) {
  TempDir t;
  const std::string cyrillic = "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.doc";
  for (const std::string& f : {std::string("\"quoted\".txt"), std::string("a\nnewline.txt"), std::string("plain.txt"),
                               cyrillic, std::string("with~tilde.txt"), std::string(".read-only hidden"),
                               std::string("~$report.docx"), std::string(".hidden"), std::string("bad\xFFname.txt")}) {
    t.Write("d/" + f, "x");
  }
  fs::permissions(t / "d/.read-only hidden", fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
  fs::create_symlink(t / "d/plain.txt", t / "d/link to plain.txt");
  fs::create_symlink(t / "d/gone.txt", t / "d/dangling.txt");
  ASSERT_EQ(mkfifo((t / "d/pipe").c_str(), 0644), 0);
  // Left out: "~$report.docx" (tilde), ".hidden" (34), the name that is not UTF-8, the dangling
  // link and the pipe.
  EXPECT_EQ(Scan(t.path()), (Rows{"d/\"quoted\".txt", "d/.read-only hidden", "d/a\nnewline.txt", "d/link to plain.txt",
                                  "d/plain.txt", "d/with~tilde.txt", "d/" + cyrillic}));
  EXPECT_EQ(PathAttributes(t / "d/.hidden"), kSkippedFileAttributes);
  EXPECT_EQ(PathAttributes(t / "d/.read-only hidden"), 35u);  // read-only, hidden, archive
  EXPECT_EQ(PathAttributes(t / "d"), 16u);
}

TEST(FolderScan, SkipsFoldersWithBadCharactersWithEverythingBelowThem) {
  TempDir t;
  t.Write("what?/f.txt", "x");
  t.Write("ctl\x01/f.txt", "x");
  t.Write("c1\xC2\x85/f.txt", "x");   // U+0085, a C1 control
  t.Write("bytes\xE9/f.txt", "x");    // not UTF-8
  t.Write("\xE2\x82\xAC" "uro/f.txt", "x");  // the euro sign is an ordinary letter in UTF-8
  t.Write(".config/f.txt", "x");      // hidden but not system: scanned
  t.Write("ok/f.txt", "x");
  EXPECT_EQ(Scan(t.path()), (Rows{".config/f.txt", "ok/f.txt", "\xE2\x82\xAC" "uro/f.txt"}));
}

TEST(FolderScan, NeverEntersLinkedFoldersSoLoopsEnd) {
  TempDir t;
  t.Write("tree/a.txt", "x");
  t.Write("tree/sub/b.txt", "x");
  t.Write("elsewhere/c.txt", "x");
  fs::create_directory_symlink(t / "tree", t / "tree/sub/loop");
  fs::create_directory_symlink(t / "elsewhere", t / "tree/other");
  EXPECT_EQ(Scan(t / "tree"), (Rows{"a.txt", "sub/b.txt"}));
  // The folder the user picked may itself be a link: that one is followed.
  fs::create_directory_symlink(t / "tree", t / "picked");
  EXPECT_EQ(Scan(t / "picked"), (Rows{"a.txt", "sub/b.txt"}));
}

TEST(FolderScan, AppliesTheExtensionPatternWithoutCase) {
  TempDir t;
  for (const char* f : {"a.txt", "B.TXT", "c.b.txt", "d.txt.bak", "txt", "README", "e.doc"}) t.Write(f, "x");
  EXPECT_EQ(Scan(t.path(), "*.txt"), (Rows{"a.txt", "B.TXT", "c.b.txt"}));
  EXPECT_EQ(Scan(t.path(), "*.*").size(), 7u);

  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"README", "*.*", true},    {"a.doc", "*.DOC", true},      {"a.docx", "*.doc", false}, {"a.doc", "*.do?", true},
      {"a.do", "*.do?", false},   {"Makefile", "*.", true},      {"a.c", "*.", false},       {"report", "report.*", true},
      {"report.pdf", "report.*", true}, {"\xC3\x84.TXT", "\xC3\xA4.txt", true}, {"a b.txt", "* *.txt", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
}

TEST(FolderScan, TrailingSeparatorsGiveCleanRows) {
  TempDir t;
  t.Write("r/s/f.txt", "x");
  ScanContext context;
  Rows rows;
  AddFolderTreeToList(rows, t / "r/", "*.*", context);
  EXPECT_EQ(rows, (Rows{t / "r/s/f.txt"}));
}

TEST(FolderScan, ListFilesInFolderKeepsTildeAndHiddenNamesButNoFolders) {
  TempDir t;
  for (const char* f : {"~lock", ".hidden", "b.txt"}) t.Write(std::string("s/") + f, "x");
  t.MakeDir("s/folder");
  EXPECT_EQ(ListFilesInFolder(t / "s", "*.*"), (Rows{".hidden", "b.txt", "~lock"}));
  EXPECT_EQ(ListFilesInFolder(t / "s/", "*.txt"), (Rows{"b.txt"}));
  EXPECT_TRUE(ListFilesInFolder(t / "missing", "*.*").empty());
}

TEST(FolderScan, FileAndNameTests) {
  TempDir t;
  const std::string file = t.Write("f.txt", "x");
  ASSERT_EQ(mkfifo((t / "pipe").c_str(), 0644), 0);
  EXPECT_TRUE(FileCanBeOpened(file));
  EXPECT_FALSE(FileCanBeOpened(t.path()));
  EXPECT_FALSE(FileCanBeOpened(t / "missing"));
  EXPECT_FALSE(FileCanBeOpened(t / "pipe"));
  EXPECT_FALSE(FileCanBeOpened(""));

  EXPECT_FALSE(HasBadFileName(file));
  EXPECT_FALSE(HasBadFileName(t.path()));
  EXPECT_TRUE(HasBadFileName(t / "missing"));
  EXPECT_TRUE(HasBadFileName(file + "/"));
  EXPECT_TRUE(HasBadFileName(""));

  struct Case {
    const char* name;
    bool bad;
  };
  const Case cases[] = {{"report 2024.doc", false}, {"a?b", true},  {"tab\tname", true}, {"del\x7F", true},
                        {"c1\xC2\x9F", true},        {"\xC2\xA0nbsp", false}, {"\xE2\x82\xAC", false},
                        {"raw\x80", true},           {"\xE6\x9D\xB1", false}};
  for (const Case& c : cases) EXPECT_EQ(HasBadCharacters(c.name), c.bad) << c.name;
  EXPECT_TRUE(IsDriveRoot("/"));
  EXPECT_FALSE(IsDriveRoot(t.path()));
}

TEST(FolderScan, FoldersThatCannotBeListedAreDroppedSilently) {
  TempDir t;
  t.Write("root/a.txt", "x");
  t.Write("root/locked/secret.txt", "x");
  t.Write("root/locked/inner/deeper.txt", "x");
  t.Write("root/open/b.txt", "x");
  OpenToEveryone(t.path());
  fs::permissions(t / "root/locked", fs::perms::none, fs::perm_options::replace);
  const std::string root = t / "root";
  Rows rows;
  bool anyFailure = true;
  const bool ran = RunUnprivileged(
      [&] {
        std::vector<std::string> folders{root + "/"};
        ScanContext context;
        GetSubDirectories2016(folders, true, context);
        Rows scanned;
        AddFolderTreeToList(scanned, root, "*.*", context);
        anyFailure = !context.failures.empty();
        // The folder list first, then a separator row, then the rows.
        folders.push_back("--");
        folders.insert(folders.end(), scanned.begin(), scanned.end());
        if (anyFailure) folders.push_back("failure reported");
        return folders;
      },
      rows);
  if (!ran) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(Relative(rows, root), (Rows{"", "open/", "--", "a.txt", "open/b.txt"}));
}

TEST(FolderScan, MembersThatVanishedBeforeTheirTurnAreSkipped) {
  TempDir t;
  t.Write("ok/sub/f.txt", "x");
  t.Write("file.txt", "x");
  std::vector<std::string> folders{t / "gone/", t / "ok/", t / "file.txt/"};
  ScanContext context;
  GetSubDirectories2016(folders, true, context);
  EXPECT_EQ(Relative(folders, t.path()), (Rows{"gone/", "ok/", "file.txt/", "ok/sub/"}));
  EXPECT_TRUE(context.failures.empty());
  Rows rows;
  AddFolderTreeToList(rows, t / "gone", "*.*", context);
  EXPECT_TRUE(rows.empty());
}

TEST(FolderScan, StopsWhenAskedTo) {
  TempDir t;
  t.Write("a/b/c.txt", "x");
  std::atomic<bool> stop{true};
  ScanContext context;
  context.stop = &stop;
  Rows rows;
  AddFolderTreeToList(rows, t.path(), "*.*", context);
  EXPECT_TRUE(rows.empty());

  // Through a stop source, as a window that closes ends the scan it started.
  std::stop_source source;
  ScanContext byToken;
  byToken.token = source.get_token();
  AddFolderTreeToList(rows, t.path(), "*.*", byToken);
  EXPECT_EQ(Relative(rows, t.path()), Rows{"a/b/c.txt"});
  rows.clear();
  source.request_stop();
  AddFolderTreeToList(rows, t.path(), "*.*", byToken);
  EXPECT_TRUE(DroppedEntriesToRows({t / "a"}, byToken).empty());
  EXPECT_TRUE(rows.empty());
}

TEST(FolderScan, DropAppendsFilesAsDroppedAndScansFolders) {
  TempDir t;
  const std::string one = t.Write("one.txt", "x");
  const std::string hidden = t.Write(".hidden", "x");
  const std::string tilde = t.Write("~$lock.docx", "x");
  t.Write("folder/in.txt", "x");
  t.Write("folder/.skipped", "x");
  t.Write("folder/sub/deep.txt", "x");
  t.MakeDir("empty");
  ScanContext context;
  const Rows rows = DroppedEntriesToRows(
      {one, t / "folder", hidden, tilde, t / "empty", t / "empty/", t / "folder/", one, t / "gone.txt"}, context);
  EXPECT_EQ(rows, (Rows{one, t / "folder/in.txt", t / "folder/sub/deep.txt", hidden, tilde, t / "empty/",
                        t / "folder/in.txt", t / "folder/sub/deep.txt", one, t / "gone.txt"}));
  EXPECT_TRUE(CountsAsDroppedFolder(t / "empty"));
  EXPECT_FALSE(CountsAsDroppedFolder(t / "empty/"));
  EXPECT_TRUE(CountsAsDroppedFolder(t / "folder/"));
  EXPECT_FALSE(CountsAsDroppedFolder(one));
}
