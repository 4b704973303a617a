// A small tmpfs mounted for one test.
#include "support/scratch_mount.h"

#include <filesystem>
#include <random>

#ifndef _WIN32
#include <sys/mount.h>
#endif

namespace fs = std::filesystem;

namespace pellaro::test {

#ifdef _WIN32
// Windows has no tmpfs to mount: the tests that need one skip themselves.
ScratchMount::ScratchMount(unsigned long long /*bytes*/, const std::string& /*at*/) {}
ScratchMount::~ScratchMount() = default;
bool ScratchMount::MakeReadOnly() { return false; }
#else

ScratchMount::ScratchMount(unsigned long long bytes, const std::string& at) : ownFolder_(at.empty()) {
  if (at.empty()) {
    std::random_device rd;
    path_ = (fs::temp_directory_path() / ("pellaro-mount-" + std::to_string(rd()))).string();
  } else {
    path_ = at;
    while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
  }
  std::error_code ec;
  fs::create_directories(path_, ec);
  const std::string options = "size=" + std::to_string(bytes);
  mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

ScratchMount::~ScratchMount() {
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  std::error_code ec;
  if (ownFolder_) fs::remove(path_, ec);
}

bool ScratchMount::MakeReadOnly() {
  return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}
#endif

}  // namespace pellaro::test
