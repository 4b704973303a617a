// What a flush of a whole volume tells about the data written to it.
#pragma once

namespace pellaro::win {

// Whether the writes to a drive can be counted as on its device, from the answers of a flush of
// its volume: `openError` of opening the volume, `flushError` of FlushFileBuffers on it (both 0
// when they worked), and whether the drive's root still answers. Opening a volume needs an
// administrator's rights, and some file systems have no flush of a whole volume; where the flush
// could not be asked for, the answer rests on each file having been flushed through its own
// handle before its rename (PlatformCopyFile does so), and the drive must only still be there.
// A flush that was asked for and failed is a failure.
bool VolumeFlushVerdict(unsigned long openError, unsigned long flushError, bool rootPresent);

}  // namespace pellaro::win
