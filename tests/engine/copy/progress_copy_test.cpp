// The background copier: states, progress, a second Copy, Cancel with and without waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/copy/progress_copy.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace pellaro;
using namespace std::chrono_literals;
using pellaro::test::ReadFile;
using pellaro::test::TempDir;

namespace {

// A copy routine the test steers: it reports half the file, then waits until released or
// cancelled.
struct GatedRoutine {
  // Atomics, because the worker thread writes these while the test thread polls them.
  std::atomic<int> calls{0};
  std::atomic<bool> release{false};
  std::atomic<bool> sawCancel{false};
  std::atomic<bool> entered{false};

  CopyRoutine routine() {
    return [this](const std::string&, const std::string&, const CopyProgressFn& progress) {
      ++calls;
      entered = true;
      for (;;) {
        // A false return from progress is how a cancel reaches the routine; 50 of 100 is what the
        // tests read back as a Progress of 0.5.
        if (!progress(50, 100)) {
          sawCancel = true;
          return CopyOutcome{false, true, "Cancelled"};
        }
        // Cancel is checked before release, so a cancel still wins after release has been set.
        if (release) break;
        std::this_thread::sleep_for(1ms);
      }
      progress(100, 100);
      return CopyOutcome{true, false, {}};
    };
  }
};

// Polls every millisecond for up to 20 seconds and returns false on timeout, so the caller's
// ASSERT fails instead of hanging.
bool Eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

}  // namespace

// As these tests expect, state 0 is idle or finished well, 1 is a copy running, and 2 is a copy
// that failed or was cancelled.
TEST(clsProgressCopy, RunsOneCopyAtATimeAndEndsInState0) {
  GatedRoutine gate;
  clsProgressCopy copier(gate.routine());
  EXPECT_EQ(copier.State(), 0);
  EXPECT_EQ(copier.Progress(), 0.0F);
  EXPECT_FALSE(copier.Cancel(false));  // nothing runs

  copier.SetSourceFileName("a");
  copier.SetDestinationFileName("b");
  copier.Copy();
  ASSERT_TRUE(Eventually([&] { return gate.entered.load(); }));
  EXPECT_EQ(copier.State(), 1);
  EXPECT_TRUE(Eventually([&] { return copier.Progress() == 0.5F; }));
  // calls stays at 1 below, which shows that this Copy started nothing.
  copier.Copy();  // ignored while the first runs
  copier.SetSourceFileName("changed");  // does not touch the running copy

  gate.release = true;
  ASSERT_TRUE(Eventually([&] { return copier.State() != 1; }));
  EXPECT_EQ(copier.State(), 0);
  EXPECT_EQ(copier.Progress(), 1.0F);
  EXPECT_EQ(gate.calls.load(), 1);
  EXPECT_FALSE(gate.sawCancel.load());
}

TEST(clsProgressCopy, CancelWithoutWaitReturnsAtOnceAndEndsInState2) {
  GatedRoutine gate;
  clsProgressCopy copier(gate.routine());
  copier.Copy();
  ASSERT_TRUE(Eventually([&] { return gate.entered.load(); }));
  // Returns true at once; the worker notices only at its next progress call, so the state has to
  // be polled.
  EXPECT_TRUE(copier.Cancel(false));
  ASSERT_TRUE(Eventually([&] { return copier.State() != 1; }));
  EXPECT_EQ(copier.State(), 2);
  EXPECT_TRUE(gate.sawCancel.load());
  EXPECT_TRUE(copier.LastOutcome().cancelled);

  // The copier is reusable: the next Copy starts afresh.
  gate.release = true;
  copier.Copy();
  ASSERT_TRUE(Eventually([&] { return copier.State() != 1; }));
  EXPECT_EQ(copier.State(), 0);
}

TEST(clsProgressCopy, CancelWithWaitAndDestructionWaitForTheWorker) {
  GatedRoutine gate;
  {
    clsProgressCopy copier(gate.routine());
    copier.Copy();
    ASSERT_TRUE(Eventually([&] { return gate.entered.load(); }));
    EXPECT_TRUE(copier.Cancel(true));
    EXPECT_TRUE(gate.sawCancel.load());  // the worker has ended when Cancel returns
    EXPECT_EQ(copier.State(), 2);
    // Nothing is running any more, so there is nothing to cancel.
    EXPECT_FALSE(copier.Cancel(true));
  }
  GatedRoutine gate2;
  {
    clsProgressCopy copier(gate2.routine());
    copier.Copy();
    ASSERT_TRUE(Eventually([&] { return gate2.entered.load(); }));
  }  // destroyed mid-copy
  // Destroying the copier mid-copy cancelled the worker.
  EXPECT_TRUE(gate2.sawCancel.load());
}

TEST(clsProgressCopy, CopiesRealFilesThroughThePlatformRoutine) {
  TempDir dir;
  const std::string content(3 << 20, 'x');
  const std::string src = dir.Write("a.bin", content);
  dir.Write("out/a.bin", "old");

  // Default construction uses the platform copy routine; the destination already holds "old" and
  // must end up replaced by the 3 MiB content.
  clsProgressCopy copier;
  copier.SetSourceFileName(src);
  copier.SetDestinationFileName(dir / "out/a.bin");
  copier.Copy();
  ASSERT_TRUE(Eventually([&] { return copier.State() != 1; }));
  EXPECT_EQ(copier.State(), 0);
  EXPECT_EQ(copier.Progress(), 1.0F);
  EXPECT_EQ(ReadFile(dir / "out/a.bin"), content);

  copier.SetSourceFileName(dir / "missing.bin");
  copier.SetDestinationFileName(dir / "out/missing.bin");
  copier.Copy();
  ASSERT_TRUE(Eventually([&] { return copier.State() != 1; }));
  // A missing source ends in state 2, creates no destination and names the cause in
  // LastOutcome().error.
  EXPECT_EQ(copier.State(), 2);
  EXPECT_FALSE(fs::exists(dir / "out/missing.bin"));
  EXPECT_NE(copier.LastOutcome().error.find("does not exist"), std::string::npos);
}
