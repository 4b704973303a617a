// What tells one drive from another on Windows.
#include "platform/windows/device_facts.h"

#include <windows.h>
#include <cfgmgr32.h>
#include <setupapi.h>
#include <winioctl.h>

#include <optional>
#include <vector>

#include "platform/windows/usb_location.h"
#include "platform/windows/wide_text.h"

namespace pellaro::win {

namespace {

// The disk device interface class (GUID_DEVINTERFACE_DISK), spelled out: the header's own
// definition needs initguid.h in exactly one place of the program.
constexpr GUID kDiskInterface = {0x53f56307L, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};

// A handle for questions only: no read or write right, so that it opens whatever else has the
// device open.
class QueryHandle {
 public:
  // Opens with access 0 and shared read and write, and OPEN_EXISTING, so it never creates a
  // device; on failure the handle stays INVALID_HANDLE_VALUE, which ok() reports and the
  // destructor skips.
  explicit QueryHandle(const std::wstring& device)
      : handle_(CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr)) {}
  ~QueryHandle() {
    if (ok()) CloseHandle(handle_);
  }
  // Copies are forbidden so that each opened handle is closed exactly once.
  QueryHandle(const QueryHandle&) = delete;
  QueryHandle& operator=(const QueryHandle&) = delete;
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Type and number of the disk behind a volume or disk handle; UsbLocationOfDisk matches a disk
// only when both agree.
std::optional<STORAGE_DEVICE_NUMBER> DeviceNumber(HANDLE device) {
  STORAGE_DEVICE_NUMBER number{};
  DWORD returned = 0;
  if (!DeviceIoControl(device, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &returned,
                       nullptr)) {
    return std::nullopt;
  }
  return number;
}

std::string Trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The descriptor arrives in a 1024-byte buffer; SerialNumberOffset points at NUL-ended text inside
// the returned bytes, and an offset of 0 or one at or past the returned count means no serial.
std::string SerialOf(HANDLE device) {
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  std::vector<char> buffer(1024);
  DWORD returned = 0;
  if (!DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &returned, nullptr) ||
      returned < sizeof(STORAGE_DEVICE_DESCRIPTOR)) {
    return {};
  }
  const auto* descriptor = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(buffer.data());
  const DWORD offset = descriptor->SerialNumberOffset;
  if (offset == 0 || offset >= returned) return {};
  std::string serial;
  // Copying stops at the NUL or at the last returned byte, whichever comes first, so unterminated
  // text is cut at the answer's end.
  for (DWORD i = offset; i < returned && buffer[i] != '\0'; ++i) serial += buffer[i];
  // Blank padding is dropped: " AB12 " gives "AB12", and an all-blank serial gives the empty text.
  return Trimmed(serial);
}

// Disk number 1 opens \\.\PhysicalDrive1; a reported size of zero or less counts as unknown.
std::optional<std::uint64_t> DiskSize(DWORD diskNumber) {
  QueryHandle disk(L"\\\\.\\PhysicalDrive" + std::to_wstring(diskNumber));
  if (!disk.ok()) return std::nullopt;
  DISK_GEOMETRY_EX geometry{};
  DWORD returned = 0;
  if (!DeviceIoControl(disk.get(), IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof geometry,
                       &returned, nullptr) ||
      geometry.DiskSize.QuadPart <= 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(geometry.DiskSize.QuadPart);
}

std::string LocationOf(DEVINST node) {
  wchar_t text[256] = {};
  // The size is given in bytes, not characters, as the configuration manager expects.
  ULONG size = sizeof text;
  if (CM_Get_DevNode_Registry_PropertyW(node, CM_DRP_LOCATION_INFORMATION, nullptr, text, &size, 0) != CR_SUCCESS) {
    return {};
  }
  // The last character is forced to NUL in case the property filled the whole buffer.
  text[255] = L'\0';
  return Narrow(text);
}

// The disk device whose number is `wanted`, then up its parents (the USB storage function, the
// USB device) to the first one that names a hub port.
std::string UsbLocationOfDisk(const STORAGE_DEVICE_NUMBER& wanted) {
  HDEVINFO set = SetupDiGetClassDevsW(&kDiskInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return {};
  std::string found;
  SP_DEVICE_INTERFACE_DATA item{};
  item.cbSize = sizeof item;
  for (DWORD index = 0; found.empty() && SetupDiEnumDeviceInterfaces(set, nullptr, &kDiskInterface, index, &item);
       ++index) {
    DWORD needed = 0;
    // This first call only learns the needed size and fails on purpose, so its result is not
    // checked.
    SetupDiGetDeviceInterfaceDetailW(set, &item, nullptr, 0, &needed, nullptr);
    if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
    std::vector<char> buffer(needed);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    // cbSize must be the fixed structure's size, not the buffer's length.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!SetupDiGetDeviceInterfaceDetailW(set, &item, detail, needed, nullptr, &device)) continue;
    QueryHandle disk(detail->DevicePath);
    if (!disk.ok()) continue;
    const auto number = DeviceNumber(disk.get());
    // A disk whose number cannot be read, or whose number or type differs, is not the wanted one.
    if (!number || number->DeviceNumber != wanted.DeviceNumber || number->DeviceType != wanted.DeviceType) continue;
    DEVINST node = device.DevInst;
    // Climbs at most four parents and stops at the first location ParseUsbLocation accepts, or
    // when a node has no parent.
    for (int depth = 0; depth < 4 && found.empty(); ++depth) {
      DEVINST parent = 0;
      if (CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) break;
      node = parent;
      const std::string location = LocationOf(node);
      if (ParseUsbLocation(location)) found = location;
    }
    break;  // the disk was found: its chain names a port or nothing does
  }
  // The list is freed on every path once it was created, found or not.
  SetupDiDestroyDeviceInfoList(set);
  return found;
}

}  // namespace

void AddDeviceFacts(DriveInfo& drive) {
  const std::wstring root = Widen(drive.root);
  wchar_t fileSystem[MAX_PATH + 1] = {};
  if (GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fileSystem, MAX_PATH + 1)) {
    drive.fileSystem = Narrow(fileSystem);
  }
  ULARGE_INTEGER freeToUser{}, total{};
  // Records the free space this user may fill, which quotas can make smaller than the volume's
  // whole free space.
  if (GetDiskFreeSpaceExW(root.c_str(), &freeToUser, &total, nullptr)) drive.freeBytes = freeToUser.QuadPart;

  // Only a local disk has a device to ask; a share or a disc would only cost time.
  if (drive.kind != DriveKind::Removable && drive.kind != DriveKind::Fixed) return;
  // Only a lettered root reaches the device: "E:\\" becomes \\.\E:.
  if (drive.root.size() < 2 || drive.root[1] != ':') return;
  QueryHandle volume(L"\\\\.\\" + root.substr(0, 2));
  if (!volume.ok()) return;
  drive.serial = SerialOf(volume.get());
  const auto number = DeviceNumber(volume.get());
  // A volume not on a disk keeps only its file system, free space and serial.
  if (!number || number->DeviceType != FILE_DEVICE_DISK) return;
  drive.capacity = DiskSize(number->DeviceNumber);
  // Passes the volume's device number, which is the disk's, to find the disk's USB port.
  drive.portPath = UsbLocationOfDisk(*number);
}

}  // namespace pellaro::win
