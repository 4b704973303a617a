// Doubles for the single-slot run.
#include "slot_test_support.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace pellaro::test {

// Step takes the oldest item off the queue before running it. It calls work only if one is set and
// always calls done. An empty queue does nothing.
void ManualRunner::Step() {
  if (steps_.empty()) return;
  Item item = std::move(steps_.front());
  steps_.pop_front();
  if (item.work) item.work();
  item.done();
}

// The limit caps the steps: with five queued, RunAll(3) runs three. A limit of zero or less runs
// none.
void ManualRunner::RunAll(int limit) {
  while (!steps_.empty() && limit-- > 0) Step();
}

// A listed root is refused at once. Any other root counts as writable only if a probe folder can
// be created in it; the probe is then removed.
bool TestDisk::IsFolderWritable(const std::string& root) {
  if (unwritableRoots.count(root)) return false;
  std::error_code ec;
  const fs::path probe = fs::path(root) / "temp0000";
  if (!fs::create_directory(probe, ec)) return false;
  fs::remove(probe, ec);
  return true;
}

// The hook runs before the stop and failure checks, so it sees every attempt. Only a copy that
// succeeds is recorded.
bool TestDisk::CopyFile(const std::string& source, const std::string& dest, const SlotStop& stop) {
  if (duringCopy) duringCopy(source);
  if (stop.now || failingSources.count(source)) return false;
  std::error_code ec;
  if (!fs::copy_file(source, dest, fs::copy_options::overwrite_existing, ec)) return false;
  copied.push_back(source);
  return true;
}

// Stop is checked before each file but not before folders. A failed file does not end the walk; it
// only makes the result false.
bool TestDisk::CopyFolder(const std::string& source, const std::string& dest, const SlotStop& stop) {
  if (failingSources.count(source)) return false;
  std::error_code ec;
  if (!fs::is_directory(source, ec)) return false;
  bool complete = true;
  for (auto it = fs::recursive_directory_iterator(source, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path target = fs::path(dest) / fs::relative(it->path(), source);
    if (it->is_directory()) {
      fs::create_directories(target, ec);
      continue;
    }
    if (stop.Any()) return false;
    complete = CopyFile(it->path().string(), target.string(), stop) && complete;
  }
  return complete;
}

bool TestDisk::Flush(const std::string& root) {
  // Every flush is recorded, including one that fails.
  flushed.push_back(root);
  return !flushFails;
}

}  // namespace pellaro::test
