// What reading every file back from the drive costs, against the copy of the same work.
//
//   verify_bench [--dest DIR] [--big N] [--big-mb M] [--small N] [--small-kb K]
// DIR should be a folder on the drive to measure (a stick, or an ext4 loop device): tmpfs holds
// no device to read back from. Cases, each onto a fresh folder, each ending with the drive
// flushed: the run without verification, the run with verification (hash while reading, then
// the read-back). The verification's own time is the difference; the ratio is over the copy.
// The sources are read through the cache alike in both cases (the first round warms it).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "bench_files.h"
#include "engine/copy/copy_run.h"

namespace fs = std::filesystem;
using namespace pellaro;
using namespace pellaro::bench;

namespace {

double RunOnce(const std::string& sourceFolder, const std::string& drive, bool verify, RunResult& result) {
  RunOptions o;
  o.sources = {sourceFolder + "/"};
  o.driveRoots = {drive + "/"};
  o.verify = verify;
  Stopwatch w;
  result = CopyRun(o).Run();
  return w.Seconds();
}

}  // namespace

int main(int argc, char** argv) {
  std::string dest = fs::temp_directory_path().string();
  FileSet set{8, 32ull << 20, 2000, 16 << 10};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--dest") dest = argv[i + 1];
    else if (a == "--big") set.bigFiles = std::atoi(argv[i + 1]);
    else if (a == "--big-mb") set.bigBytes = std::strtoull(argv[i + 1], nullptr, 10) << 20;
    else if (a == "--small") set.smallFiles = std::atoi(argv[i + 1]);
    else if (a == "--small-kb") set.smallBytes = std::strtoull(argv[i + 1], nullptr, 10) << 10;
  }
  std::random_device rd;
  const std::string root = dest + "/pellaro-verify-" + std::to_string(rd());
  MakeFileSet(root + "/src", set);
  const Tally tally = Count(root + "/src");
  std::printf("%llu files, %.1f MB under %s\n", static_cast<unsigned long long>(tally.files),
              static_cast<double>(tally.bytes) / 1e6, dest.c_str());

  double plain = 0;
  double verified = 0;
  for (int round = 0; round < 2; ++round) {
    RunResult a;
    RunResult b;
    const std::string d1 = root + "/plain" + std::to_string(round);
    const std::string d2 = root + "/verified" + std::to_string(round);
    fs::create_directories(d1);
    fs::create_directories(d2);
    const double p = RunOnce(root + "/src", d1, false, a);
    const double v = RunOnce(root + "/src", d2, true, b);
    if (a.AnyFailed() || b.AnyFailed() || !b.drives[0].verified) {
      std::fprintf(stderr, "a run failed or was not verified\n");
      return 1;
    }
    // The read-back alone, over the files of the verified copy.
    Stopwatch r;
    std::uint64_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(d2)) {
      if (e.is_regular_file() && PlatformReadBackHash(e.path().string()).ok) ++files;
    }
    const double back = r.Seconds();
    std::printf("round %d: copy %.3f s (%s), copy + verification %.3f s, read-back alone %.3f s (%s, %llu files)\n",
                round + 1, p, Rate(tally.bytes, p).c_str(), v, back, Rate(tally.bytes, back).c_str(),
                static_cast<unsigned long long>(files));
    if (round == 1 || plain == 0) {
      plain = p;
      verified = v;
    }
  }
  const double verification = verified - plain;
  std::printf("verification %.3f s = %.2f of the copy time\n", verification, plain > 0 ? verification / plain : 0.0);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
