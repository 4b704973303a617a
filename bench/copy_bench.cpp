// Copies one file set onto N destination folders: the engine (drives one after another, and a
// batch of all drives side by side) against cp -r once per destination, one after another and
// all at once. Every figure includes flushing the destinations (one filesystem sync each).
//
//   copy_bench [--dest DIR] [--drives N] [--full] [--big N --big-mb MB --small N --small-kb KB]
//              [--rows] [--repeat N] [--loop-mb MB] [--flush-at-end]
//              [--modes cp-seq,cp-par,engine-seq,engine-batch]
// --dest picks the filesystem (a disk folder, or /dev/shm for tmpfs); --full is the large set
// (8 x 256 MB and 20,000 small files); --rows lists every file as a source row of its own
// instead of one folder row. Each mode runs --repeat times (3 by default) and the best time
// counts; the processor time (user + system, every thread) shows the work itself on a busy machine.
// Run it as `nice -n 10 copy_bench`: the engine's copy threads run at nice 10, and so do cp then.
// --loop-mb gives every destination a filesystem of its own (an ext4 image of MB mounted
// through a loop device, as root), as separate sticks have: the engine flushes each drive when
// it is done, which on one shared filesystem also flushes the others. --flush-at-end makes the
// engine leave the flushing to the end, as the cp figures do, to tell the two costs apart.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "bench_files.h"
#include "engine/copy/copy_run.h"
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
  int repeat = 3;
  std::uint64_t loopMb = 0;
  bool flushAtEnd = false;
  std::set<std::string> modes = {"cp-seq", "cp-par", "engine-seq", "engine-batch"};
};

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&] { return NextArgument(argc, argv, i); };
    if (a == "--dest") o.dest = next();
    else if (a == "--drives") o.drives = std::stoi(next());
    else if (a == "--full") o.set = FileSet{8, 256ull << 20, 20000, 4096};
    else if (a == "--big") o.set.bigFiles = std::stoi(next());
    else if (a == "--big-mb") o.set.bigBytes = std::stoull(next()) << 20;
    else if (a == "--small") o.set.smallFiles = std::stoi(next());
    else if (a == "--small-kb") o.set.smallBytes = std::stoull(next()) << 10;
    else if (a == "--rows") o.rows = true;
    else if (a == "--repeat") o.repeat = std::max(1, std::stoi(next()));
    else if (a == "--loop-mb") o.loopMb = std::stoull(next());
    else if (a == "--flush-at-end") o.flushAtEnd = true;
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

// Processor time so far of this process's threads and of its waited-for children.
double CpuSeconds() {
  double total = 0;
  for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
             static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

bool Complete(const std::vector<std::string>& dests, const Tally& expected) {
  for (const std::string& d : dests) {
    const Tally t = Count(d);
    if (t.files != expected.files || t.bytes != expected.bytes) return false;
  }
  return true;
}

void Report(const std::string& mode, double seconds, double cpu, std::uint64_t bytes, bool complete) {
  std::printf("%-38s %7.2f s %13s  cpu %6.2f s%s\n", mode.c_str(), seconds, Rate(bytes, seconds).c_str(), cpu,
              complete ? "" : "  INCOMPLETE");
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
  std::vector<std::string> mounted;
  if (o.loopMb > 0) {
    for (size_t i = 0; i < dests.size(); ++i) {
      const std::string image = root + "/d" + std::to_string(i + 1) + ".img";
      fs::create_directories(dests[i]);
      std::ofstream(image).close();  // a sparse image file
      fs::resize_file(image, o.loopMb << 20);
      if (RunProgram({"mkfs.ext4", "-q", "-F", image}) != 0 || RunProgram({"mount", "-o", "loop", image, dests[i]}) != 0) {
        std::fprintf(stderr, "could not mount %s (needs root and loop devices)\n", image.c_str());
        for (const std::string& m : mounted) RunProgram({"umount", m});
        fs::remove_all(root);
        return 1;
      }
      mounted.push_back(dests[i]);
    }
  }
  auto fresh = [&] {
    for (const std::string& d : dests) {
      fs::create_directories(d);
      for (const auto& e : fs::directory_iterator(d)) fs::remove_all(e.path());
      PlatformSyncFilesystem(d);
    }
    PlatformSyncFilesystem(root);
  };
  auto flushAll = [&] {
    for (const std::string& d : dests) PlatformSyncFilesystem(d);
  };

  // Runs one mode --repeat times on fresh destinations; reports the best time.
  auto measure = [&](const std::string& label, const std::function<void()>& copy) {
    double best = 1e300;
    double bestCpu = 0;
    bool complete = true;
    for (int r = 0; r < o.repeat; ++r) {
      fresh();
      const double cpu0 = CpuSeconds();
      Stopwatch watch;
      copy();
      flushAll();
      const double seconds = watch.Seconds();
      const double cpu = CpuSeconds() - cpu0;
      complete = complete && Complete(dests, expected);
      if (seconds < best) {
        best = seconds;
        bestCpu = cpu;
      }
    }
    Report(label, best, bestCpu, totalBytes, complete);
  };

  if (o.modes.count("cp-seq")) {
    measure("cp -r, one destination after another", [&] {
      for (const std::string& d : dests) RunProgram({"cp", "-r", src + "/.", d});
    });
  }
  if (o.modes.count("cp-par")) {
    measure("cp -r, all destinations at once", [&] {
      std::vector<pid_t> pids;
      for (const std::string& d : dests) {
        std::string a0 = "cp", a1 = "-r", a2 = src + "/.", a3 = d;
        char* args[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "cp", nullptr, nullptr, args, environ) == 0) pids.push_back(pid);
      }
      for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    });
  }
  auto engine = [&](int batch) {
    RunOptions run;
    run.sources = o.rows ? files : std::vector<std::string>{src + "/"};
    for (const std::string& d : dests) run.driveRoots.push_back(d + "/");
    run.batchSize = batch;
    if (o.flushAtEnd) run.syncDrive = [](const std::string&) { return true; };
    CopyRun copy(run);
    const RunResult result = copy.Run();  // flushes every drive before it ends
    if (result.AnyFailed()) std::printf("  %s\n", FailureSummary(result.drives[0]).c_str());
  };
  // With one row per file every file lands in the drive root; the tally is the same.
  if (o.modes.count("engine-seq")) measure("engine, 1 drive at a time", [&] { engine(1); });
  if (o.modes.count("engine-batch")) {
    measure("engine, " + std::to_string(o.drives) + " drives at a time", [&] { engine(o.drives); });
  }
  for (const std::string& m : mounted) RunProgram({"umount", m});
  fs::remove_all(root);
  return 0;
}
