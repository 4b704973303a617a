// The shared unmount-and-power-off sequence, and volume events from two looks at the drives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/drive_events.h"
#include "platform/eject_steps.h"

using namespace pellaro;

TEST(UnmountAndPowerOffTest, RetriesOnlyWhileBusyAndPowersOffOnlyWhenAllAreDone) {
  using O = UnmountOutcome;
  struct Case {
    const char* what;
    std::vector<O> answers;  // successive answers of the unmount, for every mount point
    int code;
    int calls;
    int waits;
    bool poweredOff;
  };
  // Answers are taken in turn across both mount points. Under the policy of 10 tries with 300 ms
  // waits, each Busy costs one wait and another call, so "busy twice" needs 4 calls and 2 waits.
  // Ten Busy answers end in kEjectBusy with no eleventh call. NoRight stops at once, even after
  // the first point is done, and Gone counts as done. Power-off happens only when every point
  // succeeds.
  const Case cases[] = {
      {"free", {O::Done, O::Done}, kEjectOk, 2, 0, true},
      {"busy twice", {O::Busy, O::Busy, O::Done, O::Done}, kEjectOk, 4, 2, true},
      {"busy for good", std::vector<O>(10, O::Busy), kEjectBusy, 10, 10, false},
      {"busy nine times", {O::Busy, O::Busy, O::Busy, O::Busy, O::Busy, O::Busy, O::Busy, O::Busy, O::Busy, O::Done, O::Done},
       kEjectOk, 11, 9, true},
      {"no right", {O::NoRight}, kEjectOpenFailed, 1, 0, false},
      {"second refuses", {O::Done, O::NoRight}, kEjectOpenFailed, 2, 0, false},
      {"gone meanwhile", {O::Gone, O::Done}, kEjectOk, 2, 0, true},
      {"fails", {O::Failed}, kEjectBusy, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t next = 0;
    int waits = 0;
    bool poweredOff = false;
    // The unmount double counts its calls through next. at() throws if the code asks for more
    // answers than the case supplies, which fails the test.
    const int code = UnmountAndPowerOff(
        {"/media/a", "/media/b"}, [&](const std::string&) { return c.answers.at(next++); },
        [&] { poweredOff = true; }, {10, std::chrono::milliseconds(300)},
        [&](std::chrono::milliseconds ms) {
          EXPECT_EQ(ms.count(), 300);
          ++waits;
        });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(static_cast<int>(next), c.calls);
    EXPECT_EQ(waits, c.waits);
    EXPECT_EQ(poweredOff, c.poweredOff);
  }
}

// DiffRoots compares the two root lists as sets, so order and duplicates make no difference.
// Removals come before arrivals, and each root is reported once, in the order it first appears in
// its own list.
TEST(DiffRootsTest, RemovalsThenArrivalsEachOnce) {
  EXPECT_TRUE(DiffRoots({"/a/", "/b/"}, {"/b/", "/a/"}).empty());
  const std::vector<DriveChange> changes = DiffRoots({"/a/", "/b/", "/b/"}, {"/c/", "/b/", "/c/", "/d/"});
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].event, VolumeEvent::Removed);
  EXPECT_EQ(changes[0].root, "/a/");
  EXPECT_EQ(changes[1].event, VolumeEvent::Arrived);
  EXPECT_EQ(changes[1].root, "/c/");
  EXPECT_EQ(changes[2].root, "/d/");
}
