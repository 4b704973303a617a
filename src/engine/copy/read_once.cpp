// Each source file read once for the drives of a batch.
#include "engine/copy/read_once.h"

#include <algorithm>

#include "platform/content_hash.h"

namespace pellaro {

namespace {
// Large files go in pieces of this size: small enough for the per-drive bound to mean something.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
}  // namespace

struct ReadOnce::Record {
  std::size_t file = 0;
  std::uint64_t start = 0;  // where its bytes begin among all bytes handed over
  std::uint64_t size = 0;   // handed over so far
  bool opened = false;
  bool done = false;
  bool copied = false;  // some drive began it
  SourceFacts facts;
  Ending ending;
  std::vector<std::shared_ptr<const Chunk>> chunks;
  std::size_t released = 0;  // chunks before this one were written by every drive that needs them
};

ReadOnce::ReadOnce(const std::vector<Source>& sources, std::size_t first, std::size_t end, std::size_t drives,
                   std::uint64_t bufferPerDrive, bool hash, char sep)
    : sources_(sources), first_(first), end_(end), buffer_(bufferPerDrive), hash_(hash), sep_(sep), reading_(first) {
  drives_.assign(drives, DriveCursor{first});
}

ReadOnce::~ReadOnce() = default;

ReadOnce::Record* ReadOnce::Find(std::size_t file) {
  const auto it = std::lower_bound(records_.begin(), records_.end(), file,
                                   [](const std::unique_ptr<Record>& r, std::size_t f) { return r->file < f; });
  return it != records_.end() && (*it)->file == file ? it->get() : nullptr;
}

bool ReadOnce::Needed(const Record& r) const {
  return std::any_of(drives_.begin(), drives_.end(), [&](const DriveCursor& d) { return !d.left && d.file <= r.file; });
}

std::uint64_t ReadOnce::Held(const DriveCursor& d) const {
  if (d.left) return 0;
  const auto it = std::lower_bound(records_.begin(), records_.end(), d.file,
                                   [](const std::unique_ptr<Record>& r, std::size_t f) { return r->file < f; });
  if (it == records_.end()) return 0;
  const Record& r = **it;
  const std::uint64_t from = r.start + (r.file == d.file && d.copying ? d.taken : 0);
  return produced_ - from;
}

bool ReadOnce::Room(std::uint64_t chunk) const {
  // A drive with nothing waiting for it never stops the reader, whatever the chunk's size.
  return std::all_of(drives_.begin(), drives_.end(), [&](const DriveCursor& d) {
    const std::uint64_t held = Held(d);
    return held == 0 || held + chunk <= buffer_;
  });
}

bool ReadOnce::ReaderMayGo() const {
  if (roomFor_ > 0) return stopNow_ || Room(roomFor_);
  return stop_ || AllPast(reading_) || readAhead_ || Wanted(reading_);
}

void ReadOnce::WakeReader() {
  // Evaluated here, under the lock, so the reader is only woken when it can go on.
  if (readerWaiting_ && ReaderMayGo()) readerCv_.notify_one();
}

bool ReadOnce::Wanted(std::size_t file) const {
  return std::any_of(drives_.begin(), drives_.end(),
                     [&](const DriveCursor& d) { return !d.left && d.file == file && d.copying; });
}

bool ReadOnce::AllPast(std::size_t file) const {
  return std::all_of(drives_.begin(), drives_.end(), [&](const DriveCursor& d) { return d.left || d.file > file; });
}

void ReadOnce::Drop() {
  // The file being read stays whatever the drives do: the reader still writes into it.
  while (!records_.empty() && records_.front()->done && !Needed(*records_.front())) {
    readAhead_ = records_.front()->copied;
    records_.pop_front();
  }
  if (records_.empty()) return;
  // Pieces of the oldest file that every drive needing it has written are let go.
  Record& r = *records_.front();
  std::size_t keep = r.chunks.size();
  for (const DriveCursor& d : drives_) {
    if (d.left || d.file > r.file) continue;
    keep = std::min(keep, d.file == r.file && d.copying ? d.chunk : std::size_t{0});
  }
  for (; r.released < keep; ++r.released) r.chunks[r.released].reset();
}

void ReadOnce::Move(DriveCursor& d, std::size_t file) {
  if (file <= d.file) return;
  d.file = file;
  d.copying = false;
  d.chunk = 0;
  d.taken = 0;
}

void ReadOnce::ReadAll() {
  try {
    ReadFiles();
  } catch (const std::exception& e) {
    // Out of memory, most likely: every drive still waiting is told, none is left hanging.
    std::lock_guard lock(mutex_);
    failure_ = std::string("The copy could not go on: ") + e.what();
    for (auto& r : records_) {
      if (r->done) continue;
      r->ending = Ending{};
      r->ending.error = failure_;
      r->done = true;
    }
    done_ = true;
    drivesCv_.notify_all();
  }
}

void ReadOnce::ReadFiles() {
  ContentHasher* hasher = nullptr;
  std::unique_ptr<ContentHasher> hasherStore;
  for (std::size_t f = first_; f < end_; ++f) {
    std::unique_lock lock(mutex_);
    reading_ = f;
    roomFor_ = 0;
    readerWaiting_ = true;
    readerCv_.wait(lock, [&] { return ReaderMayGo(); });
    readerWaiting_ = false;
    if (stop_) break;
    if (AllPast(f)) continue;
    records_.push_back(std::make_unique<Record>());
    Record& r = *records_.back();
    r.file = f;
    r.start = produced_;
    lock.unlock();

    const Source& source = sources_[f];
    const auto slash = source.path.rfind(sep_);
    const std::string folder = slash == std::string::npos ? std::string() : source.path.substr(0, slash + 1);
    if (!folder.empty() && (!folder_ || folder_->Path() != folder)) {
      std::string why;
      folder_ = OpenFolder::Open(folder, why);  // failing that, the file is opened by its path
    }
    ReadOnceSource in;
    const std::string error =
        folder_ ? in.Open(source.path, folder_.get(), source.path.substr(slash + 1)) : in.Open(source.path);
    if (!error.empty()) {
      lock.lock();
      r.ending.error = error;
      r.ending.fault = in.Fault();
      r.done = true;
      if (drivesWaiting_) drivesCv_.notify_all();
      continue;
    }
    if (hash_) {
      hasherStore = std::make_unique<ContentHasher>();
      hasher = hasherStore.get();
    }
    lock.lock();
    r.facts = in.Facts();
    r.opened = true;
    if (drivesWaiting_) drivesCv_.notify_all();
    lock.unlock();

    const std::uint64_t total = r.facts.size;
    std::uint64_t got = 0;
    std::string readError;
    bool stopped = false;
    while (got < total) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(total - got, kChunkBytes));
      lock.lock();
      if (!Room(want)) {
        // Once held back, the reader goes on when a quarter of a buffer is free, not at every
        // piece written: fewer wake-ups, each followed by a run of reads.
        roomFor_ = std::max<std::uint64_t>(want, std::min<std::uint64_t>(buffer_, buffer_ / 4));
        readerWaiting_ = true;
        readerCv_.wait(lock, [&] { return ReaderMayGo(); });
        readerWaiting_ = false;
      }
      stopped = stopNow_;
      lock.unlock();
      if (stopped) break;
      auto chunk = std::make_shared<Chunk>();
      chunk->bytes.reset(new char[want]);
      const long long n = in.Read(chunk->bytes.get(), want, readError);
      if (n <= 0) break;  // an error, or the end of a source that shrank: told below
      chunk->size = static_cast<std::size_t>(n);
      if (hasher) hasher->Update(chunk->bytes.get(), chunk->size);
      got += chunk->size;
      bytesRead_.fetch_add(chunk->size);
      lock.lock();
      r.chunks.push_back(std::move(chunk));
      r.size = got;
      produced_ += static_cast<std::uint64_t>(n);
      if (drivesWaiting_) drivesCv_.notify_all();
      lock.unlock();
    }
    // A source still being written (or cut short) gives a copy that matches no state of it.
    const bool changed = readError.empty() && !stopped && (got != total || !in.Unchanged());
    in.Close();
    lock.lock();
    r.ending.error = readError;
    if (!readError.empty()) r.ending.fault = in.Fault();
    r.ending.stopped = stopped;
    r.ending.changed = changed;
    r.ending.facts = r.facts;
    if (hasher && readError.empty() && !stopped && !changed) {
      r.ending.hashed = true;
      r.ending.hash = hasher->Final();
    }
    r.done = true;
    Drop();
    if (drivesWaiting_) drivesCv_.notify_all();
    if (stopped) break;
  }
  std::lock_guard lock(mutex_);
  done_ = true;
  drivesCv_.notify_all();
}

void ReadOnce::Stop(bool now) {
  std::lock_guard lock(mutex_);
  stop_ = true;
  stopNow_ = stopNow_ || now;
  readerCv_.notify_all();
  drivesCv_.notify_all();
}

void ReadOnce::Reach(std::size_t drive, std::size_t file) {
  std::lock_guard lock(mutex_);
  Move(drives_[drive], file);
  Drop();
  WakeReader();
}

void ReadOnce::Leave(std::size_t drive) {
  std::lock_guard lock(mutex_);
  drives_[drive].left = true;
  Drop();
  WakeReader();
}

bool ReadOnce::Begin(std::size_t drive, std::size_t file, SourceFacts& facts, Ending& ending) {
  std::unique_lock lock(mutex_);
  DriveCursor& d = drives_[drive];
  Move(d, file);
  d.copying = true;
  WakeReader();
  Record* r = nullptr;
  ++drivesWaiting_;
  drivesCv_.wait(lock, [&] {
    r = Find(file);
    return (r && (r->opened || r->done)) || (!r && (done_ || reading_ > file));
  });
  --drivesWaiting_;
  if (!r) {
    // The reader ended (a stop) before it came to this file; never a file passed by, as a
    // drive at it keeps the reader from passing.
    ending = Ending{};
    ending.stopped = done_ && failure_.empty();
    if (!ending.stopped) ending.error = failure_.empty() ? "Cannot read " + sources_[file].path + ": it was not read." : failure_;
    return false;
  }
  r->copied = true;
  if (!r->opened) {
    ending = r->ending;
    return false;
  }
  facts = r->facts;
  return true;
}

bool ReadOnce::Next(std::size_t drive, std::shared_ptr<const Chunk>& data, Ending& ending) {
  data.reset();  // the last piece is written: it may go
  std::unique_lock lock(mutex_);
  DriveCursor& d = drives_[drive];
  Record* r = Find(d.file);
  if (!r) {
    ending = Ending{};
    ending.error = "Cannot read " + sources_[d.file].path + ": it was not read.";
    return false;
  }
  if (d.chunk >= r->chunks.size() && !r->done) {
    ++drivesWaiting_;
    drivesCv_.wait(lock, [&] { return d.chunk < r->chunks.size() || r->done; });
    --drivesWaiting_;
  }
  if (d.chunk < r->chunks.size()) {
    data = r->chunks[d.chunk];
    ++d.chunk;
    d.taken += data->size;
    if (records_.front().get() == r) Drop();
    WakeReader();
    return true;
  }
  ending = r->ending;
  return false;
}

}  // namespace pellaro
