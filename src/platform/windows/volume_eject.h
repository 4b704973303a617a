// Preparing one drive for removal on Windows: lock the volume, dismount it, allow removal and
// eject the medium, with the result codes of drives.h.
#pragma once

#include <string>
#include <string_view>

#include <windows.h>

namespace pellaro::win {

// The published volume and storage control codes.
inline constexpr DWORD kLockVolume = 0x00090018;          // FSCTL_LOCK_VOLUME
inline constexpr DWORD kDismountVolume = 0x00090020;      // FSCTL_DISMOUNT_VOLUME
inline constexpr DWORD kAllowMediaRemoval = 0x002D4804;   // IOCTL_STORAGE_MEDIA_REMOVAL
inline constexpr DWORD kEjectMedia = 0x002D4808;          // IOCTL_STORAGE_EJECT_MEDIA

// A volume in use cannot be locked; the lock is tried this often, with a wait after every
// failed attempt: the 3 s lock timeout spread over the attempts.
inline constexpr int kLockAttempts = 10;
inline constexpr DWORD kLockRetryMilliseconds = 300;

// The system calls the ejection makes, so that its order and retries can be checked without a
// real stick.
class VolumeControl {
 public:
  virtual ~VolumeControl() = default;
  virtual UINT DriveType(const std::wstring& root) = 0;                // GetDriveTypeW
  virtual HANDLE Open(const std::wstring& device, DWORD access) = 0;   // INVALID_HANDLE_VALUE on failure
  virtual bool Send(HANDLE volume, DWORD controlCode) = 0;            // SendVolumeRequest
  virtual bool Close(HANDLE volume) = 0;
  virtual void Wait(DWORD milliseconds) = 0;
};

// The real calls.
VolumeControl& SystemVolumeControl();

// One synchronous device control request on an open volume, whose input is four zero bytes (for
// the media-removal request: removal allowed) and which has no output.
bool SendVolumeRequest(HANDLE volume, DWORD controlCode);

// Ejects the drive named by the first character of `letter` (either case): 1 when the volume was
// locked and dismounted, 10 when it is neither removable nor optical, 11 when it cannot be
// opened, 12 when its handle cannot be closed, 100 when it stays in use or will not dismount.
// Blocks for up to about 3 s on a drive in use.
int EjectRemovableVolume(std::string_view letter, VolumeControl& control = SystemVolumeControl());

}  // namespace pellaro::win
