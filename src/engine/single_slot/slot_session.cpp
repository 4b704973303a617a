// The single-slot run: one drive after another is filled with the source list as it arrives.
#include "engine/single_slot/slot_session.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/error_trap.h"
#include "base/path_text.h"
#include "engine/copy/copy_plan.h"
#include "platform/file_system.h"
#include "platform/folder_walk.h"

namespace fs = std::filesystem;

namespace pellaro {

namespace {

// The subfolders and files directly in a drive's root, each in name order.
struct DriveListing {
  std::vector<std::string> folders;
  std::vector<std::string> files;
  std::string refusal;  // why the drive is not copied at all
};

DriveListing ListDrive(const std::string& folder) {
  DriveListing out;
  for (FolderEntry& e : ReadFolder(folder).entries) {
    if (e.kind == EntryKind::Folder) out.folders.push_back(std::move(e.name));
    if (e.kind == EntryKind::File) out.files.push_back(std::move(e.name));
  }
  return out;
}

// Creates a folder with its missing parents, up to `attempts` times while it does not exist.
bool MakeFolder(const std::string& folder, int attempts) {
  for (int i = 0; i < attempts && !IsFolder(folder); ++i) {
    std::error_code ec;
    fs::create_directories(PathOf(folder), ec);
  }
  return IsFolder(folder);
}

// What became of one source entry on one drive.
struct EntryResult {
  bool ok = false;
  bool stopped = false;  // a stop cut it short
  std::string refusal;   // the engine refused it before starting (a drive copied into itself)
};

// One source entry onto one drive through the copy engine, at the plan's depth. The engine
// tests the drive, makes the plan's folders, copies each file into a temporary that replaces
// the old file only when complete, and stops as `stop` says. The drive is flushed once, when
// all its entries are done, not here.
EntryResult CopyEntry(const SlotCopyTools& tools, const std::string& row, const std::string& root, double depth,
                      char sep, SlotStop& stop) {
  RunOptions options;
  options.sources = {row};
  options.driveRoots = {root};
  options.depth = depth;
  options.batchSize = 1;
  options.sep = sep;
  options.copy = tools.copy;
  options.writeTest = tools.writeTest;
  options.syncDrive = [](const std::string&) { return true; };
  EntryResult result;
  result.refusal = CheckRun(options);
  if (!result.refusal.empty()) return result;
  // A read-only file of that name is made writable, so that it can be replaced.
  if (!IsFolderRow(row, sep)) {
    const std::string dest = DestinationOfPair(row, root, depth, sep);
    if (FileExists(dest)) SetAttributesQuietly(dest, kAttrNormal);
  }
  CopyRun run(std::move(options));
  stop.Attach(&run);
  const RunResult outcome = run.Run();
  stop.Detach();
  const DriveResult& drive = outcome.drives.front();
  result.stopped = drive.stopped;
  result.ok = !drive.Failed() && !drive.stopped;
  return result;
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

std::string UsbLogLine(int counter, const std::string& identity) {
  return identity.empty() ? UsbLogLine(counter) : UsbLogLine(counter) + " (" + identity + ")";
}

SourceKind KindOfSource(std::string_view source, char sep, const std::vector<std::string>& driveRoots) {
  if (source.empty() || source.back() != sep) return SourceKind::File;
  if (sep == '\\' && source.size() == 3) return SourceKind::WholeDrive;
  const std::string folder = WithoutTrailing(std::string(source), sep);
  for (const std::string& root : driveRoots) {
    if (WithoutTrailing(root, sep) == folder) return SourceKind::WholeDrive;
  }
  return SourceKind::Folder;
}

void SlotStop::AfterFile() {
  std::lock_guard lock(mutex_);
  afterFile_ = true;
  if (run_) run_->RequestStop();
}

void SlotStop::Now() {
  std::lock_guard lock(mutex_);
  afterFile_ = true;
  now_ = true;
  if (run_) run_->Cancel();
}

void SlotStop::Attach(CopyRun* run) {
  std::lock_guard lock(mutex_);
  run_ = run;
  if (now_) {
    run_->Cancel();
  } else if (afterFile_) {
    run_->RequestStop();
  }
}

void SlotStop::Detach() {
  std::lock_guard lock(mutex_);
  run_ = nullptr;
}

SlotSession::SlotSession(Hooks hooks, StepRunner runner, SlotCopyTools tools, char sep)
    : hooks_(std::move(hooks)), sep_(sep) {
  if (!tools.copy) tools.copy = PlatformCopyRoutine();
  if (!tools.writeTest) tools.writeTest = IsFolderWritable;
  if (!tools.syncDrive) tools.syncDrive = PlatformSyncFilesystem;
  tools_ = std::make_shared<const SlotCopyTools>(std::move(tools));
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
  writing_.emplace();
  runRoots_ = roots;
  removedInRun_.clear();
  task_ = Run(std::move(roots), caseA);
  task_.Start();
}

SlotTask SlotSession::Run(std::vector<std::string> roots, bool caseA) {
  Trap trap("Form4", "CopyFiles");
  // The rows and the depth are taken once: a list edited during the run changes nothing under it.
  const std::vector<std::string> sources =
      trap.Value(102, std::vector<std::string>{}, [&] { return hooks_.sources(); });
  const double depth = trap.Value(104, 0.0, [&] { return hooks_.depth(); });
  const std::vector<std::string> driveRoots = trap.Value(106, std::vector<std::string>{}, [&] {
    return hooks_.driveRoots ? hooks_.driveRoots() : std::vector<std::string>{};
  });
  bool lastRemoved = false;
  for (const std::string& root : roots) {
    if (closing_) break;
    trap.Do(108, [&] {
      hooks_.log(UsbLogLine(counter_, hooks_.driveIdentity ? hooks_.driveIdentity(root) : std::string()));
    });
    trap.Do(110, [&] { hooks_.busy(true); });
    SlotTask fill = FillDrive(root, sources, depth, driveRoots);
    co_await std::move(fill);
    lastRemoved = Removed(root);
    ++counter_;
  }
  if (!closing_) {
    if (caseA) trap.Do(112, [&] { hooks_.rebuildPreview(); });
    // A drive pulled out before its end keeps the status that asks for the next one.
    if (!lastRemoved) trap.Do(114, [&] { hooks_.status(std::string(kStatusFinished)); });
    trap.Do(116, [&] { hooks_.log(std::string(kLogInsertNext)); });
  }
  trap.Do(118, [&] { hooks_.busy(false); });
  // The next run, if any, starts once this coroutine has ended.
  runner_(nullptr, [this] { AfterRun(); });
}

SlotTask SlotSession::FillDrive(std::string root, std::vector<std::string> sources, double depth,
                                std::vector<std::string> driveRoots) {
  Trap trap("Form4", "CopyFiles");
  auto stop = std::make_shared<SlotStop>();
  if (closing_) stop->AfterFile();
  if (Removed(root)) stop->Now();
  stop_ = stop;
  currentRoot_ = root;
  const std::shared_ptr<const SlotCopyTools> tools = tools_;
  const char sep = sep_;
  const std::string probeRoot = FixDoubleBackslashes(root + sep, sep);
  const std::string usb = "USB #" + std::to_string(counter_);
  bool writeTestLogged = false;

  for (const std::string& row : sources) {
    if (stop->Any()) break;
    const std::string source = FixDoubleBackslashes(row, sep);

    // The write test runs for every entry, as a drive can fill up or turn read-only.
    OffThread testStep(runner_, trap, 122, false, [tools, probeRoot] { return tools->writeTest(probeRoot); });
    const bool writable = co_await testStep;
    if (stop->now()) break;
    if (!writable) {
      if (!writeTestLogged) {
        trap.Do(124, [&] { hooks_.log(usb + " cannot be written to (write-protected, full or not ready)"); });
        writeTestLogged = true;
      }
      continue;
    }

    switch (KindOfSource(source, sep, driveRoots)) {
      case SourceKind::WholeDrive: {
        // Each top-level folder and file of the drive is an entry of its own, logged by name.
        // A folder keeps its own name on the destination (depth 1 of "D:\name\"); a file
        // lands in the root, as the whole drive does at every depth.
        // A drive copied onto itself is refused as a whole, as the engine refuses a folder.
        OffThread listStep(runner_, trap, 130, DriveListing{}, [source, row, root, sep] {
          RunOptions whole;
          whole.sources = {row};
          whole.driveRoots = {root};
          whole.sep = sep;
          DriveListing listing;
          listing.refusal = CheckRun(whole);
          if (listing.refusal.empty()) listing = ListDrive(source);
          return listing;
        });
        const DriveListing listing = co_await listStep;
        if (!listing.refusal.empty()) {
          trap.Do(131, [&] { hooks_.log(listing.refusal); });
          break;
        }
        std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
        for (const std::string& name : listing.folders) entries.emplace_back(name, true);
        for (const std::string& name : listing.files) entries.emplace_back(name, false);
        for (const auto& [name, folder] : entries) {
          if (stop->Any()) break;
          const std::string entry = FixDoubleBackslashes(source + sep + name + (folder ? std::string(1, sep) : ""), sep);
          bool cut = false;
          SlotTask copy = CopyAndLog(entry, root, folder ? 1.0 : 0.0, stop, {132, 134, 136, false}, name, cut);
          co_await std::move(copy);
          if (cut) break;
        }
        break;
      }
      case SourceKind::Folder: {
        // At depth 0 the destination is the drive root, so its folder is the root without
        // its separator (E: or the mount folder).
        const std::string from = source.substr(0, source.size() - 1);
        const std::string dest = DestinationOfPair(row, root, depth, sep);
        const std::string to = WithoutTrailing(dest, sep);
        OffThread makeStep(runner_, trap, 150, false, [to] { return MakeFolder(to, 10); });
        const bool exists = co_await makeStep;
        if (stop->now()) break;
        if (!exists) {
          trap.Do(152, [&] { hooks_.message("Destination folder does not exist.\r\n" + to); });
          break;
        }
        bool cut = false;
        SlotTask copy = CopyAndLog(row, root, depth, stop, {154, 156, 158, false}, from, cut);
        co_await std::move(copy);
        break;
      }
      case SourceKind::File: {
        // A source that is gone leaves the drive's file of that name as it is, unlogged.
        OffThread findStep(runner_, trap, 160, false, [source] { return FileExists(source); });
        const bool present = co_await findStep;
        if (!present || stop->Any()) break;
        bool cut = false;
        SlotTask copy = CopyAndLog(row, root, depth, stop, {164, 162, 166, true}, source, cut);
        co_await std::move(copy);
        break;
      }
    }
  }

  // The user pulls the drive when told it is finished: what was written must be on it by then.
  if (!stop->now()) {
    OffThread flushStep(runner_, trap, 170, false, [tools, probeRoot] { return tools->syncDrive(probeRoot); });
    const bool flushed = co_await flushStep;
    if (!flushed && !stop->now()) {
      trap.Do(172, [&] { hooks_.log(usb + " could not be flushed: eject it before removing it"); });
    }
  }
  if (stop->now()) trap.Do(174, [&] { hooks_.log(usb + " was removed before copying finished"); });
  if (stop_ == stop) stop_.reset();
  currentRoot_.clear();
}

SlotTask SlotSession::CopyAndLog(std::string entry, std::string root, double depth, std::shared_ptr<SlotStop> stop,
                                 EntrySteps steps, std::string shown, bool& cut) {
  Trap trap("Form4", "CopyFiles");
  const std::shared_ptr<const SlotCopyTools> tools = tools_;
  const char sep = sep_;
  if (steps.statusFirst) trap.Do(steps.status, [&] { hooks_.status(std::string(kStatusCopying)); });
  OffThread copyStep(runner_, trap, steps.copy, EntryResult{}, [tools, entry, root, depth, sep, stop] {
    return CopyEntry(*tools, entry, root, depth, sep, *stop);
  });
  const EntryResult done = co_await copyStep;
  cut = stop->now() || done.stopped;
  if (cut) co_return;
  if (!steps.statusFirst) trap.Do(steps.status, [&] { hooks_.status(std::string(kStatusCopying)); });
  trap.Do(steps.log, [&] { hooks_.log(done.refusal.empty() ? shown + (done.ok ? " copied" : " failed") : done.refusal); });
}

void SlotSession::AfterRun() {
  Trap trap("Form4", "CopyFiles");
  const std::exception_ptr escaped = task_.Error();
  task_.Reset();
  running_ = false;
  writing_.reset();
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
  if (stop_ && SameDrive(currentRoot_, root)) stop_->Now();
}

bool SlotSession::RequestClose() {
  if (!running_) return true;
  closing_ = true;
  waiting_.clear();
  pendingRun_ = false;
  if (stop_) stop_->AfterFile();
  return false;
}

void SlotSession::Abandon() {
  closing_ = true;
  waiting_.clear();
  if (stop_) stop_->Now();
}

bool SlotSession::SameDrive(const std::string& a, const std::string& b) const {
  return WithoutTrailing(a, sep_) == WithoutTrailing(b, sep_);
}

bool SlotSession::Removed(const std::string& root) const {
  return std::any_of(removedInRun_.begin(), removedInRun_.end(),
                     [&](const std::string& r) { return SameDrive(r, root); });
}

}  // namespace pellaro
