// What flushing every file costs on many small files, against one filesystem sync at the end.
//
//   fsync_bench [--dest DIR] [--files N] [--kb K]
// Cases: the copy routine writing new files (no flush per file; one sync at the end), the copy
// routine replacing existing files (each flushed before its rename), and plain writes with and
// without fsync per file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_files.h"
#include "platform/file_copy.h"

namespace fs = std::filesystem;
using namespace pellaro;
using namespace pellaro::bench;

int main(int argc, char** argv) {
  std::string dest = fs::temp_directory_path().string();
  int files = 2000;
  std::uint64_t kb = 4;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--dest") dest = argv[i + 1];
    else if (a == "--files") files = std::atoi(argv[i + 1]);
    else if (a == "--kb") kb = std::strtoull(argv[i + 1], nullptr, 10);
  }
  std::random_device rd;
  const std::string root = dest + "/pellaro-fsync-" + std::to_string(rd());
  const std::vector<std::string> sources = MakeFileSet(root + "/src", FileSet{0, 0, files, kb << 10});
  const std::string out = root + "/out";
  fs::create_directories(out);
  PlatformSyncFilesystem(root);
  std::printf("%d files of %llu KB under %s\n", files, static_cast<unsigned long long>(kb), dest.c_str());

  auto report = [&](const char* what, double seconds) {
    std::printf("%-52s %8.3f s  %7.3f ms a file\n", what, seconds, seconds * 1000.0 / files);
    std::fflush(stdout);
  };
  auto target = [&](size_t i) { return out + "/" + fs::path(sources[i]).filename().string(); };

  {
    Stopwatch w;
    for (size_t i = 0; i < sources.size(); ++i) PlatformCopyFile(sources[i], target(i), {});
    PlatformSyncFilesystem(out);
    report("copy routine, new files, one sync at the end", w.Seconds());
  }
  {
    Stopwatch w;
    for (size_t i = 0; i < sources.size(); ++i) PlatformCopyFile(sources[i], target(i), {});
    PlatformSyncFilesystem(out);
    report("copy routine, replacing files (flush each)", w.Seconds());
  }
  const std::string block(kb << 10, 'x');
  for (const bool flushEach : {false, true}) {
    fs::remove_all(out);
    fs::create_directories(out);
    PlatformSyncFilesystem(out);
    Stopwatch w;
    for (size_t i = 0; i < sources.size(); ++i) {
      const int fd = ::open(target(i).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) continue;
      if (::write(fd, block.data(), block.size()) < 0) std::perror("write");
      if (flushEach) ::fsync(fd);
      ::close(fd);
    }
    PlatformSyncFilesystem(out);
    report(flushEach ? "plain writes, fsync each" : "plain writes, one sync at the end", w.Seconds());
  }
  fs::remove_all(root);
  return 0;
}
