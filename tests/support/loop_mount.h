// An ext4 filesystem in an image file, mounted through a loop device for one test: a device
// whose bytes the test can change under the system's cache. Needs root and mkfs.ext4; tests
// skip themselves (with why()) when it cannot be set up.
#pragma once

#include <string>

namespace pellaro::test {

class LoopMount {
 public:
  explicit LoopMount(unsigned long long bytes);
  ~LoopMount();
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;

  bool ok() const { return mounted_; }
  const std::string& why() const { return why_; }
  // The mount point with its trailing separator, as a drive root.
  std::string root() const { return mountPoint_ + "/"; }
  // A path outside the mounted filesystem, for the test's own files.
  std::string Scratch(const std::string& name) const { return folder_ + "/" + name; }
  // Rewrites the one place in the image that holds `from` (same size) with `to`, straight into
  // the image file, as a faulty device would; false when `from` is not found exactly once.
  bool ReplaceInImage(const std::string& from, const std::string& to);

 private:
  std::string folder_;
  std::string image_;
  std::string mountPoint_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace pellaro::test
