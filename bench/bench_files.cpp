// Workload helpers of the copy benchmarks: file sets, timing, folder sizes.
#include "bench_files.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

extern char** environ;

namespace fs = std::filesystem;

namespace pellaro::bench {

std::vector<std::string> MakeFileSet(const std::string& folder, const FileSet& set) {
  std::vector<std::string> files;
  // The fixed seed 7 makes every run write the same bytes.
  std::mt19937_64 random(7);
  std::string block(1 << 20, '\0');
  // One 1 MiB block of pseudo-random bytes is the content source for every file, big and small.
  for (char& c : block) c = static_cast<char>(random());
  fs::create_directories(folder + "/big");
  for (int i = 0; i < set.bigFiles; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/big/b%02d.bin", i);
    std::ofstream out(folder + name, std::ios::binary);
    // Each big file is written in chunks of at most 1 MiB, so 16 MiB takes 16 writes, and a size
    // that is not a whole number of MiB ends with a shorter write.
    for (std::uint64_t left = set.bigBytes; left > 0;) {
      const auto n = static_cast<std::streamsize>(std::min<std::uint64_t>(left, block.size()));
      out.write(block.data(), n);
      left -= static_cast<std::uint64_t>(n);
    }
    files.push_back(folder + name);
  }
  for (int i = 0; i < set.smallFiles; ++i) {
    char sub[64];
    std::snprintf(sub, sizeof sub, "/small/%02d", i / 100);
    // A new subfolder starts every 100 files: files 0 to 99 go in small/00, and 100 to 199 in
    // small/01.
    if (i % 100 == 0) fs::create_directories(folder + sub);
    char name[64];
    std::snprintf(name, sizeof name, "/s%05d.txt", i);
    std::ofstream out(folder + sub + name, std::ios::binary);
    // The start offset (i * 977) mod (1 MiB - smallBytes) keeps the slice inside the block. For
    // example, i = 3 starts at 2931. smallBytes must be below 1 MiB.
    out.write(block.data() + (i * 977) % (block.size() - set.smallBytes), static_cast<std::streamsize>(set.smallBytes));
    files.push_back(folder + sub + name);
  }
  return files;
}

Tally Count(const std::string& folder) {
  Tally t;
  std::error_code ec;
  // The error_code overloads end the walk at the first error instead of throwing, so a missing
  // folder gives a zero tally.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file()) {
      ++t.files;
      t.bytes += it->file_size();
    }
  }
  return t;
}

int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that was killed by a signal also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Rate(std::uint64_t bytes, double seconds) {
  char text[64];
  // Rates are in decimal megabytes, so 50,000,000 bytes in 2 s gives "25.0 MB/s". A time of zero
  // or less prints 0.0 instead of dividing.
  std::snprintf(text, sizeof text, "%.1f MB/s", seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0);
  return text;
}

std::string NextArgument(int argc, char** argv, int& i) {
  if (i + 1 >= argc) {
    std::fprintf(stderr, "%s needs a value\n", argv[i]);
    std::exit(2);
  }
  return argv[++i];
}

}  // namespace pellaro::bench
