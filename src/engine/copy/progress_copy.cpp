// One file copied on a worker thread of its own, watched (and stopped) from the caller's thread.
#include "engine/copy/progress_copy.h"

#include <exception>
#include <system_error>

#include "platform/thread_priority.h"

namespace pellaro {

// Wraps PlatformCopyFile in a lambda so it matches the CopyRoutine signature.
CopyRoutine PlatformCopyRoutine() {
  return [](const std::string& source, const std::string& destination, const CopyProgressFn& progress) {
    return PlatformCopyFile(source, destination, progress);
  };
}

// An empty routine is replaced, so Work never calls an empty std::function.
clsProgressCopy::clsProgressCopy(CopyRoutine routine) : routine_(std::move(routine)) {
  if (!routine_) routine_ = PlatformCopyRoutine();
}

// A joinable std::thread that is destroyed calls std::terminate, so a worker that has already
// finished is joined as well. Only a running one is asked to cancel.
clsProgressCopy::~clsProgressCopy() {
  if (worker_.joinable()) {
    if (running_.load(std::memory_order_acquire)) cancel_.store(1);
    worker_.join();
  }
}

int clsProgressCopy::State() const {
  if (running_.load(std::memory_order_acquire)) return kCopying;
  // result_ is −1 before any copy, which is nonzero and so reads as kIdleOrDone.
  return result_.load() != 0 ? kIdleOrDone : kFailed;
}

void clsProgressCopy::Copy() {
  if (running_.load(std::memory_order_acquire)) return;
  // The names are copied for the worker, so later setter calls on the caller's thread do not race
  // with it. result_ is reset before running_ is set.
  if (worker_.joinable()) worker_.join();  // the last worker has ended; release it
  cancel_.store(0);
  workerSource_ = sourceFileName_;
  workerDestination_ = destinationFileName_;
  outcome_ = CopyOutcome{};
  result_.store(-1);
  running_.store(true, std::memory_order_release);
  try {
    worker_ = std::thread([this] { Work(); });
  } catch (const std::system_error& e) {
    outcome_.error = std::string("The copy could not be started: ") + e.what();
    result_.store(0);
    running_.store(false, std::memory_order_release);
  }
}

void clsProgressCopy::Work() {
  LowerCurrentThreadPriority();
  CopyOutcome outcome;
  try {
    // The progress callback returns false once cancel_ is set, which asks the routine to stop. A
    // total of 0 reports 1.0.
    outcome = routine_(workerSource_, workerDestination_, [this](std::uint64_t done, std::uint64_t total) {
      const float fraction = total == 0 ? 1.0F : static_cast<float>(static_cast<double>(done) / static_cast<double>(total));
      progress_.store(fraction, std::memory_order_relaxed);
      return cancel_.load() == 0;
    });
  } catch (const std::exception& e) {
    outcome = CopyOutcome{false, false, e.what()};
  } catch (...) {
    outcome = CopyOutcome{false, false, "Unknown error"};
  }
  // outcome_ is written before the release store of running_. LastOutcome's acquire load then sees
  // it complete.
  outcome_ = outcome;
  result_.store(outcome.ok ? 1 : 0);
  running_.store(false, std::memory_order_release);  // last: State() now tells the end
}

bool clsProgressCopy::Cancel(bool Wait) {
  if (!running_.load(std::memory_order_acquire)) return false;
  cancel_.store(1);
  if (Wait && worker_.joinable()) worker_.join();
  return true;
}

CopyOutcome clsProgressCopy::LastOutcome() const {
  // While a copy runs, outcome_ is the worker's, so an empty outcome is returned instead.
  if (running_.load(std::memory_order_acquire)) return {};
  return outcome_;
}

}  // namespace pellaro
