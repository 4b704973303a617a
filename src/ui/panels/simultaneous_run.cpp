// A copy run for a window: engine threads report to the window's thread through queued signals.
#include "ui/panels/simultaneous_run.h"

#include <mutex>

#include "engine/copy/failure_text.h"
#include "engine/drives/copy_run_flag.h"
#include "ui/common/background_work.h"

namespace pellaro {

struct SimultaneousRun::Core : RunObserver {
  explicit Core(RunOptions options, SimultaneousRun* owner) : owner(owner), run(std::move(options), this) {}

  // On the run's threads, one at a time. The owner is read under the lock: it may go while the
  // run ends off the window's thread.
  void BatchStarted(std::size_t sourceIndex, const std::vector<std::string>& roots) override {
    // Thousands of small rows must not flood the window with events that change nothing.
    if (roots == lastBatch) return;
    lastBatch = roots;
    QStringList list;
    for (const std::string& r : roots) list << QString::fromStdString(r);
    std::lock_guard<std::mutex> lock(mutex);
    if (owner) emit owner->batchStarted(static_cast<int>(sourceIndex), list);
  }
  void DriveFinished(const DriveResult& result) override {
    QStringList files;
    QStringList causes;
    if (result.Failed()) {
      for (const FailureDetail& d : FailureDetails(result)) {
        files << QString::fromStdString(d.file);
        causes << QString::fromStdString(d.cause);
      }
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (owner) {
      const QString root = QString::fromStdString(result.root);
      if (result.Failed()) emit owner->driveFailures(root, files, causes);
      emit owner->driveFinished(root, result.Failed(), result.stopped, result.verified);
    }
  }
  void RunFinished(const RunResult&) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (owner) emit owner->finished();
  }

  std::mutex mutex;
  SimultaneousRun* owner;             // under the mutex; null once the window's object has gone
  std::vector<std::string> lastBatch;  // on the run's threads, under its observer lock
  CopyRunScope writing;                // "Eject All" refuses while a run writes
  CopyRun run;                         // last: it goes first, while its observer still lives
};

SimultaneousRun::SimultaneousRun(RunOptions options, QObject* parent)
    : QObject(parent), core_(std::make_shared<Core>(std::move(options), this)) {}

SimultaneousRun::~SimultaneousRun() {
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->owner = nullptr;
  }
  if (core_->run.Finished()) return;
  // The files being written stop at once; a flush under way cannot be interrupted, so its end is
  // waited for away from the window.
  core_->run.Cancel();
  FinishInBackground([core = std::move(core_)]() mutable {
    core->run.Wait();
    core.reset();
  });
}

void SimultaneousRun::Start() { core_->run.Start(); }
void SimultaneousRun::RequestStop() { core_->run.RequestStop(); }
RunSnapshot SimultaneousRun::Snapshot() const { return core_->run.Snapshot(); }
const RunResult& SimultaneousRun::Result() const { return core_->run.Result(); }

QStringList FailureLines(const RunResult& result) {
  QStringList lines;
  for (const std::string& line : RunFailureLines(result, nullptr)) lines << QString::fromStdString(line);
  return lines;
}

}  // namespace pellaro
