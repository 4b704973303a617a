// A drive backend whose drives, ejection results and volume events the test sets.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/drives.h"

namespace pellaro::test {

class FakeDrives : public DriveProvider {
 public:
  std::vector<DriveInfo> drives;
  std::map<std::string, int> codes;  // by root; kEjectOk when not named

  std::vector<DriveInfo> Drives() override { return drives; }

  int Eject(const std::string& root) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ejected_.push_back(root);
    const auto it = codes.find(root);
    return it == codes.end() ? kEjectOk : it->second;
  }

  std::vector<std::string> ejected() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ejected_;
  }

  // The listeners hear it; then `afterEmit` (a GUI test waits there for the lists to be re-listed,
  // so that the drives are not changed under a listing on its way).
  void Emit(VolumeEvent event, const std::string& root) {
    Notify(event, root);
    if (afterEmit) afterEmit();
  }
  std::function<void()> afterEmit;

 private:
  std::mutex mutex_;
  std::vector<std::string> ejected_;
};

inline DriveInfo Drive(std::string root, std::string label, DriveKind kind = DriveKind::Removable, bool ready = true) {
  return DriveInfo{std::move(root), std::move(label), kind, ready};
}

}  // namespace pellaro::test
