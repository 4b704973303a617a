// Each source file read once for the drives of a batch: one reader walks the files in the order
// the drives copy them and hands every chunk to all of them. What a drive has not written yet
// waits in memory, at most `bufferPerDrive` bytes ahead of the drive that is furthest behind, so
// a slow drive holds the others back by at most that much. A file no drive asks for (every
// drive holds it already, or has given up) is not read at all.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_stream.h"

namespace pellaro {

class ReadOnce {
 public:
  struct Source {
    std::string path;
    std::uint64_t size = 0;  // as scanned; the read goes by what the file holds when opened
  };
  // What a drive gets of one file at its end.
  struct Ending {
    std::string error;     // could not be opened or read: the failure, in words a user can act on
    bool changed = false;  // size or time differed between the start and the end of the read
    bool stopped = false;  // not read: a stop or a cancel came first
    CopyFault fault = CopyFault::Other;  // the kind of `error`
    SourceFacts facts;
    bool hashed = false;
    ContentHash hash;
  };
  // A piece of a file, shared by the drives that write it.
  struct Chunk {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
  };
  // Hands over the files with indices [first, end) of `sources` (paths in `sep`) to `drives` drives.
  ReadOnce(const std::vector<Source>& sources, std::size_t first, std::size_t end, std::size_t drives,
           std::uint64_t bufferPerDrive, bool hash, char sep);
  ~ReadOnce();
  ReadOnce(const ReadOnce&) = delete;
  ReadOnce& operator=(const ReadOnce&) = delete;

  // The reader: reads until every file was handed over or skipped, or until Stop. Runs on a
  // thread of its own.
  void ReadAll();
  // No new file is started; with `now`, the file being read ends too. Drives that wait for a
  // file not read are told `stopped`.
  void Stop(bool now);

  // Drive side. Drive `drive` will ask for no file before `file`.
  void Reach(std::size_t drive, std::size_t file);
  // Drive `drive` will ask for nothing more.
  void Leave(std::size_t drive);

  // Drive `drive` copies file `file` (moving it there as Reach does): waits for the file to be
  // opened and says how it starts. False when the file ended before any byte was read (opening
  // it failed, or a stop): `ending` says why.
  bool Begin(std::size_t drive, std::size_t file, SourceFacts& facts, Ending& ending);
  // The next chunk of the file begun: true with `data` set, or false at its end with `ending`.
  // The chunk stays valid until the next call for this drive.
  bool Next(std::size_t drive, std::shared_ptr<const Chunk>& data, Ending& ending);

  // Bytes read from the sources so far (each file's bytes once, whatever the number of drives).
  std::uint64_t BytesRead() const { return bytesRead_.load(); }

 private:
  struct Record;
  struct DriveCursor {
    std::size_t file;      // asks for no file before this one
    bool copying = false;  // copying `file` (Begin was called for it)
    std::size_t chunk = 0;          // next chunk of `file`
    std::uint64_t taken = 0;        // bytes of `file` handed to it
    bool left = false;
  };

  void ReadFiles();
  Record* Find(std::size_t file);
  bool Needed(const Record& r) const;
  std::uint64_t Held(const DriveCursor& d) const;
  bool Room(std::uint64_t chunk) const;
  bool Wanted(std::size_t file) const;
  bool ReaderMayGo() const;
  void WakeReader();
  bool AllPast(std::size_t file) const;
  void Drop();
  void Move(DriveCursor& d, std::size_t file);

  const std::vector<Source>& sources_;
  const std::size_t first_;
  const std::size_t end_;
  const std::uint64_t buffer_;
  const bool hash_;
  const char sep_;

  mutable std::mutex mutex_;
  std::condition_variable readerCv_;  // the reader waits for a drive
  std::condition_variable drivesCv_;  // drives wait for the reader
  bool readerWaiting_ = false;
  std::uint64_t roomFor_ = 0;     // while the reader waits for room: for how many bytes; else 0
  std::size_t drivesWaiting_ = 0;
  std::deque<std::unique_ptr<Record>> records_;  // read and still needed, in file order
  std::vector<DriveCursor> drives_;
  std::size_t reading_;           // the file the reader is at
  std::uint64_t produced_ = 0;    // bytes handed over in all, the position of the next byte
  bool readAhead_ = false;        // the last file settled was copied by some drive: go on without waiting
  bool stop_ = false;
  bool stopNow_ = false;
  bool done_ = false;             // the reader has ended
  std::string failure_;           // why the reader ended before its last file
  std::atomic<std::uint64_t> bytesRead_{0};

  std::shared_ptr<OpenFolder> folder_;  // the source folder of the last file, held open
};

}  // namespace pellaro
