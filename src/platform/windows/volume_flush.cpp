// What a flush of a whole volume tells about the data written to it.
#include "platform/windows/volume_flush.h"

#include <windows.h>

namespace pellaro::win {

bool VolumeFlushVerdict(unsigned long openError, unsigned long flushError, bool rootPresent) {
  if (openError != ERROR_SUCCESS) return rootPresent;  // not allowed, or no volume of its own
  if (flushError == ERROR_SUCCESS) return true;
  if (flushError == ERROR_INVALID_FUNCTION) return rootPresent;  // the file system has no such flush
  return false;
}

}  // namespace pellaro::win
