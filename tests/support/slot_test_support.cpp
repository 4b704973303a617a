// Doubles for the single-slot run.
#include "support/slot_test_support.h"

#include "engine/copy/copy_plan.h"
#include "platform/file_copy.h"

namespace pellaro::test {

// The item is moved out and popped before it runs, so its work or continuation can queue new steps
// without touching the item being run. An empty work is skipped; the continuation is always
// called.
void ManualRunner::Step() {
  if (steps_.empty()) return;
  Item item = std::move(steps_.front());
  steps_.pop_front();
  if (item.work) item.work();
  item.done();
}

// Each step costs one from `limit`, so a run that keeps queueing steps stops after `limit` steps.
void ManualRunner::RunAll(int limit) {
  while (!steps_.empty() && limit-- > 0) Step();
}

SlotCopyTools ProbedTools(const std::shared_ptr<ToolsProbe>& probe) {
  SlotCopyTools tools;
  // The hook and failure settings are copied under the lock, then the hook and the copy run
  // without it, so a hook may itself lock the probe to change settings. A failing source returns
  // before the destination is touched; only successful copies are recorded.
  tools.copy = [probe](const std::string& source, const std::string& dest, const CopyProgressFn& progress) {
    std::function<void(const std::string&)> during;
    bool fail = false;
    std::string failureText;
    {
      std::lock_guard lock(probe->mutex);
      during = probe->duringCopy;
      fail = probe->failingSources.count(source) > 0;
      failureText = probe->failureText;
    }
    if (during) during(source);
    if (fail) return CopyOutcome{false, false, failureText};
    const CopyOutcome outcome = PlatformCopyFile(source, dest, progress);
    if (outcome.ok) {
      std::lock_guard lock(probe->mutex);
      probe->copied.push_back(source);
    }
    return outcome;
  };
  // Roots marked unwritable fail before the platform's write test is tried.
  tools.writeTest = [probe](const std::string& root) {
    {
      std::lock_guard lock(probe->mutex);
      if (probe->unwritableRoots.count(root)) return false;
    }
    return IsFolderWritable(root);
  };
  // Every flush is recorded, also when syncFails makes it report failure.
  tools.syncDrive = [probe](const std::string& root) {
    std::lock_guard lock(probe->mutex);
    probe->synced.push_back(root);
    return !probe->syncFails;
  };
  return tools;
}

}  // namespace pellaro::test
