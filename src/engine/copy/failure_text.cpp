// Failures of a copy run in the words a user reads.
#include "engine/copy/failure_text.h"

#include <algorithm>
#include <set>
#include <utility>

namespace pellaro {

namespace {

// Sources named under "Done." before the rest are summed up: a folder of a thousand unreadable
// files must not make a message taller than the screen.
constexpr std::size_t kSourceLinesShown = 10;

// Strips every trailing dot and space, not just one: "Disk error. " becomes "Disk error". Callers
// add their own "." or ";".
std::string WithoutFullStop(std::string text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  return text;
}

// What happened to a source, said of the source ("it does not exist").
std::string SourceTrouble(FailureCause kind) {
  // Callers pass only the three source kinds, so the default speaks for SourceUnreadable.
  switch (kind) {
    case FailureCause::SourceMissing: return "it does not exist";
    case FailureCause::NotAFile: return "it is not a regular file";
    default: return "it cannot be read";
  }
}

// Counts only failures tied to a file. A failure of the drive as a whole, with both paths empty,
// is not an entry.
std::size_t EntriesOf(const DriveResult& drive) {
  return static_cast<std::size_t>(std::count_if(drive.failures.begin(), drive.failures.end(), [](const EntryFailure& f) {
    return !f.source.empty() || !f.destination.empty();
  }));
}

}  // namespace

// SourceChanged is not included. It is reported per drive, and FirstDriveCause may pick it.
bool IsSourceFailure(FailureCause kind) {
  return kind == FailureCause::SourceMissing || kind == FailureCause::SourceUnreadable || kind == FailureCause::NotAFile;
}

// For the source kinds and SourceChanged, when no path is set either way, the cause text is used
// instead. Other, and any kind not listed, falls back to the cause or "the copy failed".
std::string CauseInWords(const EntryFailure& f) {
  const std::string& file = f.source.empty() ? f.destination : f.source;
  switch (f.kind) {
    case FailureCause::DriveFull: return "the drive is full";
    case FailureCause::WriteProtected: return "the drive is write-protected";
    case FailureCause::DriveRemoved: return "the drive was removed";
    case FailureCause::DriveChanged: return "the drive was unmounted or replaced during the copy";
    case FailureCause::NotWritable: return "the drive cannot be written to";
    case FailureCause::FlushFailed: return "the data could not be flushed to the drive";
    case FailureCause::VerifyFailed: return WithoutFullStop(f.cause);
    case FailureCause::DoesNotFit: return "the files do not fit: " + WithoutFullStop(f.cause);
    case FailureCause::SourceMissing:
    case FailureCause::SourceUnreadable:
    case FailureCause::NotAFile:
      return file.empty() ? WithoutFullStop(f.cause) : file + ": " + SourceTrouble(f.kind);
    case FailureCause::SourceChanged:
      return file.empty() ? WithoutFullStop(f.cause) : file + " changed while being copied";
    case FailureCause::Other: break;
  }
  return WithoutFullStop(f.cause.empty() ? "the copy failed" : f.cause);
}

// A failure of a known kind returns at once; the first Other is kept as a fallback.
// [SourceMissing, Other, DriveFull] gives DriveFull; [SourceMissing] alone gives null.
const EntryFailure* FirstDriveCause(const DriveResult& drive) {
  const EntryFailure* first = nullptr;
  for (const EntryFailure& f : drive.failures) {
    if (IsSourceFailure(f.kind)) continue;
    if (f.kind != FailureCause::Other) return &f;
    if (!first) first = &f;
  }
  return first;
}

std::vector<std::string> RunFailureLines(const RunResult& result,
                                         const std::function<std::string(const std::string& root)>& nameOf) {
  std::vector<std::string> lines;
  // Each source once, in the order the drives met them.
  std::set<std::string> named;
  std::size_t unnamed = 0;
  for (const DriveResult& d : result.drives) {
    for (const EntryFailure& f : d.failures) {
      if (!IsSourceFailure(f.kind) || f.source.empty() || !named.insert(f.source).second) continue;
      // The size is taken after the insert, so the eleventh distinct source, at size 11, is the
      // first only counted. With 12 distinct sources there are 10 lines and "... and 2 more
      // sources were".
      if (named.size() > kSourceLinesShown) {
        ++unnamed;
        continue;
      }
      lines.push_back(f.source + " was not copied: " + SourceTrouble(f.kind) + ".");
    }
  }
  if (unnamed > 0) {
    lines.push_back("... and " + std::to_string(unnamed) + (unnamed == 1 ? " more source was" : " more sources were") +
                    " not copied (see each drive's failed files).");
  }
  for (const DriveResult& d : result.drives) {
    if (!d.Failed()) continue;
    // An empty nameOf shows the drive by its root.
    const std::string name = nameOf ? nameOf(d.root) : d.root;
    const std::size_t entries = EntriesOf(d);
    if (const EntryFailure* cause = FirstDriveCause(d)) {
      std::string line = name + " failed: " + CauseInWords(*cause);
      // With a single entry the cause says enough, so the count is added only from two up.
      if (entries > 1) line += "; " + std::to_string(entries) + " entries could not be copied";
      lines.push_back(line + ".");
    } else {
      lines.push_back(name + " failed: it did not get " +
                      (entries == 1 ? std::string("the file") : "the " + std::to_string(entries) + " files") +
                      " named above.");
    }
  }
  return lines;
}

// One detail per failure, in order, including drive-wide ones with an empty file. The source kinds
// are reworded to speak of "the source", since the file stands beside the cause.
std::vector<FailureDetail> FailureDetails(const DriveResult& drive) {
  std::vector<FailureDetail> out;
  out.reserve(drive.failures.size());
  for (const EntryFailure& f : drive.failures) {
    FailureDetail d;
    d.file = f.source.empty() ? f.destination : f.source;
    switch (f.kind) {
      case FailureCause::SourceMissing: d.cause = "the source does not exist"; break;
      case FailureCause::SourceUnreadable: d.cause = "the source cannot be read"; break;
      case FailureCause::NotAFile: d.cause = "the source is not a regular file"; break;
      case FailureCause::SourceChanged: d.cause = "the source changed while being copied"; break;
      default: d.cause = CauseInWords(f); break;
    }
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace pellaro
