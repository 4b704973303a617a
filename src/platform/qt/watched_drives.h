// A backend whose changes are noticed by Qt objects (a descriptor notifier, a folder watcher,
// a timer) that ask it to look again; it passes its volume events on as its own.
#pragma once

#include <QObject>

#include <memory>
#include <utility>

#include "platform/drives.h"

namespace pellaro {

template <class Backend>
class WatchedDrives : public DriveProvider {
 public:
  explicit WatchedDrives(std::unique_ptr<Backend> backend)
      : backend_(std::move(backend)), watchers_(std::make_unique<QObject>()) {
    backend_->SetListener([this](VolumeEvent e, const std::string& root) { Notify(e, root); });
  }

  std::vector<DriveInfo> Drives() override { return backend_->Drives(); }
  std::vector<DriveInfo> DrivesIn(DriveScope scope) override { return backend_->DrivesIn(scope); }
  int Eject(const std::string& root) override { return backend_->Eject(root); }

  Backend& backend() { return *backend_; }
  // Parent of the notifiers and timers; they go before the backend they call.
  QObject* watchers() { return watchers_.get(); }
  // No more looking (and no more events); listing and ejection still work.
  void StopWatching() { watchers_.reset(); }

 private:
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<QObject> watchers_;
};

}  // namespace pellaro
