// The copy plan, its preview lines and the write test of a destination.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/copy/copy_plan.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace pellaro;
using pellaro::test::ReadFile;
using pellaro::test::TempDir;

namespace {

std::string Posix(std::string s) {
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

}  // namespace

TEST(CopyPlan, DestinationKeepsAsManyParentFoldersAsTheDepthAsks) {
  struct Case {
    const char* source;
    const char* root;
    double depth;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\test\\text\\testing\\1.txt", "G:\\", 0, "G:\\1.txt"},
      {"C:\\test\\text\\testing\\1.txt", "G:\\", 1, "G:\\testing\\1.txt"},
      {"C:\\test\\text\\testing\\1.txt", "G:\\", 2, "G:\\text\\testing\\1.txt"},
      {"C:\\test\\text\\testing\\1.txt", "G:\\", 3, "G:\\test\\text\\testing\\1.txt"},
      {"C:\\test\\text\\testing\\1.txt", "G:\\", 9, "G:\\test\\text\\testing\\1.txt"},
      // Negative or fractional depths never equal the count taken, so every folder is kept.
      {"C:\\test\\text\\testing\\1.txt", "G:\\", -1, "G:\\test\\text\\testing\\1.txt"},
      {"C:\\test\\text\\testing\\1.txt", "G:\\", 1.5, "G:\\test\\text\\testing\\1.txt"},
      {"C:\\data\\photos\\", "G:\\", 0, "G:\\"},
      {"C:\\data\\photos\\", "G:\\", 1, "G:\\photos\\"},
      {"C:\\data\\photos\\", "G:\\", 2, "G:\\data\\photos\\"},
      {"E:\\", "G:\\", 0, "G:\\"},
      {"E:\\", "G:\\", 4, "G:\\"},
      {"report.pdf", "G:\\", 3, "G:\\report.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " depth " + std::to_string(c.depth));
    EXPECT_EQ(DestinationOfPair(c.source, c.root, c.depth, '\\'), c.expected);
    EXPECT_EQ(DestinationOfPair(Posix(c.source), Posix(c.root), c.depth, '/'), Posix(c.expected));
  }
  // Linux spellings: the mount point is the root; the leading empty piece is never kept.
  EXPECT_EQ(DestinationOfPair("/home/ann/docs/a.txt", "/media/ann/STICK/", 1, '/'), "/media/ann/STICK/docs/a.txt");
  EXPECT_EQ(DestinationOfPair("/home/ann/docs/a.txt", "/media/ann/STICK/", 7, '/'),
            "/media/ann/STICK/home/ann/docs/a.txt");
}

TEST(CopyPlan, EntriesPairEverySourceWithEveryTickedDriveInOrder) {
  const std::vector<std::string> sources = {"C:\\a\\1.txt", "C:\\b\\", "C:\\a\\1.txt"};
  const std::vector<std::string> roots = {"G:\\", "H:\\", "K:\\"};
  const auto plan = CorrelateListviews(sources, roots, 0, '\\');
  const std::vector<std::string> expected = {
      "C:\\a\\1.txt|agksdfjmySEPERATZZZ|G:\\1.txt", "C:\\a\\1.txt|agksdfjmySEPERATZZZ|H:\\1.txt",
      "C:\\a\\1.txt|agksdfjmySEPERATZZZ|K:\\1.txt", "C:\\b\\|agksdfjmySEPERATZZZ|G:\\",
      "C:\\b\\|agksdfjmySEPERATZZZ|H:\\",           "C:\\b\\|agksdfjmySEPERATZZZ|K:\\",
      "C:\\a\\1.txt|agksdfjmySEPERATZZZ|G:\\1.txt", "C:\\a\\1.txt|agksdfjmySEPERATZZZ|H:\\1.txt",
      "C:\\a\\1.txt|agksdfjmySEPERATZZZ|K:\\1.txt",
  };
  EXPECT_EQ(plan, expected);
  EXPECT_TRUE(CorrelateListviews({}, roots, 0, '\\').empty());
  EXPECT_TRUE(CorrelateListviews(sources, {}, 0, '\\').empty());
}

TEST(CopyPlan, TheWholeEntryIsCleanedUpSourcePartIncluded) {
  struct Case {
    const char* source;
    double depth;
    const char* expected;
  };
  const Case cases[] = {
      // A network path keeps exactly two leading separators; three become two.
      {"\\\\server\\share\\dir\\f.txt", 1, "\\\\server\\share\\dir\\f.txt|agksdfjmySEPERATZZZ|G:\\dir\\f.txt"},
      {"\\\\\\server\\share\\dir\\f.txt", 1, "\\\\server\\share\\dir\\f.txt|agksdfjmySEPERATZZZ|G:\\dir\\f.txt"},
      // Pairs in a drive-letter path become one, in both parts.
      {"C:\\\\dir\\\\f.txt", 0, "C:\\dir\\f.txt|agksdfjmySEPERATZZZ|G:\\f.txt"},
      // The empty piece between a pair is a folder of its own for the depth; the one pass of
      // the clean-up leaves two of the three separators it gives.
      {"C:\\\\dir\\\\f.txt", 1, "C:\\dir\\f.txt|agksdfjmySEPERATZZZ|G:\\\\f.txt"},
  };
  for (const Case& c : cases) {
    const auto plan = CorrelateListviews({c.source}, {"G:\\"}, c.depth, '\\');
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0], c.expected) << c.source;
  }
}

TEST(CopyPlan, PreviewLineAndDepthText) {
  EXPECT_EQ(PreviewLine("C:\\a.txt|agksdfjmySEPERATZZZ|G:\\a.txt"), "C:\\a.txt will be copied to G:\\a.txt");
  // Every occurrence is replaced; matching is exact and case-sensitive.
  EXPECT_EQ(PreviewLine("x|agksdfjmySEPERATZZZ|y|agksdfjmySEPERATZZZ|z"), "x will be copied to y will be copied to z");
  EXPECT_EQ(PreviewLine("x|AGKSDFJMYSEPERATZZZ|y"), "x|AGKSDFJMYSEPERATZZZ|y");

  const std::pair<const char*, double> depths[] = {{"", 0}, {"2", 2}, {"2abc", 2}, {"abc", 0}, {"-1", -1}, {"7.5", 7.5}, {" 3", 3}};
  for (const auto& [text, depth] : depths) EXPECT_EQ(PreserveDepthOf(text), depth) << text;
}

TEST(IsFolderWritable, CreatesAndRemovesAProbeFolder) {
  TempDir dir;
  const std::string root = dir.path() + "/";
  EXPECT_TRUE(IsFolderWritable(root));
  EXPECT_TRUE(fs::is_empty(dir.path()));

  // Names already taken (by a folder, and by a file) are passed over and left as they were.
  fs::create_directory(dir / "temp0000");
  dir.Write("temp0001", "keep me");
  EXPECT_TRUE(IsFolderWritable(root));
  EXPECT_EQ(ReadFile(dir / "temp0001"), "keep me");
  EXPECT_FALSE(fs::exists(dir / "temp0002"));

  EXPECT_FALSE(IsFolderWritable(dir.path() + "/missing/"));
  EXPECT_FALSE(IsFolderWritable("/proc/"));  // a folder where nobody may create anything
}

TEST(CopyPlan, EntriesEqualTheCleanUpOfTheWholeEntry) {
  // The plan cleans each part on its own for speed; it must equal cleaning the whole text.
  const std::vector<std::string> sources = {
      "C:\\a\\b.txt", "\\\\srv\\s\\f", "\\\\\\x\\\\\\y\\f", "", "\\", "\\\\\\\\", "a\\\\\\\\b\\\\\\f",
      "C:\\d\\", "E:\\", "C:\\\\d\\\\\\", "x|agksdfjmySEPERATZZZ|y\\z", "plain"};
  const std::vector<std::string> roots = {"G:\\", "G:\\\\", "\\\\srv\\share\\", "G:", "\\", "H:\\sub\\\\\\", ""};
  for (const char sep : {'\\', '/'}) {
    std::vector<std::string> src = sources;
    std::vector<std::string> rts = roots;
    if (sep == '/') {
      for (auto& s : src) s = Posix(s);
      for (auto& r : rts) r = Posix(r);
    }
    for (const double depth : {0.0, 1.0, 2.0, -1.0, 0.5, 9.0}) {
      const auto plan = CorrelateListviews(src, rts, depth, sep);
      ASSERT_EQ(plan.size(), src.size() * rts.size());
      size_t k = 0;
      for (const auto& s : src) {
        for (const auto& r : rts) {
          const std::string whole =
              FixDoubleBackslashes(s + std::string(kSeparatorToken) + r + PreservedTail(s, depth, sep) + FileNameOf(s, sep), sep);
          EXPECT_EQ(plan[k], whole) << s << " on " << r << " at " << depth;
          if (s.find(kSeparatorToken) == std::string::npos) {
            EXPECT_EQ(DestinationOfPair(s, r, depth, sep), whole.substr(whole.find(kSeparatorToken) + kSeparatorToken.size()));
          }
          ++k;
        }
      }
    }
  }
}

TEST(CopyPlan, LinesMadeOnDemandEqualThePlansPreviewLines) {
  // The preview makes each line when drawn; it must show exactly what the whole plan would.
  const std::vector<std::string> sources = {
      "C:\\a\\b.txt", "\\\\srv\\s\\f", "\\\\\\x\\\\\\y\\f", "", "\\", "a\\\\\\\\b\\\\\\f", "C:\\d\\", "E:\\",
      "C:\\\\d\\\\\\", "x|agksdfjmySEPERATZZZ|y\\z", "C:\\a\\b|agksdfjmySEPERATZZZ", "plain",
      "C:\\Übung\\日本語\\Ωμέγα\\résumé (1).pdf", "C:\\emoji\\😀\\🎉.txt"};
  const std::vector<std::vector<std::string>> driveSets = {
      {}, {"G:\\"}, {"G:\\", "H:\\sub\\\\\\", "\\\\srv\\share\\"}, {"G:\\", "", "G:", "Ü:\\Stick ñ\\", "\\", "K:\\"}};
  for (const char sep : {'\\', '/'}) {
    std::vector<std::string> src = sources;
    if (sep == '/') {
      for (auto& s : src) s = Posix(s);
    }
    for (std::vector<std::string> roots : driveSets) {
      if (sep == '/') {
        for (auto& r : roots) r = Posix(r);
      }
      for (const double depth : {0.0, 1.0, 2.0, -1.0, 0.5, 9.0}) {
        SCOPED_TRACE(std::string("sep ") + sep + ", " + std::to_string(roots.size()) + " drives, depth " +
                     std::to_string(depth));
        const auto plan = CorrelateListviews(src, roots, depth, sep);
        const PlanLines lines(src, roots, depth, sep);
        ASSERT_EQ(lines.size(), plan.size());
        for (size_t i = 0; i < plan.size(); ++i) {
          EXPECT_EQ(lines.Entry(i), plan[i]) << i;
          const std::string line = lines.Line(i);
          EXPECT_EQ(line, PreviewLine(plan[i])) << i;
          const size_t s = i / roots.size();
          const size_t d = i % roots.size();
          EXPECT_LE(line.size(), lines.SourcePart(s).size() + kPreviewJoin.size() + lines.RootPart(d).size() +
                                     lines.TailPart(s).size() + lines.NamePart(s).size())
              << "the pieces bound the line: " << line;
        }
      }
    }
  }
  // No source row, no line, whatever the drives.
  EXPECT_EQ(PlanLines({}, {"G:\\", "H:\\"}, 0, '\\').size(), 0u);
}
