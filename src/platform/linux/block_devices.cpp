// What sysfs tells about the block device under a mount.
#include "platform/linux/block_devices.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include <sys/statvfs.h>

namespace pellaro {

namespace fs = std::filesystem;

namespace {

// Missing, unreadable or empty files give an empty string, which callers treat as no value.
// Trailing CR, space and newline characters are stripped.
std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\n')) line.pop_back();
  return line;
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// An empty path stands for failure, and callers test it as not found.
fs::path Canonical(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  return ec ? fs::path() : c;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The character after the prefix must be '/', so "/sys/devices2" is not under "/sys/devices". The
// top itself is not under itself, which ends the upward walks there.
bool IsUnder(const fs::path& p, const fs::path& top) {
  const std::string a = p.string();
  const std::string b = top.string();
  return a.size() > b.size() && StartsWith(a, b) && a[b.size()] == '/';
}

// The bus of a device folder: the name its `subsystem` link points to.
std::string Subsystem(const fs::path& device) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(device / "subsystem", ec);
  return ec ? std::string() : target.filename().string();
}

// Climbs from the disk through its parents while they lie under the resolved devices folder. Any
// level marked removable, or on a usb, mmc or memstick bus, makes the whole drive removable. When
// devices cannot be resolved, `top` is empty and the answer is false.
bool IsRemovableChain(const fs::path& disk, const fs::path& sysfs) {
  const fs::path top = Canonical(sysfs / "devices");
  for (fs::path cur = disk; !top.empty() && IsUnder(cur, top); cur = cur.parent_path()) {
    const std::string removable = FirstLine(cur / "removable");
    if (removable == "1" || removable == "removable") return true;
    const std::string bus = Subsystem(cur);
    if (bus == "usb" || bus == "mmc" || bus == "memstick") return true;
  }
  return false;
}

// "2-1.4.3": a USB device (a bus number, a dash, port numbers joined by dots); root hubs
// ("usb2") and interfaces ("2-1:1.0") are not.
bool IsUsbDeviceName(const std::string& name) {
  // Trace: "2-1.4.3" has a digit before the dash, a digit before each dot after it, and ends in a
  // digit, so it is true. "usb2" fails on 'u', "2-1:1.0" fails on ':', and a dot before the dash
  // fails too.
  const auto dash = name.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == name.size()) return false;
  bool digitBefore = false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c >= '0' && c <= '9') {
      digitBefore = true;
    } else if ((c == '.' && i > dash) || i == dash) {
      if (!digitBefore) return false;
      digitBefore = false;
    } else {
      return false;
    }
  }
  return digitBefore;
}

std::optional<std::uint64_t> Number(const std::string& text) {
  // Nineteen digits at most cannot overflow 64 bits, since 19 nines are below 2^64.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

void Identify(const fs::path& disk, const fs::path& sysfs, BlockDevice& out) {
  // sysfs counts size in 512-byte units, so 1000 gives 512000 bytes. A zero or unreadable size
  // leaves capacity as it was.
  if (const auto sectors = Number(FirstLine(disk / "size")); sectors && *sectors > 0) out.capacity = *sectors * 512;
  const fs::path top = Canonical(sysfs / "devices");
  // The nearest USB device or MMC level above the disk supplies the serial, and a USB level also
  // supplies the port path. The search stops at the first one found.
  for (fs::path cur = disk; !top.empty() && IsUnder(cur, top); cur = cur.parent_path()) {
    const std::string bus = Subsystem(cur);
    if (bus == "usb" && IsUsbDeviceName(cur.filename().string())) {
      out.portPath = cur.filename().string();
      out.serial = FirstLine(cur / "serial");
      return;
    }
    if (bus == "mmc") {
      out.serial = FirstLine(cur / "serial");
      return;
    }
  }
}

void Describe(const fs::path& sysfs, const fs::path& device, BlockDevice& out, int depth) {
  // A partition's folder has a `partition` file and sits inside its disk's folder, so .../sda/sda1
  // is described as sda.
  const fs::path disk = Exists(device / "partition") ? device.parent_path() : device;
  out.diskName = disk.filename().string();
  out.diskPath = disk.string();
  for (const char* prefix : {"loop", "ram", "zram"}) {
    if (StartsWith(out.diskName, prefix)) out.virtualOnly = true;
  }
  // A mapped device (encryption, RAID) is the drive beneath it.
  if (depth < 4) {
    std::error_code ec;
    for (fs::directory_iterator it(disk / "slaves", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const fs::path below = Canonical(sysfs / "class" / "block" / it->path().filename());
      if (below.empty()) continue;
      Describe(sysfs, below, out, depth + 1);
      return;
    }
  }
  // An sr name, or a device type of 5, makes the drive optical.
  if (StartsWith(out.diskName, "sr") || FirstLine(disk / "device" / "type") == "5") {
    out.kind = DriveKind::Optical;
  } else if (IsRemovableChain(disk, sysfs)) {
    out.kind = DriveKind::Removable;
  } else {
    out.kind = DriveKind::Fixed;
  }
  Identify(disk, sysfs, out);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

BlockDevice DescribeBlockDevice(const std::string& sysfsRoot, unsigned major, unsigned minor,
                                const std::string& source) {
  BlockDevice out;
  const fs::path sysfs(sysfsRoot);
  fs::path device;
  // Major 0 is taken as no device number, so the lookup goes by the source's name.
  if (major != 0) device = Canonical(sysfs / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor)));
  if (device.empty() && StartsWith(source, "/dev/")) {
    fs::path node = Canonical(source);  // /dev/mapper/x -> /dev/dm-0
    // A node that does not resolve is used as given; only its last component is looked up in
    // class/block.
    if (node.empty()) node = source;
    device = Canonical(sysfs / "class" / "block" / node.filename());
  }
  // Nothing found: `found` stays false and every field keeps its default.
  if (device.empty()) return out;
  out.found = true;
  out.name = device.filename().string();
  Describe(sysfs, device, out, 0);
  return out;
}

std::string DecodeUdevName(const std::string& encoded) {
  std::string out;
  for (size_t i = 0; i < encoded.size(); ++i) {
    // udev writes some bytes as \xHH. Both hex digits must be present and valid, so "My\x20Disk"
    // becomes "My Disk", while a bad escape is copied literally.
    if (encoded[i] == '\\' && i + 3 < encoded.size() && encoded[i + 1] == 'x') {
      const int hi = HexValue(encoded[i + 2]);
      const int lo = HexValue(encoded[i + 3]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 3;
        continue;
      }
    }
    out += encoded[i];
  }
  return out;
}

std::optional<std::uint64_t> FreeBytesAt(const std::string& mountPoint) {
  struct statvfs st {};
  if (statvfs(mountPoint.c_str(), &st) != 0) return std::nullopt;
  // The blocks this user may still use, times the fragment size: 1000 blocks of 4096 bytes give
  // 4096000 bytes.
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

// Each link in the folder is named by an encoded label and points to a device node. It is kept as
// a pair of the node's name and the decoded label. An unreadable folder gives an empty index, and
// an error part-way ends the listing.
LabelIndex::LabelIndex(const std::string& byLabelFolder) {
  std::error_code ec;
  for (fs::directory_iterator it(byLabelFolder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code linkEc;
    const fs::path target = fs::read_symlink(it->path(), linkEc);
    if (linkEc) continue;  // removed meanwhile, or not a link
    labels_.emplace_back(target.filename().string(), DecodeUdevName(it->path().filename().string()));
  }
}

// A linear scan in which the first match wins. An empty result means no label is known for the
// device.
std::string LabelIndex::LabelOf(const std::string& deviceName) const {
  for (const auto& [device, label] : labels_) {
    if (device == deviceName) return label;
  }
  return {};
}

}  // namespace pellaro
