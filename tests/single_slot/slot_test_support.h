// Doubles for the single-slot run: a step runner the test drives by hand, and a disk that
// copies for real but can be told to fail or to do something in the middle of a copy.
#pragma once

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "single_slot/slot_session.h"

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
  size_t pending() const { return steps_.size(); }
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

// The real file system, with failures on request and a hook inside each file copy.
class TestDisk : public SlotDisk {
 public:
  bool IsFolderWritable(const std::string& root) override;
  bool CopyFile(const std::string& source, const std::string& dest, const SlotStop& stop) override;
  bool CopyFolder(const std::string& source, const std::string& dest, const SlotStop& stop) override;
  bool Flush(const std::string& root) override;

  std::set<std::string> unwritableRoots;  // the write test fails there
  std::set<std::string> failingSources;   // copies of these fail
  bool flushFails = false;
  // Runs inside every file copy, before the data is written (the copy is "in hand" then).
  std::function<void(const std::string& source)> duringCopy;

  std::vector<std::string> copied;   // sources of the successful file copies, in order
  std::vector<std::string> flushed;  // roots flushed, in order
};

}  // namespace pellaro::test
