// The one off-thread runner of the windows: jobs with a stop request and a bounded wait.
#include "ui/common/background_work.h"

#include <QMetaObject>

#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace pellaro {

namespace {

// Every worker thread of the program. Threads that have ended are joined as new ones start and
// when the program ends.
class Workers {
 public:
  static Workers& Instance() {
    static Workers workers;
    return workers;
  }

  void Start(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(sync_->mutex);
    JoinEnded();
    auto ended = std::make_shared<bool>(false);
    ++sync_->live;
    threads_.push_back({std::thread([sync = sync_, ended, work = std::move(work)] {
                          work();
                          std::lock_guard<std::mutex> done(sync->mutex);
                          *ended = true;
                          --sync->live;
                          sync->cv.notify_all();
                        }),
                        ended});
  }

  bool WaitAll(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(sync_->mutex);
    const bool all = sync_->cv.wait_for(lock, bound, [this] { return sync_->live == 0; });
    JoinEnded();
    return all;
  }

  ~Workers() {
    std::lock_guard<std::mutex> lock(sync_->mutex);
    JoinEnded();
    // What is left is blocked in the kernel beyond every bounded wait (a flush of a hung stick):
    // it cannot be joined, and the process ends without it. It touches only what it shares.
    for (Thread& t : threads_) t.thread.detach();
  }

 private:
  struct Sync {
    std::mutex mutex;
    std::condition_variable cv;
    int live = 0;
  };
  struct Thread {
    std::thread thread;
    std::shared_ptr<bool> ended;  // under the sync's lock
  };

  // Under the sync's lock: an ended thread has only its return left, so the join is short.
  void JoinEnded() {
    for (auto it = threads_.begin(); it != threads_.end();) {
      if (*it->ended) {
        it->thread.join();
        it = threads_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::shared_ptr<Sync> sync_ = std::make_shared<Sync>();
  std::list<Thread> threads_;
};

}  // namespace

struct BackgroundJobs::Shared {
  std::mutex mutex;
  std::condition_variable cv;
  BackgroundJobs* owner = nullptr;  // null once the owner has gone: nothing is posted to it then
  int running = 0;
  std::atomic<bool> stop{false};
};

BackgroundJobs::BackgroundJobs(QObject* parent, std::chrono::milliseconds closeWait)
    : QObject(parent), shared_(std::make_shared<Shared>()), closeWait_(closeWait) {
  shared_->owner = this;
}

BackgroundJobs::~BackgroundJobs() {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->owner = nullptr;
  }
  Stop();
  WaitFor(closeWait_);
}

void BackgroundJobs::Run(Work work, std::function<void()> done) {
  if (!work) {
    if (done) QMetaObject::invokeMethod(this, [done = std::move(done)] { done(); }, Qt::QueuedConnection);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    ++shared_->running;
  }
  Workers::Instance().Start([shared = shared_, work = std::move(work), done = std::move(done)]() mutable {
    try {
      work(shared->stop);
    } catch (...) {
      // Work reports its own failures; nothing may escape a worker.
    }
    work = nullptr;  // what the work holds goes here, not on the window's thread
    std::lock_guard<std::mutex> lock(shared->mutex);
    // Under the lock: the owner cannot go while the continuation is being posted to it, and an
    // event posted to it is dropped when it goes.
    if (shared->owner && done && !shared->stop.load()) {
      QMetaObject::invokeMethod(
          shared->owner,
          [shared, done = std::move(done)] {
            if (!shared->stop.load()) done();
          },
          Qt::QueuedConnection);
    }
    --shared->running;
    shared->cv.notify_all();
  });
}

StepRunner BackgroundJobs::runner() {
  return [this](std::function<void()> work, std::function<void()> done) {
    if (!work) {
      Run(nullptr, std::move(done));
      return;
    }
    Run([work = std::move(work)](const std::atomic<bool>&) { work(); }, std::move(done));
  };
}

void BackgroundJobs::Stop() { shared_->stop.store(true); }

bool BackgroundJobs::WaitFor(std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  return shared_->cv.wait_for(lock, bound, [this] { return shared_->running == 0; });
}

int BackgroundJobs::running() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->running;
}

void FinishInBackground(std::function<void()> work) { Workers::Instance().Start(std::move(work)); }

bool WaitForBackgroundWork(std::chrono::milliseconds bound) { return Workers::Instance().WaitAll(bound); }

}  // namespace pellaro
