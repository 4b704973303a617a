// Doubles for the single-slot run: a step runner the test drives by hand, and copy tools that
// copy for real but can be told to fail, to refuse a drive, or to act in the middle of a copy.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/single_slot/slot_session.h"

namespace pellaro::test {

// Keeps the steps in a queue: nothing happens until the test runs them, so a test can put an
// arrival, a removal or a close between any two steps of a run.
class ManualRunner {
 public:
  StepRunner runner() {
    return [this](std::function<void()> work, std::function<void()> done) {
      steps_.push_back({std::move(work), std::move(done)});
    };
  }
  bool idle() const { return steps_.empty(); }
  // Runs the oldest step: its work, then its continuation.
  void Step();
  // Runs steps until none is left (or the limit, against a run that never ends).
  void RunAll(int limit = 100000);

 private:
  struct Item {
    std::function<void()> work;
    std::function<void()> done;
  };
  std::deque<Item> steps_;
};

// The platform's copy routine and write test, with failures on request and a hook inside each
// file copy. Shared by the tools handed to a session (they may run on workers).
struct ToolsProbe {
  std::mutex mutex;
  std::set<std::string> unwritableRoots;  // the write test fails there
  std::set<std::string> failingSources;   // copies of these files fail
  std::string failureText = "The test made this copy fail.";  // with these words
  bool syncFails = false;
  // Runs inside every file copy before its data is written: the copy is "in hand" then.
  std::function<void(const std::string& source)> duringCopy;

  std::vector<std::string> copied;  // sources of the completed file copies, in order
  std::vector<std::string> synced;  // roots flushed, in order

  std::vector<std::string> Copied() {
    std::lock_guard lock(mutex);
    return copied;
  }
  std::vector<std::string> Synced() {
    std::lock_guard lock(mutex);
    return synced;
  }
  // The drives flushed, in order, a drive's flushes in a row counted once: the engine flushes a
  // drive as it goes, the run once more before it calls the drive finished.
  std::vector<std::string> SyncedDrives() {
    std::lock_guard lock(mutex);
    std::vector<std::string> drives;
    for (const std::string& root : synced) {
      if (drives.empty() || drives.back() != root) drives.push_back(root);
    }
    return drives;
  }
};

SlotCopyTools ProbedTools(const std::shared_ptr<ToolsProbe>& probe);

}  // namespace pellaro::test
