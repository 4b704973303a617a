// An ext4 filesystem in an image file, mounted through a loop device for one test.
#include "support/loop_mount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

namespace pellaro::test {

// Each failure sets `why_` and returns with `mounted_` false, which `ok()` reports. When not root
// nothing is created and `folder_` stays empty, so the destructor removes nothing.
LoopMount::LoopMount(unsigned long long bytes) {
  if (::geteuid() != 0) {
    why_ = "mounting a loop device needs root";
    return;
  }
  std::random_device rd;
  // A random number keeps this folder apart from other runs' folders.
  folder_ = (fs::temp_directory_path() / ("pellaro-loop-" + std::to_string(rd()))).string();
  image_ = folder_ + "/image.ext4";
  mountPoint_ = folder_ + "/mnt";
  std::error_code ec;
  fs::create_directories(mountPoint_, ec);
  { std::ofstream(image_, std::ios::binary); }
  fs::resize_file(image_, bytes, ec);
  const std::string mkfs = "mkfs.ext4 -q -F '" + image_ + "' >/dev/null 2>&1";
  if (ec || std::system(mkfs.c_str()) != 0) {
    why_ = "mkfs.ext4 could not make a filesystem";
    return;
  }
  const std::string mount = "mount -o loop '" + image_ + "' '" + mountPoint_ + "' >/dev/null 2>&1";
  if (std::system(mount.c_str()) != 0) {
    why_ = "no loop device could be mounted here";
    return;
  }
  mounted_ = true;
}

LoopMount::~LoopMount() {
  if (mounted_) {
    // If a plain unmount fails (for example while the mount is still busy), a lazy unmount
    // detaches it anyway.
    const std::string umount = "umount '" + mountPoint_ + "' >/dev/null 2>&1 || umount -l '" + mountPoint_ + "' >/dev/null 2>&1";
    (void)std::system(umount.c_str());
  }
  std::error_code ec;
  if (!folder_.empty()) fs::remove_all(folder_, ec);
}

bool LoopMount::ReplaceInImage(const std::string& from, const std::string& to) {
  // Equal sizes keep every offset in the image unchanged, for example "abc" to "xyz"; an empty
  // `from` is refused.
  if (from.size() != to.size() || from.empty()) return false;
  std::string image;
  {
    std::ifstream in(image_, std::ios::binary);
    image.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto at = image.find(from);
  // A second match found after the first one makes the target ambiguous, so nothing is written.
  if (at == std::string::npos || image.find(from, at + 1) != std::string::npos) return false;
  const int fd = ::open(image_.c_str(), O_WRONLY);
  if (fd < 0) return false;
  const bool written = ::pwrite(fd, to.data(), to.size(), static_cast<off_t>(at)) == static_cast<ssize_t>(to.size());
  // The fsync puts the bytes into the image file before returning; both the write and the sync
  // must succeed.
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return written && synced;
}

}  // namespace pellaro::test
