// Failures of a copy run in the words a user reads: the lines under "Done." and the list of a
// drive's failed files, the same for every window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/copy/copy_run.h"

namespace pellaro {

// True when the failure lies with the source (not there, unreadable, not a file): it is the same
// on every drive, so it is named once, by its file.
bool IsSourceFailure(FailureCause kind);

// A failure in a few words, without a final full stop: "the drive is full", "the drive is
// write-protected", "/data/a.txt changed while being copied", "verify failed: G:\a.txt differs".
std::string CauseInWords(const EntryFailure& failure);

// What a drive's trouble is: its first failure of a known kind that does not lie with the
// source, else its first that does not; null when its only failures are the sources'.
const EntryFailure* FirstDriveCause(const DriveResult& drive);

// The lines under "Done." for the failures of a run: first each source that could not be read,
// once, by its file ("/data/a.txt was not copied: it does not exist."), then each failed drive
// with its cause ("G:\ failed: the drive is full; 3 entries could not be copied."). `nameOf`
// gives the name a drive is shown by (its port, its root).
std::vector<std::string> RunFailureLines(const RunResult& result,
                                         const std::function<std::string(const std::string& root)>& nameOf);

// One failure of a drive, for its details: the file (empty for the drive as a whole) and what
// happened to it ("the source does not exist", "the drive is full").
struct FailureDetail {
  std::string file;
  std::string cause;
};
std::vector<FailureDetail> FailureDetails(const DriveResult& drive);

}  // namespace pellaro
