// The unmount-then-power-off sequence shared by the drive backends.
#include "platform/eject_steps.h"

#include <thread>

#include "platform/drives.h"

namespace pellaro {

int UnmountAndPowerOff(const std::vector<std::string>& mountPoints, const UnmountFn& unmount,
                       const PowerOffFn& powerOff, const EjectRetryPolicy& policy, const SleepFn& sleep) {
  // A given `sleep` replaces the real wait, so the retry loop can run without waiting.
  auto wait = [&] {
    if (sleep) {
      sleep(policy.wait);
    } else {
      std::this_thread::sleep_for(policy.wait);
    }
  };
  for (const std::string& mountPoint : mountPoints) {
    bool unmounted = false;
    // Each mount point gets its own count of attempts. With the defaults, a busy one is tried 10
    // times, and every Busy is followed by a wait, the last one included, before kEjectBusy.
    for (int attempt = 0; attempt < policy.attempts && !unmounted; ++attempt) {
      switch (unmount(mountPoint)) {
        case UnmountOutcome::Done:
        case UnmountOutcome::Gone:
          unmounted = true;
          break;
        case UnmountOutcome::Busy:
          wait();
          break;
        // NoRight and Failed end the whole eject at once, with no further attempts and no
        // power-off.
        case UnmountOutcome::NoRight:
          return kEjectOpenFailed;
        case UnmountOutcome::Failed:
          return kEjectBusy;
      }
    }
    if (!unmounted) return kEjectBusy;
  }
  // This is reached only when every mount point is unmounted; an empty list comes straight here.
  // The power-off's outcome is ignored.
  if (powerOff) powerOff();
  return kEjectOk;
}

}  // namespace pellaro
