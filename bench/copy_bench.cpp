// Copies one file set onto N destination folders: the engine (drives one after another, and a
// batch of all drives side by side) against cp -r once per destination, one after another and
// all at once. Every figure includes flushing the destinations (one filesystem sync each).
//
//   copy_bench [--dest DIR] [--drives N] [--full] [--big N --big-mb MB --small N --small-kb KB]
//              [--rows] [--modes cp-seq,cp-par,engine-seq,engine-batch]
// --dest picks the filesystem (a disk folder, or /dev/shm for tmpfs); --full is the large set
// (8 x 256 MB and 20,000 small files); --rows lists every file as a source row of its own
// instead of one folder row.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include "bench_files.h"
#include "copy/copy_run.h"
#include "platform/file_copy.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace pellaro;
using namespace pellaro::bench;

namespace {

struct Options {
  std::string dest = fs::temp_directory_path().string();
  int drives = 4;
  FileSet set;
  bool rows = false;
  std::set<std::string> modes = {"cp-seq", "cp-par", "engine-seq", "engine-batch"};
};

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--dest") o.dest = next();
    else if (a == "--drives") o.drives = std::stoi(next());
    else if (a == "--full") o.set = FileSet{8, 256ull << 20, 20000, 4096};
    else if (a == "--big") o.set.bigFiles = std::stoi(next());
    else if (a == "--big-mb") o.set.bigBytes = std::stoull(next()) << 20;
    else if (a == "--small") o.set.smallFiles = std::stoi(next());
    else if (a == "--small-kb") o.set.smallBytes = std::stoull(next()) << 10;
    else if (a == "--rows") o.rows = true;
    else if (a == "--modes") {
      o.modes.clear();
      std::stringstream list(next());
      for (std::string m; std::getline(list, m, ',');) o.modes.insert(m);
    } else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      std::exit(2);
    }
  }
  return o;
}

void Report(const char* mode, double seconds, std::uint64_t bytes, const std::vector<std::string>& dests,
            const Tally& expected) {
  bool complete = true;
  for (const std::string& d : dests) {
    const Tally t = Count(d);
    complete = complete && t.files == expected.files && t.bytes == expected.bytes;
  }
  std::printf("%-34s %8.2f s  %14s%s\n", mode, seconds, Rate(bytes, seconds).c_str(), complete ? "" : "  INCOMPLETE");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  std::random_device rd;
  const std::string root = o.dest + "/pellaro-bench-" + std::to_string(rd());
  const std::string src = root + "/src";
  std::printf("file set: %d x %llu MB + %d x %llu KB, %d destinations under %s%s\n", o.set.bigFiles,
              static_cast<unsigned long long>(o.set.bigBytes >> 20), o.set.smallFiles,
              static_cast<unsigned long long>(o.set.smallBytes >> 10), o.drives, o.dest.c_str(),
              o.rows ? ", one source row per file" : ", one folder row");
  const std::vector<std::string> files = MakeFileSet(src, o.set);
  PlatformSyncFilesystem(src);
  const Tally expected = Count(src);
  const std::uint64_t totalBytes = expected.bytes * static_cast<std::uint64_t>(o.drives);

  std::vector<std::string> dests;
  for (int i = 1; i <= o.drives; ++i) dests.push_back(root + "/d" + std::to_string(i));
  auto fresh = [&] {
    for (const std::string& d : dests) {
      fs::remove_all(d);
      fs::create_directories(d);
    }
    PlatformSyncFilesystem(root);
  };
  auto flushAll = [&] {
    for (const std::string& d : dests) PlatformSyncFilesystem(d);
  };

  if (o.modes.count("cp-seq")) {
    fresh();
    Stopwatch watch;
    for (const std::string& d : dests) RunProgram({"cp", "-r", src + "/.", d});
    flushAll();
    Report("cp -r, one destination after another", watch.Seconds(), totalBytes, dests, expected);
  }
  if (o.modes.count("cp-par")) {
    fresh();
    Stopwatch watch;
    std::vector<pid_t> pids;
    for (const std::string& d : dests) {
      std::string a0 = "cp", a1 = "-r", a2 = src + "/.", a3 = d;
      char* args[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
      pid_t pid = 0;
      if (posix_spawnp(&pid, "cp", nullptr, nullptr, args, environ) == 0) pids.push_back(pid);
    }
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    flushAll();
    Report("cp -r, all destinations at once", watch.Seconds(), totalBytes, dests, expected);
  }
  auto engine = [&](int batch, const char* label) {
    fresh();
    RunOptions run;
    if (o.rows) {
      run.sources = files;
    } else {
      run.sources = {src + "/"};
    }
    for (const std::string& d : dests) run.driveRoots.push_back(d + "/");
    run.batchSize = batch;
    Stopwatch watch;
    CopyRun copy(run);
    const RunResult result = copy.Run();
    const double seconds = watch.Seconds();
    if (result.AnyFailed()) std::printf("  failures: %s\n", FailureSummary(result.drives[0]).c_str());
    // With one row per file every file lands in the drive root; the tally is the same.
    Report(label, seconds, totalBytes, dests, expected);
  };
  if (o.modes.count("engine-seq")) engine(1, "engine, 1 drive at a time");
  if (o.modes.count("engine-batch")) {
    const std::string label = "engine, " + std::to_string(o.drives) + " drives at a time";
    engine(o.drives, label.c_str());
  }
  fs::remove_all(root);
  return 0;
}
