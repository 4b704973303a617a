// Runs blocking work on worker threads and hands each result back to the window's thread.
#include "ui/common/worker_steps.h"

#include <QMetaObject>

namespace pellaro {

WorkerSteps::WorkerSteps(QObject* parent) : QObject(parent) {}

WorkerSteps::~WorkerSteps() {
  for (Worker& w : workers_) {
    if (w.thread.joinable()) w.thread.join();
  }
}

void WorkerSteps::Run(std::function<void()> work, std::function<void()> done) {
  JoinEnded();
  if (!work) {
    QMetaObject::invokeMethod(this, [done = std::move(done)] { done(); }, Qt::QueuedConnection);
    return;
  }
  Worker& w = workers_.emplace_back();
  w.thread = std::thread([this, work = std::move(work), done = std::move(done), ended = w.ended]() mutable {
    work();
    // Queued to this object: dropped if it is destroyed first (its destructor waits for us).
    QMetaObject::invokeMethod(this, [done = std::move(done)] { done(); }, Qt::QueuedConnection);
    ended->store(true);
  });
}

StepRunner WorkerSteps::runner() {
  return [this](std::function<void()> work, std::function<void()> done) { Run(std::move(work), std::move(done)); };
}

void WorkerSteps::JoinEnded() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->ended->load()) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace pellaro
