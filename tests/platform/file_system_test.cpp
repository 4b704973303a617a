// The platform's file calls: answers, folder creation, and all of them in folders deeper than
// Windows' classic path limit.
#include <gtest/gtest.h>

#include <string>

#include "base/utilities.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"

using namespace pellaro;
using pellaro::test::ReadFile;
using pellaro::test::TempDir;

TEST(FileTests, AnswerWithoutFailing) {
  TempDir dir;
  const std::string file = dir.Write("a.txt", "x");
  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(FileExists(dir.path()));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists(dir / "missing"));
  EXPECT_FALSE(FileExists(std::string("bad\0name", 8)));
  EXPECT_TRUE(IsFolder(dir.path()));
  EXPECT_FALSE(IsFolder(file));
  EXPECT_FALSE(IsFolder(dir / "missing"));
  EXPECT_FALSE(IsFolder(""));
}

TEST(MakeFolders, CreatesMissingParentsAndSaysWhyItCannot) {
  TempDir dir;
  std::string why;
  EXPECT_TRUE(MakeFolders(dir / "a/b/c", why)) << why;
  EXPECT_TRUE(IsFolder(dir / "a/b/c"));
  EXPECT_TRUE(MakeFolders(dir / "a/b/c", why)) << "one that exists already";
  EXPECT_TRUE(MakeFolders(dir / "a/b/d" + std::string(1, kSep), why)) << "with a trailing separator";
  EXPECT_TRUE(IsFolder(dir / "a/b/d"));

  const std::string file = dir.Write("a/file.txt", "x");
  why.clear();
  EXPECT_FALSE(MakeFolders(file, why));
  EXPECT_FALSE(why.empty());
  why.clear();
  EXPECT_FALSE(MakeFolders(dir / "a/file.txt/below", why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(ReadFile(file), "x");
}

// Windows refuses plain paths past 248 (folders) or 260 (files) characters; the calls must work
// there all the same. Wine does not hold to the limit, so there this shows that the long-path form
// still names the right files. Files are read back through the platform's copy routine, which
// takes long paths as well.
TEST(FileCalls, WorkInFoldersDeeperThanTheClassicPathLimit) {
  TempDir dir;
  std::string deep = dir.path();
  while (deep.size() < 320) deep += std::string(1, kSep) + "a fairly long folder name";
  std::string why;
  ASSERT_TRUE(MakeFolders(deep, why)) << why;
  EXPECT_TRUE(IsFolder(deep));
  EXPECT_TRUE(IsDirectory(deep));
  const std::string file = deep + kSep + "file.txt";
  ASSERT_EQ(WriteFileReplacing(file, "deep"), "");
  ASSERT_EQ(WriteFileReplacing(file, "deeper"), "") << "replacing";
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(IsFolder(file));
  EXPECT_TRUE(FileCanBeOpened(file));
  EXPECT_FALSE(FileExists(deep + kSep + "missing.txt"));
  ASSERT_TRUE(PlatformCopyFile(file, dir / "back.txt", nullptr).ok);
  EXPECT_EQ(ReadFile(dir / "back.txt"), "deeper");

  EXPECT_EQ(PathAttributes(file) & kAttrReadOnly, 0u);
  SetAttributesQuietly(file, kAttrReadOnly);
  EXPECT_NE(PathAttributes(file), kNoAttributes);
  EXPECT_EQ(PathAttributes(file) & kAttrReadOnly, static_cast<unsigned>(kAttrReadOnly));
  SetAttributesQuietly(file, kAttrNormal);
  EXPECT_EQ(PathAttributes(file) & kAttrReadOnly, 0u);
}
