// The unmount-then-power-off sequence that every drive backend shares, with the retries for a
// drive that is still in use.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace pellaro {

// How one unmount attempt ended.
enum class UnmountOutcome {
  Done,     // unmounted (or it was no longer mounted)
  Busy,     // still in use: worth another attempt
  NoRight,  // the system refused: not allowed for this user
  Gone,     // the filesystem or its device went away meanwhile
  Failed,   // any other failure
};

struct EjectRetryPolicy {
  int attempts = 10;
  std::chrono::milliseconds wait{300};  // after every failed attempt: 10 x 300 ms = 3 s
};

using UnmountFn = std::function<UnmountOutcome(const std::string& mountPoint)>;
using PowerOffFn = std::function<void()>;
using SleepFn = std::function<void(std::chrono::milliseconds)>;

// Unmounts every mount point of one drive in order, retrying a busy one, then powers the drive
// off (whose outcome does not change the result). Returns an EjectResult code:
// kEjectOk, kEjectOpenFailed (no right), or kEjectBusy (busy after every attempt, or failed).
// Mount points already unmounted stay unmounted when a later one fails.
int UnmountAndPowerOff(const std::vector<std::string>& mountPoints, const UnmountFn& unmount,
                       const PowerOffFn& powerOff, const EjectRetryPolicy& policy = {},
                       const SleepFn& sleep = {});

}  // namespace pellaro
