// The one off-thread runner: continuations on the owner's thread, and what a going owner does to
// its jobs (stop them, drop their ends, wait for them a bounded time only).
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "support/gui_fixture.h"
#include "ui/common/background_work.h"

using namespace pellaro;
using namespace std::chrono_literals;
using pellaro::test::WaitFor;

namespace {

using BackgroundWorkTest = pellaro::test::GuiTest;

}  // namespace

TEST_F(BackgroundWorkTest, WorkRunsOffTheWindowThreadAndItsEndComesBackFromTheQueue) {
  BackgroundJobs jobs;
  std::atomic<bool> workOffThread{false};
  QThread* doneThread = nullptr;
  int ends = 0;
  jobs.Run([&](const std::atomic<bool>&) { workOffThread = QThread::currentThread() != qApp->thread(); },
           [&] {
             doneThread = QThread::currentThread();
             ++ends;
           });
  bool queuedOnly = false;
  jobs.runner()(nullptr, [&] { queuedOnly = true; });
  EXPECT_FALSE(queuedOnly) << "an empty step's end comes from the queue, not from inside the call";
  ASSERT_TRUE(WaitFor([&] { return ends == 1 && queuedOnly; }));
  EXPECT_TRUE(workOffThread.load());
  EXPECT_EQ(doneThread, qApp->thread());
  EXPECT_EQ(jobs.running(), 0);
}

TEST_F(BackgroundWorkTest, AGoingOwnerStopsItsJobsDropsTheirEndsAndWaitsForThem) {
  auto jobs = std::make_unique<BackgroundJobs>();
  std::atomic<bool> started{false};
  std::atomic<bool> ended{false};
  bool endRan = false;
  jobs->Run(
      [&](const std::atomic<bool>& stop) {
        started = true;
        while (!stop.load()) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(50ms);  // some work after the stop is seen
        ended = true;
      },
      [&] { endRan = true; });
  ASSERT_TRUE(WaitFor([&] { return started.load(); }));
  jobs.reset();
  EXPECT_TRUE(ended.load()) << "a job that heeds its stop is waited for";
  QCoreApplication::processEvents();
  EXPECT_FALSE(endRan) << "nothing comes back to an owner that has gone";
}

TEST_F(BackgroundWorkTest, AJobThatCannotStopHoldsItsOwnerNoLongerThanTheBound) {
  // A flush of a hung stick: the kernel call ignores every stop request.
  auto jobs = std::make_unique<BackgroundJobs>(nullptr, 100ms);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> started{false};
  std::atomic<bool> ended{false};
  bool endRan = false;
  jobs->Run(
      [&, released](const std::atomic<bool>&) {
        started = true;
        released.wait();
        ended = true;
      },
      [&] { endRan = true; });
  ASSERT_TRUE(WaitFor([&] { return started.load(); }));
  // Should the owner wait for the job, the test lets the job go after a while, and sees it.
  std::atomic<bool> letGo{false};
  std::thread safety([&, released] {
    if (released.wait_for(10s) == std::future_status::timeout && !letGo.exchange(true)) release.set_value();
  });
  jobs.reset();
  const bool heldAtClose = !ended.load();
  if (!letGo.exchange(true)) release.set_value();
  safety.join();
  EXPECT_TRUE(heldAtClose) << "the owner went while its job was still blocked";
  EXPECT_TRUE(WaitForBackgroundWork(10s));
  EXPECT_TRUE(ended.load());
  QCoreApplication::processEvents();
  EXPECT_FALSE(endRan);
}
