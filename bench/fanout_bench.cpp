// One payload onto four drives: the engine (every drive in one batch, verification off, flushed)
// against four `cp -r` side by side, each followed by `sync -f` on its destination. Runs
// alternate between the two, and the medians and their ratio are printed.
//
//   fanout_bench [--case small-separate|small-shared|big-separate|all] [--runs N] [--only engine|cp]
//                [--keep DIR]
// small: 20,000 files of 1-8 KB in folders of 100; big: four 32 MB files. separate: every
// destination is a tmpfs mount of its own (as separate sticks are separate filesystems); shared:
// four folders on one tmpfs. The source lies on a tmpfs of its own too, so the figures are the
// copy's own work. --only runs one side (for `strace -c -f`); --keep leaves the source set in DIR
// and the drives empty, for running the command line on it by hand.
// Needs root (it mounts tmpfs); says why and exits 0 otherwise.
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_files.h"
#include "engine/copy/copy_run.h"
#include "platform/file_copy.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace pellaro;
using namespace pellaro::bench;

namespace {

constexpr int kDrives = 4;

struct Case {
  std::string name;
  bool small = true;
  bool shared = false;
};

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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool MountTmpfs(const std::string& at) {
  fs::create_directories(at);
  return ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=2g") == 0;
}

// 20,000 files of 1 to 8 KB, 100 to a folder, or four 32 MB files; the bytes are random.
void MakeSource(const std::string& src, bool small) {
  std::mt19937_64 random(16);
  std::string block(1 << 20, '\0');
  for (char& c : block) c = static_cast<char>(random());
  if (!small) {
    fs::create_directories(src + "/big");
    for (int i = 0; i < 4; ++i) {
      std::ofstream out(src + "/big/b" + std::to_string(i) + ".bin", std::ios::binary);
      for (int mb = 0; mb < 32; ++mb) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    return;
  }
  for (int i = 0; i < 20000; ++i) {
    const std::string folder = src + "/small/" + std::to_string(i / 100);
    if (i % 100 == 0) fs::create_directories(folder);
    const std::size_t size = 1024 + random() % (7 * 1024 + 1);
    std::ofstream out(folder + "/s" + std::to_string(i) + ".txt", std::ios::binary);
    out.write(block.data() + random() % (block.size() - size), static_cast<std::streamsize>(size));
  }
}

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

struct Figures {
  std::vector<double> seconds;
  std::vector<double> cpu;
};

}  // namespace

int main(int argc, char** argv) {
  std::string which = "all";
  std::string only;
  std::string keep;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--case") which = NextArgument(argc, argv, i);
    else if (a == "--runs") runs = std::max(1, std::stoi(NextArgument(argc, argv, i)));
    else if (a == "--only") only = NextArgument(argc, argv, i);
    else if (a == "--keep") keep = NextArgument(argc, argv, i);
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (::geteuid() != 0) {
    std::printf("skipped: needs root to mount tmpfs\n");
    return 0;
  }
  std::vector<Case> cases;
  for (const Case& c : {Case{"small-separate", true, false}, Case{"small-shared", true, true},
                        Case{"big-separate", false, false}}) {
    if (which == "all" || which == c.name) cases.push_back(c);
  }
  if (cases.empty()) {
    std::fprintf(stderr, "unknown case %s\n", which.c_str());
    return 2;
  }

  for (const Case& c : cases) {
    const std::string root = keep.empty() ? fs::temp_directory_path().string() + "/pellaro-fanout-" +
                                                std::to_string(::getpid())
                                          : keep;
    std::vector<std::string> mounts;
    const std::string src = root + "/src";
    bool ok = MountTmpfs(src);
    if (ok) mounts.push_back(src);
    std::vector<std::string> dests;
    if (c.shared && ok) {
      ok = MountTmpfs(root + "/shared");
      if (ok) mounts.push_back(root + "/shared");
      for (int i = 1; i <= kDrives; ++i) dests.push_back(root + "/shared/d" + std::to_string(i));
    } else {
      for (int i = 1; i <= kDrives && ok; ++i) {
        dests.push_back(root + "/d" + std::to_string(i));
        ok = MountTmpfs(dests.back());
        if (ok) mounts.push_back(dests.back());
      }
    }
    if (!ok) {
      std::printf("skipped: could not mount tmpfs\n");
      for (const std::string& m : mounts) ::umount(m.c_str());
      return 0;
    }
    MakeSource(src, c.small);
    const Tally expected = Count(src);
    for (const std::string& d : dests) fs::create_directories(d);
    if (!keep.empty()) {
      std::printf("source %s, drives:", src.c_str());
      for (const std::string& d : dests) std::printf(" %s/", d.c_str());
      std::printf("\n");
      return 0;
    }

    auto clear = [&] {
      for (const std::string& d : dests) {
        for (const auto& e : fs::directory_iterator(d)) fs::remove_all(e.path());
      }
    };
    auto complete = [&] {
      for (const std::string& d : dests) {
        const Tally t = Count(d);
        if (t.files != expected.files || t.bytes != expected.bytes) return false;
      }
      return true;
    };
    auto engine = [&] {
      RunOptions o;
      o.sources = {src + "/"};
      for (const std::string& d : dests) o.driveRoots.push_back(d + "/");
      o.batchSize = kDrives;
      o.skipUnchanged = true;  // the command line's default; the drives are empty
      const RunResult r = CopyRun(o).Run();
      for (const DriveResult& d : r.drives) {
        if (d.Failed()) std::printf("  %s\n", FailureSummary(d).c_str());
      }
    };
    auto cp = [&] {
      std::vector<pid_t> pids;
      for (const std::string& d : dests) {
        pids.push_back(Spawn({"sh", "-c", "cp -r \"$0\"/. \"$1\" && sync -f \"$1\"", src, d}));
      }
      for (pid_t pid : pids) {
        if (pid > 0) waitpid(pid, nullptr, 0);
      }
    };
    Figures eng;
    Figures cps;
    bool allComplete = true;
    auto measure = [&](const std::function<void()>& copy, Figures& f) {
      clear();
      ::sync();
      const double cpu0 = CpuSeconds();
      Stopwatch watch;
      copy();
      f.seconds.push_back(watch.Seconds());
      f.cpu.push_back(CpuSeconds() - cpu0);
      allComplete = allComplete && complete();
    };
    for (int r = 0; r < runs; ++r) {
      // Alternating, and which goes first alternates too.
      if (only != "cp" && (r % 2 == 0 || only == "engine")) measure(engine, eng);
      if (only != "engine") measure(cp, cps);
      if (only.empty() && r % 2 == 1) measure(engine, eng);
    }
    const double e = Median(eng.seconds);
    const double p = Median(cps.seconds);
    std::printf("%-15s %llu files, %.1f MB x %d drives, %d runs each\n", c.name.c_str(),
                static_cast<unsigned long long>(expected.files), static_cast<double>(expected.bytes) / 1e6, kDrives,
                runs);
    if (!eng.seconds.empty()) std::printf("  engine       %7.3f s  cpu %6.3f s\n", e, Median(eng.cpu));
    if (!cps.seconds.empty()) std::printf("  4 x cp -r    %7.3f s  cpu %6.3f s\n", p, Median(cps.cpu));
    if (!eng.seconds.empty() && !cps.seconds.empty()) {
      std::printf("  ratio        %7.3f (wall)  %.3f (cpu)\n", e / p, Median(eng.cpu) / Median(cps.cpu));
    }
    if (!allComplete) std::printf("  INCOMPLETE: a destination did not get the whole payload\n");
    std::fflush(stdout);
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    fs::remove_all(root);
  }
  return 0;
}
