// The platform's copy routine and a source that changes under it: the copy fails with the cause
// and the drive keeps its old file, on every platform.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_copy.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace pellaro;
using pellaro::test::Leftovers;
using pellaro::test::RandomBytes;
using pellaro::test::ReadFile;
using pellaro::test::TempDir;

TEST(PlatformCopyFile, ASourceChangedWhileCopiedFailsWithTheCauseAndLeavesTheOldFile) {
  // Each change says whether it could be made: a system that holds the source while it copies
  // may refuse it until its own copy has ended, and the routine's last report comes after that.
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> change;
  };
  const Case cases[] = {
      {"cut short",
       [](const std::string& p) {
         std::error_code ec;
         fs::resize_file(p, 1000, ec);
         return !ec;
       }},
      {"grown",
       [](const std::string& p) {
         std::ofstream f(p, std::ios::app | std::ios::binary);
         f << "more";
         f.close();
         return f.good();
       }},
      {"rewritten in place, same size",
       [](const std::string& p) {
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         if (!f) return false;
         f.seekp(10);
         f << "changed";
         f.close();
         if (!f.good()) return false;
         std::error_code ec;
         const auto later = fs::last_write_time(p, ec) + std::chrono::seconds(2);
         if (!ec) fs::last_write_time(p, later, ec);
         return !ec;
       }},
  };
  for (const Case& c : cases) {
    for (const bool hash : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (hash ? ", hashed" : ""));
      TempDir dir;
      const std::string src = dir.Write("src/live.bin", RandomBytes(10u << 20));
      const std::string dst = dir.Write("dst/live.bin", "old");
      bool changed = false;
      const CopyOutcome o = PlatformCopyFileWith(src, dst,
                                                 [&](std::uint64_t done, std::uint64_t) {
                                                   if (done > 0 && !changed) changed = c.change(src);
                                                   return true;
                                                 },
                                                 CopyMode{false, hash});
      EXPECT_TRUE(changed);
      EXPECT_FALSE(o.ok);
      EXPECT_EQ(o.error, kSourceChanged);
      EXPECT_EQ(ReadFile(dst), "old");
      EXPECT_TRUE(Leftovers(dir / "dst").empty());
    }
  }
}
