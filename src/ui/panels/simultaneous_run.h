// A copy run for a window: the engine runs on its own threads and its reports reach the window's
// thread through queued signals, so the window never waits for a copy, nor for a flush.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "engine/copy/copy_run.h"

namespace pellaro {

class SimultaneousRun : public QObject {
  Q_OBJECT
 public:
  SimultaneousRun(RunOptions options, QObject* parent = nullptr);
  // Stops the files being written at once. A run still going (a flush cannot be cut short) ends
  // off the window's thread, and its reports go nowhere.
  ~SimultaneousRun() override;

  // Throws std::invalid_argument with the refusal's text.
  void Start();
  void RequestStop();
  RunSnapshot Snapshot() const;
  // Complete once finished() has been received.
  const RunResult& Result() const;

 signals:
  // All delivered on the thread of the receiving window. batchStarted comes when the drives
  // being written change (not for every row: a lone batch announces itself once).
  void batchStarted(int sourceIndex, const QStringList& roots);
  // verified: every file was read back from the drive and matched.
  void driveFinished(const QString& root, bool failed, bool stopped, bool verified);
  // Comes just before driveFinished for a drive that failed: its failed files (empty for the
  // drive as a whole) and their causes, in the same order.
  void driveFailures(const QString& root, const QStringList& files, const QStringList& causes);
  void finished();

 private:
  struct Core;  // the engine run and its observer, shared with the wait for a cancelled run
  std::shared_ptr<Core> core_;
};

// The lines under "Done." that name each unreadable source and each failed drive (by its root).
QStringList FailureLines(const RunResult& result);

}  // namespace pellaro
