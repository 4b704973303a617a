// The system's drives on Windows.
#include "platform/windows/drive_provider.h"

#include <windows.h>
#include <dbt.h>

#include "platform/unit_mask.h"
#include "platform/windows/device_facts.h"
#include "platform/windows/volume_eject.h"
#include "platform/windows/wide_text.h"

namespace pellaro::win {

namespace {

// While alive, the system does not put up its own "There is no disk in the drive" box for an
// empty card reader or optical drive: the call just fails.
class NoCriticalErrorBoxes {
 public:
  NoCriticalErrorBoxes() { SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_); }
  ~NoCriticalErrorBoxes() { SetThreadErrorMode(previous_, nullptr); }
  NoCriticalErrorBoxes(const NoCriticalErrorBoxes&) = delete;
  NoCriticalErrorBoxes& operator=(const NoCriticalErrorBoxes&) = delete;

 private:
  DWORD previous_ = 0;
};

std::wstring LogicalDriveStrings() {
  // A drive can arrive between asking for the size and asking for the text: ask again then.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD needed = GetLogicalDriveStringsW(0, nullptr);
    if (needed == 0) return {};
    std::wstring buffer(needed + 1, L'\0');
    const DWORD got = GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (got == 0) return {};
    if (got < buffer.size()) {
      buffer.resize(got);
      return buffer;
    }
  }
  return {};
}

}  // namespace

DriveKind DriveKindFromType(unsigned driveType) {
  switch (driveType) {
    case DRIVE_REMOVABLE: return DriveKind::Removable;
    case DRIVE_FIXED: return DriveKind::Fixed;
    case DRIVE_REMOTE: return DriveKind::Network;
    case DRIVE_CDROM: return DriveKind::Optical;
    default: return DriveKind::Other;  // unknown, no root folder, RAM disk
  }
}

std::vector<std::string> SplitDriveStrings(std::wstring_view buffer) {
  std::vector<std::string> roots;
  std::size_t start = 0;
  while (start < buffer.size()) {
    std::size_t end = buffer.find(L'\0', start);
    if (end == std::wstring_view::npos) end = buffer.size();
    if (end == start) break;  // the empty string that ends the list
    roots.push_back(Narrow(buffer.substr(start, end - start)));
    start = end + 1;
  }
  return roots;
}

std::vector<VolumeChange> VolumeChangesFromDeviceMessage(std::uintptr_t wParam, std::intptr_t lParam) {
  if (wParam != DBT_DEVICEARRIVAL && wParam != DBT_DEVICEREMOVECOMPLETE) return {};
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
  if (!header || header->dbch_devicetype != DBT_DEVTYP_VOLUME ||
      header->dbch_size < sizeof(DEV_BROADCAST_VOLUME)) {
    return {};
  }
  const auto* volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(lParam);
  const VolumeEvent event = wParam == DBT_DEVICEARRIVAL ? VolumeEvent::Arrived : VolumeEvent::Removed;
  std::vector<VolumeChange> changes;
  for (char letter : DriveLettersFromUnitMask(volume->dbcv_unitmask)) {
    changes.push_back({event, std::string{letter, ':', '\\'}});
  }
  return changes;
}

bool ProbeVolume(const std::string& root, std::string& label) {
  NoCriticalErrorBoxes quiet;
  const std::wstring wideRoot = Widen(root);
  wchar_t name[MAX_PATH + 1] = {};
  const bool ready =
      GetVolumeInformationW(wideRoot.c_str(), name, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0) &&
      GetFileAttributesW(wideRoot.c_str()) != INVALID_FILE_ATTRIBUTES;
  label = ready ? Narrow(name) : std::string();
  return ready;
}

std::vector<DriveInfo> WindowsDriveProvider::Drives() { return DrivesIn(DriveScope::All); }

std::vector<DriveInfo> WindowsDriveProvider::DrivesIn(DriveScope scope) {
  std::vector<DriveInfo> drives;
  for (const std::string& root : SplitDriveStrings(LogicalDriveStrings())) {
    DriveInfo drive;
    drive.root = root;
    // The type is the system's own record of the drive: asking for it does not read the medium.
    drive.kind = DriveKindFromType(GetDriveTypeW(Widen(root).c_str()));
    if (scope == DriveScope::Removable && drive.kind != DriveKind::Removable) continue;
    if (root != "A:\\") drive.ready = probe_(root, drive.label);
    if (drive.ready) AddDeviceFacts(drive);
    drives.push_back(std::move(drive));
  }
  return drives;
}

int WindowsDriveProvider::Eject(const std::string& root) { return EjectRemovableVolume(root); }

void WindowsDriveProvider::Announce(const std::vector<VolumeChange>& changes) {
  for (const VolumeChange& change : changes) Notify(change.event, change.root);
}

}  // namespace pellaro::win
