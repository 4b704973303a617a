// A small tmpfs mounted for one test: a full drive, or one turned read-only. Needs the right to
// mount; tests skip themselves when it is missing.
#pragma once

#include <string>

namespace pellaro::test {

class ScratchMount {
 public:
  // Mounts a tmpfs of `bytes` at a fresh folder, or at the folder `at` (made when missing, left
  // in place afterwards); ok() tells whether that worked.
  explicit ScratchMount(unsigned long long bytes, const std::string& at = {});
  ~ScratchMount();
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  bool ok() const { return mounted_; }
  // The mount point with its trailing separator, as a drive root.
  std::string root() const { return path_ + "/"; }
  bool MakeReadOnly();

 private:
  std::string path_;
  bool ownFolder_ = true;
  bool mounted_ = false;
};

}  // namespace pellaro::test
