// Folder drives: every subfolder of one folder stands for a removable drive.
#include "platform/sim/folder_drives.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/path_text.h"
#include "base/utilities.h"

namespace pellaro {

namespace fs = std::filesystem;

namespace {

// A lone "/" is kept. For example, "/tmp/drives//" becomes "/tmp/drives" and "C:\d\" becomes
// "C:\d".
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Reads only the first line and trims it, so "  Demo A \r\n" gives "Demo A". A missing file, an
// empty file or a blank line gives an empty string.
std::string ReadFact(const fs::path& driveFolder, const char* file) {
  std::ifstream in(driveFolder / file, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  const auto first = line.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = line.find_last_not_of(" \t\r\n");
  return line.substr(first, last - first + 1);
}

std::optional<std::uint64_t> ReadNumber(const fs::path& driveFolder, const char* file) {
  const std::string text = ReadFact(driveFolder, file);
  // At most 19 digits, which always fits in 64 bits, so stoull cannot overflow. A sign, spaces or
  // any other character give no number.
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoull(text);
}

// A drive counts as ready when its folder can be opened for listing.
bool Readable(const fs::path& p) {
  std::error_code ec;
  fs::directory_iterator it(p, ec);
  return !ec;
}

// False when the file cannot be opened or the write fails.
bool WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

}  // namespace

// Remembers the drives present at start, so the first Rescan does not report them as arrivals.
FolderDrives::FolderDrives(std::string folder, EjectRetryPolicy policy)
    : folder_(WithoutTrailingSeparators(std::move(folder))), policy_(policy) {
  seen_.Remember(Drives());
}

// A missing folder gives an empty list, and an iteration error stops at the drives found so far.
// Hidden names, non-folders and folders with the ejected marker are skipped. The root is the
// folder, a separator, the name and a final separator. The list is sorted by root.
std::vector<DriveInfo> FolderDrives::Drives() {
  std::vector<DriveInfo> drives;
  std::error_code ec;
  fs::directory_iterator it(PathOf(folder_), ec);
  if (ec) return drives;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = TextOf(it->path().filename());
    if (name.empty() || name[0] == '.') continue;
    std::error_code dirEc;
    if (!it->is_directory(dirEc) || dirEc) continue;  // a folder that vanished meanwhile too
    if (Exists(it->path() / kFolderDriveEjectedFile)) continue;
    DriveInfo d;
    d.root = (folder_ == "/" ? "/" : folder_ + kSep) + name + kSep;
    d.label = ReadFact(it->path(), kFolderDriveLabelFile);
    // Without a label file the folder's name is the label.
    if (d.label.empty()) d.label = name;
    d.kind = DriveKind::Removable;
    d.ready = Readable(it->path());
    d.portPath = ReadFact(it->path(), kFolderDrivePortFile);
    d.serial = ReadFact(it->path(), kFolderDriveSerialFile);
    d.capacity = ReadNumber(it->path(), kFolderDriveCapacityFile);
    d.fileSystem = ReadFact(it->path(), kFolderDriveFileSystemFile);
    d.freeBytes = ReadNumber(it->path(), kFolderDriveFreeFile);
    drives.push_back(std::move(d));
  }
  std::sort(drives.begin(), drives.end(), [](const DriveInfo& a, const DriveInfo& b) { return a.root < b.root; });
  return drives;
}

// Reports the differences from the last list as arrival and removal events.
void FolderDrives::Rescan() {
  for (const DriveChange& c : seen_.Update(Drives())) Notify(c.event, c.root);
}

// Only a non-hidden folder directly inside folder_ that is not yet ejected can be ejected;
// anything else gives kEjectOpenFailed. The busy marker makes the unmount step report Busy, so it
// is retried per policy_, and a vanished folder counts as Gone. There is no power-off step.
int FolderDrives::Eject(const std::string& root) {
  const fs::path drive = PathOf(WithoutTrailingSeparators(root));
  const std::string name = TextOf(drive.filename());
  std::error_code ec;
  if (name.empty() || name[0] == '.' || WithoutTrailingSeparators(TextOf(drive.parent_path())) != folder_ ||
      !fs::is_directory(drive, ec) || Exists(drive / kFolderDriveEjectedFile)) {
    return kEjectOpenFailed;
  }
  const int code = UnmountAndPowerOff(
      {TextOf(drive)},
      [](const std::string& mountPoint) {
        const fs::path p = PathOf(mountPoint);
        if (!Exists(p)) return UnmountOutcome::Gone;
        return Exists(p / kFolderDriveBusyFile) ? UnmountOutcome::Busy : UnmountOutcome::Done;
      },
      {}, policy_);
  if (code != kEjectOk) return code;
  // The marker is the whole "release": a drive folder that cannot take it stays listed.
  if (Exists(drive) && !WriteText(drive / kFolderDriveEjectedFile, "ejected\n")) return kEjectCloseFailed;
  return kEjectOk;
}

// Returns false only when a folder cannot be created; a failed demo file write is ignored. made is
// filled in once both folders exist.
bool PrepareDemoFolders(const std::string& base, DemoFolders& made) {
  const fs::path root = PathOf(WithoutTrailingSeparators(base));
  const fs::path drives = root / "drives";
  const fs::path files = root / "files";
  std::error_code ec;
  fs::create_directories(drives, ec);
  if (ec) return false;
  fs::create_directories(files, ec);
  if (ec) return false;
  made.drives = TextOf(drives);
  made.files = TextOf(files);

  bool anyDrive = false;
  // Any subfolder, hidden or ejected ones included, counts as a drive, and then no sticks are
  // seeded.
  for (fs::directory_iterator it(drives, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code dirEc;
    if (it->is_directory(dirEc)) anyDrive = true;
  }
  if (!anyDrive) {
    // Three sticks in one hub, so that the demo shows ports and serials as real sticks do.
    const char* const names[][4] = {{"STICK-A", "Demo A", "1-2.1", "DEMO0001"},
                                    {"STICK-B", "Demo B", "1-2.2", "DEMO0002"},
                                    {"STICK-C", "Demo C", "1-2.3", "DEMO0003"}};
    for (const auto& n : names) {
      fs::create_directories(drives / n[0], ec);
      if (ec) return false;
      WriteText(drives / n[0] / kFolderDriveLabelFile, std::string(n[1]) + "\n");
      WriteText(drives / n[0] / kFolderDrivePortFile, std::string(n[2]) + "\n");
      WriteText(drives / n[0] / kFolderDriveSerialFile, std::string(n[3]) + "\n");
    }
  }

  // The sample files are written only into an empty files folder; if the emptiness check fails,
  // none are written.
  if (fs::is_empty(files, ec) && !ec) {
    fs::create_directories(files / "Handouts", ec);
    WriteText(files / "Read me first.txt",
              "These files are here to be copied onto the demo drives.\n"
              "Each drive is a folder next to this one; make a new folder there to plug in another.\n");
    WriteText(files / "Handouts" / "Timetable.txt", "09:00 Welcome\n10:30 Workshops\n12:30 Lunch\n");
    WriteText(files / "Handouts" / "Contacts.csv", "Name,Room\nFront desk,1\nWorkshops,12\n");
  }
  return true;
}

}  // namespace pellaro
