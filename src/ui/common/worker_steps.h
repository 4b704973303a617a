// Runs blocking work on worker threads and hands each result back to the window's thread
// through its event queue.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>

#include "engine/single_slot/slot_task.h"

namespace pellaro {

class WorkerSteps : public QObject {
  Q_OBJECT
 public:
  explicit WorkerSteps(QObject* parent = nullptr);
  // Waits for the workers still running; their results are dropped.
  ~WorkerSteps() override;

  // `work` on a worker thread of its own, then `done` on this object's thread. An empty `work`
  // only queues `done`.
  void Run(std::function<void()> work, std::function<void()> done);
  StepRunner runner();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
  };
  void JoinEnded();

  std::list<Worker> workers_;
};

}  // namespace pellaro
