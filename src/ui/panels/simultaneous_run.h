// A copy run for a window: the engine runs on its own threads and its reports reach the window's
// thread through queued signals, so the window never waits for a copy.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "engine/copy/copy_run.h"
#include "engine/drives/copy_run_flag.h"

namespace pellaro {

class SimultaneousRun : public QObject, private RunObserver {
  Q_OBJECT
 public:
  SimultaneousRun(RunOptions options, QObject* parent = nullptr);
  // Stops the files being written and waits for the run's threads.
  ~SimultaneousRun() override;

  // Throws std::invalid_argument with the refusal's text.
  void Start() { run_.Start(); }
  void RequestStop() { run_.RequestStop(); }
  RunSnapshot Snapshot() const { return run_.Snapshot(); }
  // Complete once finished() has been received.
  const RunResult& Result() const { return run_.Result(); }

 signals:
  // All delivered on the thread of the receiving window. batchStarted comes when the drives
  // being written change (not for every row: a lone batch announces itself once).
  void batchStarted(int sourceIndex, const QStringList& roots);
  // verified: every file was read back from the drive and matched.
  void driveFinished(const QString& root, bool failed, bool stopped, bool verified);
  void finished();

 private:
  void BatchStarted(std::size_t sourceIndex, const std::vector<std::string>& roots) override;
  void DriveFinished(const DriveResult& result) override;
  void RunFinished(const RunResult& result) override;

  std::vector<std::string> lastBatch_;  // on the run's threads, under its observer lock
  CopyRunScope writing_;  // "Eject All" refuses while a run writes
  CopyRun run_;
};

// The lines under "Done." that name each failed drive.
QStringList FailureLines(const RunResult& result);

}  // namespace pellaro
