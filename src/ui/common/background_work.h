// The one way the windows run blocking work off the window thread: folder scans and list files,
// ejection, log exports, the single-slot run's steps, and the end of a cancelled copy run.
// Each job runs on a worker thread of its own; its continuation comes back on the thread of the
// jobs' owner through its event queue. When the owner goes (its window closes), its jobs are
// asked to stop, their continuations are dropped, and it waits for them a bounded time only: a
// job blocked in the kernel (a flush, a hung stick) cannot be interrupted and must not freeze
// the window.
#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "engine/single_slot/slot_task.h"

namespace pellaro {

// How long a closing window, and the program at its end, wait for jobs that were asked to stop.
inline constexpr std::chrono::milliseconds kCloseWait{2000};

class BackgroundJobs : public QObject {
  Q_OBJECT
 public:
  explicit BackgroundJobs(QObject* parent = nullptr, std::chrono::milliseconds closeWait = kCloseWait);
  // Stop(), then waits for the jobs still running, at most the close wait.
  ~BackgroundJobs() override;

  // Work gets the stop request to poll. It must not touch anything that lives on the window's
  // thread (it gets copies of what it needs) and must not throw.
  using Work = std::function<void(const std::atomic<bool>& stop)>;

  // `work` on a worker thread, then `done` on this object's thread from its event queue (never
  // from inside the call). An empty `work` only queues `done`.
  void Run(Work work, std::function<void()> done = {});
  // The single-slot run's steps, through Run.
  StepRunner runner();

  // Asks every job to stop; the continuations of jobs still running are dropped.
  void Stop();
  // Waits until no job runs, at most `bound`; true when none does.
  bool WaitFor(std::chrono::milliseconds bound);
  // Jobs whose work has not ended.
  int running() const;

 private:
  struct Shared;  // what the workers share with this object: it outlives it
  std::shared_ptr<Shared> shared_;
  std::chrono::milliseconds closeWait_;
};

// Work that no window waits for (the end of a copy run cancelled by a closing window): it runs on
// a worker thread, and the program waits for it at its end, a bounded time.
void FinishInBackground(std::function<void()> work);

// Every worker of the program has ended, or `bound` has passed; true when all have ended. The
// program calls it once its event loop has ended.
bool WaitForBackgroundWork(std::chrono::milliseconds bound);

}  // namespace pellaro
