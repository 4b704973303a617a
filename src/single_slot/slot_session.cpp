// The single-slot run: one drive after another is filled with the source list as it arrives.
#include "single_slot/slot_session.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "shell/error_trap.h"

namespace fs = std::filesystem;

namespace pellaro {

namespace {

fs::path ToPath(const std::string& path) { return fs::path(reinterpret_cast<const char8_t*>(path.c_str())); }

std::string FromPath(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// The subfolders and files directly in a folder, in the order the file system gives them.
struct FolderListing {
  std::vector<std::string> folders;
  std::vector<std::string> files;
};

FolderListing ListFolder(const std::string& folder) {
  FolderListing out;
  std::error_code ec;
  for (fs::directory_iterator it(ToPath(folder), fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code e;
    const fs::file_status st = it->symlink_status(e);
    if (e) continue;
    if (fs::is_directory(st)) {
      out.folders.push_back(FromPath(it->path().filename()));
    } else if (fs::is_regular_file(it->status(e))) {
      out.files.push_back(FromPath(it->path().filename()));
    }
  }
  return out;
}

// Creates a folder with its missing parents, up to `attempts` times while it does not exist.
bool MakeFolder(const std::string& folder, int attempts) {
  for (int i = 0; i < attempts && !IsFolder(folder); ++i) {
    std::error_code ec;
    fs::create_directories(ToPath(folder), ec);
  }
  return IsFolder(folder);
}

// Copies one file through the disk, after making room for it: the preserved folders of the
// copy plan are created, and a read-only file of that name is made writable so it can be
// replaced.
bool CopyFileReplacing(SlotDisk& disk, const std::string& source, const std::string& dest, const SlotStop& stop) {
  const fs::path parent = ToPath(dest).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    if (!fs::is_directory(parent, ec)) fs::create_directories(parent, ec);
  }
  if (FileExists(dest)) SetAttributesQuietly(dest, kAttrNormal);
  return disk.CopyFile(source, dest, stop);
}

std::string WithoutTrailing(std::string text, char sep) {
  while (text.size() > 1 && text.back() == sep) text.pop_back();
  return text;
}

}  // namespace

std::string UsbLogLine(int counter) {
  std::string line;
  if (counter == 1) line += "Copy multiple drives started with ";
  line += "USB #" + std::to_string(counter);
  if (counter > 1) line += " inserted";
  return line;
}

SourceKind KindOfSource(std::string_view source, char sep) {
  if (sep == '\\' ? source.size() == 3 : source == "/") return SourceKind::WholeDrive;
  if (!source.empty() && source.back() == sep) return SourceKind::Folder;
  return SourceKind::File;
}

SlotSession::SlotSession(Hooks hooks, StepRunner runner, std::shared_ptr<SlotDisk> disk, char sep)
    : hooks_(std::move(hooks)), disk_(std::move(disk)), sep_(sep) {
  // A step that ends after the session is gone must not resume a run that no longer exists.
  std::weak_ptr<int> alive = alive_;
  runner_ = [runner = std::move(runner), alive](std::function<void()> work, std::function<void()> done) {
    runner(std::move(work), [alive, done = std::move(done)] {
      if (alive.lock()) done();
    });
  };
}

SlotSession::~SlotSession() {
  Abandon();
  alive_.reset();
  task_.Reset();
}

void SlotSession::Activate() {
  counter_ = 1;
  CopyFiles();
}

void SlotSession::CopyFiles() {
  if (closing_) return;
  if (running_) {
    pendingRun_ = true;
    return;
  }
  Trap trap("Form4", "CopyFiles");
  // Ticked rows of the list window win; without any, the drive that has just arrived.
  const std::vector<std::string> ticked =
      trap.Value(100, std::vector<std::string>{}, [&] { return hooks_.tickedDrives(); });
  const bool caseA = !ticked.empty();
  std::vector<std::string> roots = ticked;
  if (!caseA && !arrived_.empty()) roots.push_back(arrived_);
  if (roots.empty()) return;

  running_ = true;
  runRoots_ = roots;
  removedInRun_.clear();
  task_ = Run(std::move(roots), caseA);
  task_.Start();
}

SlotTask SlotSession::Run(std::vector<std::string> roots, bool caseA) {
  Trap trap("Form4", "CopyFiles");
  // The rows are taken once: a list edited during the run changes nothing under it.
  const std::vector<std::string> sources =
      trap.Value(102, std::vector<std::string>{}, [&] { return hooks_.sources(); });
  bool lastRemoved = false;
  for (const std::string& root : roots) {
    if (closing_) break;
    trap.Do(104, [&] { hooks_.log(UsbLogLine(counter_)); });
    trap.Do(106, [&] { hooks_.busy(true); });
    SlotTask fill = FillDrive(root, sources);
    co_await std::move(fill);
    lastRemoved = Removed(root);
    ++counter_;
  }
  if (!closing_) {
    if (caseA) trap.Do(108, [&] { hooks_.rebuildPreview(); });
    // A drive pulled out before its end keeps the status that asks for the next one.
    if (!lastRemoved) trap.Do(110, [&] { hooks_.status(std::string(kStatusFinished)); });
    trap.Do(112, [&] { hooks_.log(std::string(kLogInsertNext)); });
  }
  trap.Do(114, [&] { hooks_.busy(false); });
  // The next run, if any, starts once this coroutine has ended.
  runner_(nullptr, [this] { AfterRun(); });
}

SlotTask SlotSession::FillDrive(std::string root, std::vector<std::string> sources) {
  Trap trap("Form4", "CopyFiles");
  auto stop = std::make_shared<SlotStop>();
  stop->afterFile = closing_;
  stop->now = Removed(root);
  stop_ = stop;
  currentRoot_ = root;
  const std::shared_ptr<SlotDisk> disk = disk_;
  const char sep = sep_;
  const std::string probeRoot = FixDoubleBackslashes(root + sep, sep);
  const std::string usb = "USB #" + std::to_string(counter_);
  bool writeTestLogged = false;

  for (const std::string& row : sources) {
    if (stop->Any()) break;
    const std::string source = FixDoubleBackslashes(row, sep);
    const std::string dest = trap.Value(120, std::string(), [&] { return hooks_.destinationOf(source, root); });
    if (dest.empty()) continue;

    // The write test runs for every entry, as a drive can fill up or turn read-only.
    OffThread testStep(runner_, trap, 122, false, [disk, probeRoot] { return disk->IsFolderWritable(probeRoot); });
    const bool writable = co_await testStep;
    if (stop->now) break;
    if (!writable) {
      if (!writeTestLogged) {
        trap.Do(124, [&] { hooks_.log(usb + " cannot be written to (write-protected, full or not ready)"); });
        writeTestLogged = true;
      }
      continue;
    }

    switch (KindOfSource(source, sep)) {
      case SourceKind::WholeDrive: {
        OffThread listStep(runner_, trap, 130, FolderListing{}, [source] { return ListFolder(source); });
        const FolderListing listing = co_await listStep;
        for (const std::string& name : listing.folders) {
          if (stop->Any()) break;
          const std::string from = FixDoubleBackslashes(source + sep + name, sep);
          const std::string to = FixDoubleBackslashes(dest + sep + name, sep);
          OffThread copyStep(runner_, trap, 132, false, [disk, from, to, stop] {
            return MakeFolder(to, 1) && disk->CopyFolder(from, to, *stop);
          });
          const bool ok = co_await copyStep;
          if (stop->now) break;
          trap.Do(134, [&] { hooks_.status(std::string(kStatusCopying)); });
          trap.Do(136, [&] { hooks_.log(name + (ok ? " copied" : " failed")); });
        }
        for (const std::string& name : listing.files) {
          if (stop->Any()) break;
          const std::string from = FixDoubleBackslashes(source + sep + name, sep);
          const std::string to = FixDoubleBackslashes(dest + sep + name, sep);
          OffThread copyStep(runner_, trap, 138, false,
                             [disk, from, to, stop] { return CopyFileReplacing(*disk, from, to, *stop); });
          const bool ok = co_await copyStep;
          if (stop->now) break;
          trap.Do(140, [&] { hooks_.status(std::string(kStatusCopying)); });
          trap.Do(142, [&] { hooks_.log(name + (ok ? " copied" : " failed")); });
        }
        break;
      }
      case SourceKind::Folder: {
        // At depth 0 the destination is the drive root, so its folder is the root without
        // its separator (E: or the mount folder).
        const std::string from = source.substr(0, source.size() - 1);
        const std::string to = dest.back() == sep ? dest.substr(0, dest.size() - 1) : dest;
        OffThread makeStep(runner_, trap, 150, false, [to] { return MakeFolder(to, 10); });
        const bool exists = co_await makeStep;
        if (stop->now) break;
        if (!exists) {
          trap.Do(152, [&] { hooks_.message("Destination folder does not exist.\r\n" + to); });
          break;
        }
        OffThread copyStep(runner_, trap, 154, false,
                           [disk, from, to, stop] { return disk->CopyFolder(from, to, *stop); });
        const bool ok = co_await copyStep;
        if (stop->now) break;
        trap.Do(156, [&] { hooks_.status(std::string(kStatusCopying)); });
        trap.Do(158, [&] { hooks_.log(from + (ok ? " copied" : " failed")); });
        break;
      }
      case SourceKind::File: {
        // A source that is gone leaves the drive's file of that name as it is, unlogged.
        OffThread findStep(runner_, trap, 160, false, [source] { return FileExists(source); });
        const bool present = co_await findStep;
        if (!present || stop->Any()) break;
        trap.Do(162, [&] { hooks_.status(std::string(kStatusCopying)); });
        OffThread copyStep(runner_, trap, 164, false,
                           [disk, source, dest, stop] { return CopyFileReplacing(*disk, source, dest, *stop); });
        const bool ok = co_await copyStep;
        if (stop->now) break;
        trap.Do(166, [&] { hooks_.log(source + (ok ? " copied" : " failed")); });
        break;
      }
    }
  }

  // The user pulls the drive when told it is finished: what was written must be on it by then.
  if (!stop->now) {
    OffThread flushStep(runner_, trap, 170, false, [disk, probeRoot] { return disk->Flush(probeRoot); });
    const bool flushed = co_await flushStep;
    if (!flushed && !stop->now) {
      trap.Do(172, [&] { hooks_.log(usb + " could not be flushed: eject it before removing it"); });
    }
  }
  if (stop->now) trap.Do(174, [&] { hooks_.log(usb + " was removed before copying finished"); });
  if (stop_ == stop) stop_.reset();
  currentRoot_.clear();
}

void SlotSession::AfterRun() {
  Trap trap("Form4", "CopyFiles");
  const std::exception_ptr escaped = task_.Error();
  task_.Reset();
  running_ = false;
  stop_.reset();
  runRoots_.clear();
  removedInRun_.clear();
  if (escaped) trap.Do(190, [&] { std::rethrow_exception(escaped); });
  if (closing_) {
    trap.Do(192, [&] { hooks_.closeWhenStopped(); });
    return;
  }
  if (!waiting_.empty()) {
    arrived_ = waiting_.front();
    waiting_.pop_front();
    pendingRun_ = false;
    CopyFiles();
  } else if (pendingRun_) {
    pendingRun_ = false;
    CopyFiles();
  }
}

void SlotSession::VolumeArrived(const std::string& root) {
  arrived_ = root;
  if (closing_) return;
  if (running_) {
    // No run starts inside another: this drive is served when the run has ended.
    const bool queued = std::any_of(waiting_.begin(), waiting_.end(),
                                    [&](const std::string& r) { return SameDrive(r, root); });
    if (!queued) waiting_.push_back(root);
    return;
  }
  CopyFiles();
}

void SlotSession::VolumeRemoved(const std::string& root) {
  Trap trap("Form4", "SysInfo1_DeviceRemoveComplete");
  trap.Do(100, [&] { hooks_.status(std::string(kStatusRemoved)); });
  arrived_.clear();
  waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                [&](const std::string& r) { return SameDrive(r, root); }),
                 waiting_.end());
  if (!running_) return;
  for (const std::string& r : runRoots_) {
    if (SameDrive(r, root) && !Removed(r)) removedInRun_.push_back(r);
  }
  // The drive being written: abandon the file in hand, write nothing more to it.
  if (stop_ && SameDrive(currentRoot_, root)) stop_->now = true;
}

bool SlotSession::RequestClose() {
  if (!running_) return true;
  closing_ = true;
  waiting_.clear();
  pendingRun_ = false;
  if (stop_) stop_->afterFile = true;
  return false;
}

void SlotSession::Abandon() {
  closing_ = true;
  waiting_.clear();
  if (stop_) {
    stop_->afterFile = true;
    stop_->now = true;
  }
}

bool SlotSession::SameDrive(const std::string& a, const std::string& b) const {
  return WithoutTrailing(a, sep_) == WithoutTrailing(b, sep_);
}

bool SlotSession::Removed(const std::string& root) const {
  return std::any_of(removedInRun_.begin(), removedInRun_.end(),
                     [&](const std::string& r) { return SameDrive(r, root); });
}

}  // namespace pellaro
