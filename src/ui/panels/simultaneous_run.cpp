// A copy run for a window: engine threads report to the window's thread through queued signals.
#include "ui/panels/simultaneous_run.h"

namespace pellaro {

SimultaneousRun::SimultaneousRun(RunOptions options, QObject* parent)
    : QObject(parent), run_(std::move(options), this) {}

SimultaneousRun::~SimultaneousRun() {
  // Cancel first so the run's last reports are not sent from a half-destroyed object.
  run_.Cancel();
  run_.Wait();
}

void SimultaneousRun::BatchStarted(std::size_t sourceIndex, const std::vector<std::string>& roots) {
  // Thousands of small rows must not flood the window with events that change nothing.
  if (roots == lastBatch_) return;
  lastBatch_ = roots;
  QStringList list;
  for (const std::string& r : roots) list << QString::fromStdString(r);
  emit batchStarted(static_cast<int>(sourceIndex), list);
}

void SimultaneousRun::DriveFinished(const DriveResult& result) {
  emit driveFinished(QString::fromStdString(result.root), result.Failed(), result.stopped, result.verified);
}

void SimultaneousRun::RunFinished(const RunResult&) { emit finished(); }

QStringList FailureLines(const RunResult& result) {
  QStringList lines;
  for (const DriveResult& d : result.drives) {
    if (d.Failed()) lines << QString::fromStdString(FailureSummary(d));
  }
  return lines;
}

}  // namespace pellaro
