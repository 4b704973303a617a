// Preparing one drive for removal: lock, dismount, allow removal, eject.
#include "platform/windows/volume_eject.h"

#include <winioctl.h>

#include "platform/drives.h"

namespace pellaro::win {

// Ties the named codes sent through VolumeControl to the system's own, so any mismatch fails the
// build.
static_assert(kLockVolume == FSCTL_LOCK_VOLUME);
static_assert(kDismountVolume == FSCTL_DISMOUNT_VOLUME);
static_assert(kAllowMediaRemoval == IOCTL_STORAGE_MEDIA_REMOVAL);
static_assert(kEjectMedia == IOCTL_STORAGE_EJECT_MEDIA);

namespace {

// Forwards each VolumeControl call straight to the system; EjectRemovableVolume takes the
// interface, so it can also be driven by another implementation.
class SystemControl final : public VolumeControl {
 public:
  UINT DriveType(const std::wstring& root) override { return GetDriveTypeW(root.c_str()); }
  HANDLE Open(const std::wstring& device, DWORD access) override {
    return CreateFileW(device.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  bool Send(HANDLE volume, DWORD controlCode) override { return SendVolumeRequest(volume, controlCode); }
  bool Close(HANDLE volume) override { return CloseHandle(volume) != FALSE; }
  void Wait(DWORD milliseconds) override { Sleep(milliseconds); }
};

}  // namespace

VolumeControl& SystemVolumeControl() {
  // One instance for the whole run, built on first use.
  static SystemControl control;
  return control;
}

bool SendVolumeRequest(HANDLE volume, DWORD controlCode) {
  DWORD input = 0;  // for the media-removal request: PreventMediaRemoval = FALSE
  DWORD returned = 0;
  return DeviceIoControl(volume, controlCode, &input, sizeof input, nullptr, 0, &returned, nullptr) != FALSE;
}

int EjectRemovableVolume(std::string_view letter, VolumeControl& control) {
  const char first = letter.empty() ? '\0' : letter.front();
  // Only the first character counts: "e", "E:" and "E:\" all name drive E, while an empty or
  // non-letter input is refused.
  if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) return kEjectNotRemovable;
  const wchar_t drive = static_cast<wchar_t>(first >= 'a' ? first - 'a' + 'A' : first);

  DWORD access = 0;
  // Removable drives are opened for reading and writing, CD drives for reading only; fixed,
  // network and unknown drives are refused.
  switch (control.DriveType(std::wstring{drive, L':', L'\\'})) {
    case DRIVE_REMOVABLE: access = GENERIC_READ | GENERIC_WRITE; break;
    case DRIVE_CDROM: access = GENERIC_READ; break;
    default: return kEjectNotRemovable;
  }

  // "\\.\E:" opens the volume itself, which the lock and dismount requests need.
  const HANDLE volume = control.Open(std::wstring{L'\\', L'\\', L'.', L'\\', drive, L':'}, access);
  if (volume == INVALID_HANDLE_VALUE) return kEjectOpenFailed;

  bool locked = false;
  // Tries up to kLockAttempts times and waits after each refusal, since files open on the drive
  // block the lock.
  for (int attempt = 0; attempt < kLockAttempts && !locked; ++attempt) {
    locked = control.Send(volume, kLockVolume);
    if (!locked) control.Wait(kLockRetryMilliseconds);
  }
  // Dismounts only a locked volume; removal and eject follow only a successful dismount.
  const bool dismounted = locked && control.Send(volume, kDismountVolume);
  if (dismounted && control.Send(volume, kAllowMediaRemoval)) {
    control.Send(volume, kEjectMedia);  // a stick without an ejectable medium says no: still safe
  }

  // Closing the handle also releases the lock.
  if (!control.Close(volume)) return kEjectCloseFailed;
  // A failed close is reported first; after that, a failed lock or dismount is Busy, while a
  // refused removal or eject still counts as Ok.
  return dismounted ? kEjectOk : kEjectBusy;
}

}  // namespace pellaro::win
