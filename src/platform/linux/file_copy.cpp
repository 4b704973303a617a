// Linux file copy: into a temporary file beside the destination, then renamed over it.
#include "platform/file_copy.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "platform/content_hash.h"
#include "platform/file_stream.h"

extern char** environ;

namespace pellaro {

namespace {

constexpr size_t kRangeChunk = size_t{4} << 20;   // per copy_file_range call: progress and cancel
constexpr size_t kBufferSize = size_t{1} << 20;   // read/write fallback
// Written data is handed to the device every this many bytes and at the end of each file, so a
// slow stick is busy from the first byte instead of idling until the group flush.
constexpr std::uint64_t kWritebackChunk = std::uint64_t{8} << 20;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes and reports the close's own failure (delayed write errors show up here).
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 ? ::close(fd) : 0;
  }

 private:
  int fd_;
};

// Errors in words a user can act on; the system's own text for the rest.
std::string Reason(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
      return "The drive is full.";
    case EROFS:
      return "The drive is read-only.";
    case EACCES:
    case EPERM:
      return "Permission denied.";
    case EIO:
    case ENODEV:
    case ENXIO:
      return "Input/output error (was the drive removed?).";
    case EFBIG:
      return "The file is too large for the drive's filesystem (FAT32 holds files up to 4 GB).";
    case ENAMETOOLONG:
      return "The name is too long for the drive's filesystem.";
    case EINVAL:
      return "The name is not allowed on the drive's filesystem.";
    default:
      return std::strerror(err);
  }
}

// The kind of a failure to write a copy; a failure to read is the source's.
CopyFault WriteFault(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
      return CopyFault::DriveFull;
    case EROFS:
      return CopyFault::DriveReadOnly;
    case EIO:
    case ENODEV:
    case ENXIO:
      return CopyFault::DriveGone;
    default:
      return CopyFault::Other;
  }
}

CopyOutcome Fail(const std::string& what, int err) {
  return CopyOutcome{false, false, what + ": " + Reason(err), WriteFault(err)};
}
CopyOutcome FailReading(const std::string& source, int err) {
  return CopyOutcome{false, false, "Cannot read " + source + ": " + Reason(err), CopyFault::SourceUnreadable};
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Opens a fresh temporary file in the folder `dirFd` (AT_FDCWD: `name` is made below `folder`);
// short hidden names fit every filesystem's limits.
int OpenTemporaryAt(int dirFd, const std::string& folder, std::string& name, int& err, mode_t mode = 0600) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    name = ".pellaro-" + std::string(suffix) + ".part";
    if (dirFd == AT_FDCWD) name = folder + (folder.back() == '/' ? "" : "/") + name;
    const int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      err = errno;
      return -1;
    }
  }
  err = EEXIST;
  return -1;
}

int OpenTemporary(const std::string& folder, std::string& name, int& err) {
  return OpenTemporaryAt(AT_FDCWD, folder, name, err);
}

// Copies the rest of `in` into `out` from the current offsets; 0 on success, else an errno value.
// `cancelled` is set when the progress report asked to stop.
// With a `hasher`, the bytes pass through here (no in-kernel copy) so one read serves both.
int CopyData(int in, int out, std::uint64_t total, const CopyProgressFn& progress, std::uint64_t& done,
             bool& cancelled, bool& readFailed, ContentHasher* hasher, bool byHand, bool& rangeRefused) {
  bool useRange = hasher == nullptr && !byHand;
  std::unique_ptr<char[]> buffer;
  std::uint64_t handedOver = 0;  // bytes whose writeback has been started
  // Starts the writeback without waiting for it; a filesystem that cannot is flushed later all the same.
  const auto startWriteback = [&] {
    if (done > handedOver) {
      ::sync_file_range(out, static_cast<off_t>(handedOver), static_cast<off_t>(done - handedOver), SYNC_FILE_RANGE_WRITE);
      handedOver = done;
    }
  };
  for (;;) {
    if (progress && !progress(done, total)) {
      cancelled = true;
      return ECANCELED;
    }
    // No call to learn the end: a source that grew since it was looked up has a new size and
    // time, which the check after the copy finds.
    if (done >= total) break;
    ssize_t n = -1;
    if (useRange) {
      n = ::copy_file_range(in, nullptr, out, nullptr, kRangeChunk, 0);
      if (n < 0) {
        const int e = errno;
        if (e == EINTR) continue;
        // Not offered between these two files (other filesystem, old kernel): copy by hand.
        if (e == EXDEV || e == EINVAL || e == ENOSYS || e == EOPNOTSUPP || e == EBADF || e == EPERM) {
          useRange = false;
          rangeRefused = done == 0;  // refused from the start: it will be for the next file too
          continue;
        }
        return e;
      }
      if (n == 0 && done < total) {
        // Some filesystems answer 0 instead of copying: confirm the end by reading.
        useRange = false;
        continue;
      }
    } else {
      if (!buffer) buffer.reset(new char[kBufferSize]);
      n = ::read(in, buffer.get(), kBufferSize);
      if (n < 0) {
        if (errno == EINTR) continue;
        readFailed = true;
        return errno;
      }
      if (hasher) hasher->Update(buffer.get(), static_cast<size_t>(n));
      for (ssize_t written = 0; written < n;) {
        const ssize_t w = ::write(out, buffer.get() + written, static_cast<size_t>(n - written));
        if (w < 0) {
          if (errno == EINTR) continue;
          return errno;
        }
        written += w;
      }
    }
    if (n == 0) break;  // end of the source as it is now
    done += static_cast<std::uint64_t>(n);
    if (done - handedOver >= kWritebackChunk) startWriteback();
  }
  startWriteback();
  if (progress) progress(done, total);  // the last report; its answer no longer matters
  return 0;
}

}  // namespace

CopyOutcome PlatformCopyFile(const std::string& source, const std::string& destination,
                             const CopyProgressFn& progress) {
  return PlatformCopyFileWith(source, destination, progress, CopyMode{});
}

CopyOutcome PlatformCopyFileWith(const std::string& source, const std::string& destination,
                                 const CopyProgressFn& progress, CopyMode mode) {
  // The source is opened first: a source that is gone leaves the destination untouched.
  // Non-blocking: a pipe swapped in for a file is refused below instead of waiting for a writer.
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (in.get() < 0) {
    const int e = errno;
    if (e == ENOENT) {
      return CopyOutcome{false, false, "Cannot read " + source + ": The source file does not exist.", CopyFault::SourceMissing};
    }
    return FailReading(source, e);
  }
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return FailReading(source, errno);
  if (S_ISDIR(st.st_mode)) {
    return CopyOutcome{false, false, "Cannot copy " + source + ": It is a folder, not a file.", CopyFault::NotAFile};
  }
  if (!S_ISREG(st.st_mode)) {
    return CopyOutcome{false, false, "Cannot copy " + source + ": It is not a regular file.", CopyFault::NotAFile};
  }
  const auto total = static_cast<std::uint64_t>(st.st_size);
  if (total >= kRangeChunk) ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);  // not worth a call for small files

  struct stat dst {};
  const bool replacing = ::lstat(destination.c_str(), &dst) == 0;
  if (replacing && S_ISDIR(dst.st_mode)) {
    return CopyOutcome{false, false, "Cannot write " + destination + ": A folder of that name is in the way."};
  }

  const std::string folder = FolderOf(destination);
  std::string temporary;
  int err = 0;
  Fd out(OpenTemporary(folder, temporary, err));
  if (out.get() < 0) {
    if (err == ENOENT) {
      return CopyOutcome{false, false, "Cannot write " + destination + ": The destination folder does not exist."};
    }
    return Fail("Cannot write " + destination, err);
  }
  auto abandon = [&](CopyOutcome outcome) {
    out.reset();
    ::unlink(temporary.c_str());
    return outcome;
  };

  // Reserving the space of a large file up front fails fast on a full drive or a file too large
  // for it, before minutes of writing; where the filesystem cannot reserve, the copy finds out
  // while writing. Small files are not worth the extra call.
  bool reserved = false;
  if (total >= kRangeChunk) {
    reserved = ::fallocate(out.get(), 0, 0, static_cast<off_t>(total)) == 0;
    const int e = errno;
    if (!reserved && (e == ENOSPC || e == EFBIG || e == EDQUOT)) return abandon(Fail("Cannot write " + destination, e));
  }

  std::uint64_t done = 0;
  bool cancelled = false;
  bool readFailed = false;
  ContentHasher hasher;
  bool rangeRefused = false;
  if (const int e = CopyData(in.get(), out.get(), total, progress, done, cancelled, readFailed,
                             mode.hash ? &hasher : nullptr, mode.byHand, rangeRefused)) {
    if (cancelled) return abandon(CopyOutcome{false, true, "Cancelled"});
    return abandon(readFailed ? FailReading(source, e) : Fail("Cannot write " + destination, e));
  }
  // A source still being written (or cut short) gives a copy that matches no state of it.
  struct stat after {};
  if (::fstat(in.get(), &after) != 0 || after.st_size != st.st_size || after.st_mtim.tv_sec != st.st_mtim.tv_sec ||
      after.st_mtim.tv_nsec != st.st_mtim.tv_nsec || done != total) {
    return abandon(CopyOutcome{false, false, kSourceChanged, CopyFault::SourceChanged});
  }
  // The reservation may be longer than what was read if the source shrank meanwhile.
  if (reserved && ::ftruncate(out.get(), static_cast<off_t>(done)) != 0) {
    return abandon(Fail("Cannot write " + destination, errno));
  }

  ::fchmod(out.get(), st.st_mode & 07777 & ~mode_t{S_ISUID | S_ISGID});  // filesystems without modes refuse: fine
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(out.get(), times);
  // A file under its final name must be complete: staged copies are flushed with their group
  // (one filesystem flush) before they are published; a lone copy is flushed before its rename.
  if (!mode.stage && ::fdatasync(out.get()) != 0) return abandon(Fail("Cannot write " + destination, errno));
  if (out.close() != 0) {
    const int e = errno;
    ::unlink(temporary.c_str());
    return Fail("Cannot write " + destination, e);
  }
  CopyOutcome outcome{true, false, {}};
  outcome.inSystemCopyRefused = rangeRefused;
  if (mode.hash) {
    outcome.hashed = true;
    outcome.hash = hasher.Final();
  }
  if (mode.stage) {
    outcome.staged = temporary;
    return outcome;
  }
  if (const std::string error = PlatformPublishFile(temporary, destination); !error.empty()) {
    return CopyOutcome{false, false, error};
  }
  return outcome;
}

std::string PlatformPublishFile(const std::string& staged, const std::string& destination) {
  if (::rename(staged.c_str(), destination.c_str()) == 0) return {};
  const int e = errno;
  ::unlink(staged.c_str());
  return Fail("Cannot write " + destination, e).error;
}

void PlatformDiscardFile(const std::string& staged) { ::unlink(staged.c_str()); }

FileStamp PlatformFileStamp(const std::string& path, bool followLinks) {
  FileStamp stamp;
  struct stat st {};
  if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return stamp;
  stamp.found = true;
  stamp.regular = S_ISREG(st.st_mode);
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

namespace {

HashOutcome HashFd(int fd, const std::string& path, bool direct) {
  constexpr size_t kAlign = 4096;
  std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::aligned_alloc(kAlign, kBufferSize)), &std::free);
  if (!buffer) return HashOutcome{false, {}, "Cannot read " + path + ": out of memory"};
  ContentHasher hasher;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.get(), kBufferSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      return HashOutcome{false, {}, "Cannot read " + path + ": " + Reason(errno)};
    }
    if (n == 0) break;
    hasher.Update(buffer.get(), static_cast<size_t>(n));
    // Direct reads come in whole blocks: a short one is the end of the file.
    if (direct && static_cast<size_t>(n) % kAlign != 0) break;
  }
  return HashOutcome{true, hasher.Final(), {}};
}

}  // namespace

HashOutcome PlatformHashFile(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return HashOutcome{false, {}, "Cannot read " + path + ": " + Reason(errno)};
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return HashFd(fd.get(), path, false);
}

HashOutcome PlatformReadBackHash(const std::string& path) {
  // Direct reads bypass the page cache and fetch from the device; where the filesystem does
  // not offer them, the file's clean cached pages are dropped before an ordinary read.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECT));
  if (fd.get() >= 0) {
    HashOutcome direct = HashFd(fd.get(), path, true);
    if (direct.ok) return direct;
  }
  fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return HashOutcome{false, {}, "Cannot read " + path + ": " + Reason(errno)};
  if (::fdatasync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) {
    return HashOutcome{false, {}, "Cannot read " + path + ": " + Reason(errno)};
  }
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
  return HashFd(fd.get(), path, false);
}

std::string PlatformVolumeIdentity(const std::string& root) {
  struct statx sx {};
  if (::statx(AT_FDCWD, root.c_str(), 0, STATX_INO | STATX_MNT_ID, &sx) != 0) return {};
  std::string id = std::to_string(sx.stx_dev_major) + ":" + std::to_string(sx.stx_dev_minor) + ":" +
                   std::to_string(sx.stx_ino);
  // The mount's own number tells a remount of the same device apart.
  if (sx.stx_mask & STATX_MNT_ID) id += ":" + std::to_string(sx.stx_mnt_id);
  return id;
}

FilesystemFacts PlatformFilesystemFacts(const std::string& root) {
  FilesystemFacts facts;
  struct statfs fs {};
  if (::statfs(root.c_str(), &fs) != 0) return facts;
  facts.freeKnown = true;
  facts.freeBytes = static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_bsize);
  // The kernel's magic numbers of the filesystems sticks come with, and a few others.
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44: facts.type = "vfat"; break;
    case 0x2011BAB0: facts.type = "exfat"; break;
    case 0x5346544e: facts.type = "ntfs"; break;
    case 0x7366746e: facts.type = "ntfs3"; break;
    case 0xEF53: facts.type = "ext4"; break;
    case 0x9123683E: facts.type = "btrfs"; break;
    case 0x58465342: facts.type = "xfs"; break;
    case 0x01021994: facts.type = "tmpfs"; break;
    default: break;
  }
  return facts;
}

bool PlatformSyncFilesystem(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  return ::syncfs(fd.get()) == 0;
}

bool PlatformOpenExternal(const std::string& target) {
  char opener[] = "xdg-open";
  std::string arg = target;
  char* argv[] = {opener, arg.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) return false;
  // The opener may take its time (or wait for the application); reap it off this thread.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

// ---- One read for several drives -------------------------------------------------------------

namespace {

// Permission bits a new file keeps of those it asks for; -1 when not known. Read once: umask()
// itself would change it for every thread for a moment.
int CreationMask() {
  static const int mask = [] {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Umask:", 0) == 0) return static_cast<int>(std::strtol(line.c_str() + 6, nullptr, 8));
    }
    return -1;
  }();
  return mask;
}

constexpr mode_t kKeptModeBits = 07777 & ~mode_t{S_ISUID | S_ISGID};

timespec TimeOf(std::int64_t ns) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(ns / 1000000000);
  t.tv_nsec = static_cast<long>(ns % 1000000000);
  if (t.tv_nsec < 0) {
    t.tv_nsec += 1000000000;
    --t.tv_sec;
  }
  return t;
}

std::int64_t NanosecondsOf(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// A copy at least this long hands its data to the device when it is finished; smaller ones go
// with their group's flush, which comes after a few hundred of them at most.
constexpr std::uint64_t kHandOverAtEnd = std::uint64_t{256} << 10;

}  // namespace

bool PlatformReadOnceOffered() { return true; }

OpenFolder::~OpenFolder() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::shared_ptr<OpenFolder> OpenFolder::Open(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = Reason(errno);
    return nullptr;
  }
  std::shared_ptr<OpenFolder> folder(new OpenFolder);
  folder->handle_ = fd;
  folder->path_ = path;
  return folder;
}

std::shared_ptr<OpenFolder> OpenFolder::Make(const std::string& name, const std::string& path, std::string& error) const {
  const int dir = static_cast<int>(handle_);
  bool fresh = ::mkdirat(dir, name.c_str(), 0777) == 0;
  if (!fresh && errno != EEXIST) {
    error = Reason(errno);
    return nullptr;
  }
  // Not following a link: a link in the way is refused, as making the folder would have been.
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    error = e == ENOTDIR || e == ELOOP ? "A file of that name is in the way." : Reason(e);
    return nullptr;
  }
  std::shared_ptr<OpenFolder> folder(new OpenFolder);
  folder->handle_ = fd;
  folder->path_ = path;
  folder->fresh_ = fresh;
  return folder;
}

FileStamp OpenFolder::Stamp(const std::string& name) const {
  FileStamp stamp;
  struct stat st {};
  if (::fstatat(static_cast<int>(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return stamp;
  stamp.found = true;
  stamp.regular = S_ISREG(st.st_mode);
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.modified = NanosecondsOf(st.st_mtim);
  return stamp;
}

std::string OpenFolder::Publish(const std::string& stagedName, const std::string& name,
                                const std::string& destination) const {
  const int dir = static_cast<int>(handle_);
  if (::renameat(dir, stagedName.c_str(), dir, name.c_str()) == 0) return {};
  const int e = errno;
  ::unlinkat(dir, stagedName.c_str(), 0);
  // The one look-up a fresh copy needs of its destination is left to this rare case.
  if (e == EISDIR || e == ENOTEMPTY || e == EEXIST) {
    return "Cannot write " + destination + ": A folder of that name is in the way.";
  }
  return Fail("Cannot write " + destination, e).error;
}

void OpenFolder::Discard(const std::string& stagedName) const {
  ::unlinkat(static_cast<int>(handle_), stagedName.c_str(), 0);
}

ReadOnceSource::~ReadOnceSource() { Close(); }

void ReadOnceSource::Close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

std::string ReadOnceSource::Open(const std::string& path, const OpenFolder* folder, const std::string& name) {
  Close();
  path_ = path;
  // Non-blocking: a pipe swapped in for a file is refused below instead of waiting for a writer.
  const int dir = folder ? static_cast<int>(folder->handle_) : AT_FDCWD;
  const int fd = ::openat(dir, folder ? name.c_str() : path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int e = errno;
    fault_ = e == ENOENT ? CopyFault::SourceMissing : CopyFault::SourceUnreadable;
    if (e == ENOENT) return "Cannot read " + path + ": The source file does not exist.";
    return FailReading(path, e).error;
  }
  handle_ = fd;
  struct stat st {};
  fault_ = CopyFault::SourceUnreadable;
  if (::fstat(fd, &st) != 0) return FailReading(path, errno).error;
  fault_ = CopyFault::NotAFile;
  if (S_ISDIR(st.st_mode)) return "Cannot copy " + path + ": It is a folder, not a file.";
  if (!S_ISREG(st.st_mode)) return "Cannot copy " + path + ": It is not a regular file.";
  fault_ = CopyFault::Other;
  facts_.size = static_cast<std::uint64_t>(st.st_size);
  facts_.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
  facts_.accessed = NanosecondsOf(st.st_atim);
  facts_.modified = NanosecondsOf(st.st_mtim);
  // The caller reads ahead into memory of its own, a piece at a time, and may wait between
  // pieces for slow drives: pages the system read ahead meanwhile would be the first to go when
  // memory is tight, and be read again. Small files are not worth the call.
  if (facts_.size >= kRangeChunk) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  return {};
}

long long ReadOnceSource::Read(char* buffer, std::size_t size, std::string& error) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    fault_ = CopyFault::SourceUnreadable;
    error = FailReading(path_, errno).error;
    return -1;
  }
}

bool ReadOnceSource::Unchanged() const {
  struct stat st {};
  return ::fstat(static_cast<int>(handle_), &st) == 0 && static_cast<std::uint64_t>(st.st_size) == facts_.size &&
         NanosecondsOf(st.st_mtim) == facts_.modified;
}

StagedCopy::~StagedCopy() {
  if (!finished_) Abandon();
}

std::string StagedCopy::Create(const OpenFolder& folder, const std::string& destination, const SourceFacts& facts) {
  Abandon();
  folder_ = folder.handle_;
  destination_ = destination;
  size_ = facts.size;
  written_ = 0;
  handedOver_ = 0;
  finished_ = false;
  // Made with the source's permissions where the creation mask keeps them all: no change later.
  const mode_t wanted = static_cast<mode_t>(facts.mode) & kKeptModeBits;
  const int mask = CreationMask();
  modeSet_ = mask >= 0 && (wanted & static_cast<mode_t>(mask)) == 0 && (wanted & 0600) == 0600 && wanted == (wanted & 0777);
  int err = 0;
  const int fd = OpenTemporaryAt(static_cast<int>(folder_), folder.path_, stagedName_, err, modeSet_ ? wanted : 0600);
  if (fd < 0) {
    stagedName_.clear();
    fault_ = WriteFault(err);
    if (err == ENOENT) return "Cannot write " + destination + ": The destination folder does not exist.";
    return Fail("Cannot write " + destination, err).error;
  }
  handle_ = fd;
  // As the one-drive copy: a large file's space is reserved first, so a full drive fails fast.
  reserved_ = false;
  if (size_ >= kRangeChunk) {
    reserved_ = ::fallocate(fd, 0, 0, static_cast<off_t>(size_)) == 0;
    const int e = errno;
    if (!reserved_ && (e == ENOSPC || e == EFBIG || e == EDQUOT)) {
      Abandon();
      fault_ = WriteFault(e);
      return Fail("Cannot write " + destination, e).error;
    }
  }
  return {};
}

std::string StagedCopy::Write(const char* data, std::size_t size) {
  const int fd = static_cast<int>(handle_);
  for (std::size_t done = 0; done < size;) {
    const ssize_t w = ::write(fd, data + done, size - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      fault_ = WriteFault(errno);
      return Fail("Cannot write " + destination_, errno).error;
    }
    done += static_cast<std::size_t>(w);
  }
  written_ += size;
  if (written_ - handedOver_ >= kWritebackChunk) {
    ::sync_file_range(fd, static_cast<off_t>(handedOver_), static_cast<off_t>(written_ - handedOver_), SYNC_FILE_RANGE_WRITE);
    handedOver_ = written_;
  }
  return {};
}

std::string StagedCopy::Finish(const SourceFacts& facts) {
  const int fd = static_cast<int>(handle_);
  if (reserved_ && written_ != size_ && ::ftruncate(fd, static_cast<off_t>(written_)) != 0) {
    fault_ = WriteFault(errno);
    const std::string error = Fail("Cannot write " + destination_, errno).error;
    Abandon();
    return error;
  }
  if (!modeSet_) ::fchmod(fd, static_cast<mode_t>(facts.mode) & kKeptModeBits);  // filesystems without modes refuse: fine
  const struct timespec times[2] = {TimeOf(facts.accessed), TimeOf(facts.modified)};
  ::futimens(fd, times);
  if (written_ >= kHandOverAtEnd && written_ > handedOver_) {
    ::sync_file_range(fd, static_cast<off_t>(handedOver_), static_cast<off_t>(written_ - handedOver_), SYNC_FILE_RANGE_WRITE);
  }
  handle_ = -1;
  if (::close(fd) != 0) {  // delayed write errors show up here
    fault_ = WriteFault(errno);
    const std::string error = Fail("Cannot write " + destination_, errno).error;
    Abandon();
    return error;
  }
  finished_ = true;
  return {};
}

void StagedCopy::Abandon() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
  if (!stagedName_.empty() && folder_ >= 0 && !finished_) ::unlinkat(static_cast<int>(folder_), stagedName_.c_str(), 0);
  stagedName_.clear();
  finished_ = false;
}

}  // namespace pellaro
