// The single-slot run against the command line's copy: a session fills a folder drive with N
// small files listed one a row, from its arrival to its closing status, and a CopyRun copies
// the same rows onto a folder of the same filesystem. The two alternate; medians are compared.
//
//   single_slot_bench [--dest DIR] [--files N] [--kb KB] [--repeat N]
//
// The session's steps go the way the window sends them: each on a thread of its own, each
// result handed back through a queue that the "window's" thread works through.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_files.h"
#include "engine/copy/copy_run.h"
#include "engine/single_slot/slot_session.h"

namespace fs = std::filesystem;
using namespace pellaro;
using namespace pellaro::bench;

namespace {

struct Options {
  std::string dest = fs::temp_directory_path().string();
  int files = 1000;
  std::uint64_t kb = 4;
  int repeat = 5;
};

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&] { return NextArgument(argc, argv, i); };
    if (a == "--dest") o.dest = next();
    else if (a == "--files") o.files = std::stoi(next());
    else if (a == "--kb") o.kb = std::stoull(next());
    else if (a == "--repeat") o.repeat = std::max(1, std::stoi(next()));
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      std::exit(2);
    }
  }
  return o;
}

// The window's thread: a queue of continuations worked through in order, as an event loop does.
class EventLoop {
 public:
  void Post(std::function<void()> f) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(f));
    cv_.notify_one();
  }
  // Works through the queue until `done` holds after a continuation.
  void RunUntil(const std::function<bool()>& done) {
    while (!done()) {
      std::function<void()> f;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return !queue_.empty(); });
        f = std::move(queue_.front());
        queue_.pop_front();
      }
      f();
    }
  }
  // The window's step runner: a thread of its own per step, as the window's worker steps do.
  StepRunner Runner() {
    return [this](std::function<void()> work, std::function<void()> done) {
      if (!work) {
        Post(std::move(done));
        return;
      }
      std::thread([this, work = std::move(work), done = std::move(done)]() mutable {
        work();
        Post(std::move(done));
      }).detach();
    };
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
};

std::string Fresh(const std::string& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder);
  return folder + "/";
}

double SlotSeconds(const std::vector<std::string>& rows, const std::string& drive, std::size_t& logLines,
                   std::string& status) {
  EventLoop loop;
  SlotSession::Hooks h;
  h.tickedDrives = [] { return std::vector<std::string>{}; };
  h.sources = [&] { return rows; };
  h.driveRoots = [] { return std::vector<std::string>{}; };
  h.depth = [] { return 0.0; };
  logLines = 0;
  h.log = [&](const std::string&) { ++logLines; };
  h.status = [&](const std::string& text) { status = text; };
  h.message = [](const std::string& text) { std::fprintf(stderr, "message: %s\n", text.c_str()); };
  h.busy = [](bool) {};
  h.rebuildPreview = [] {};
  h.closeWhenStopped = [] {};
  SlotSession session(h, loop.Runner());
  Stopwatch clock;
  session.VolumeArrived(drive);
  loop.RunUntil([&] { return !session.running(); });
  return clock.Seconds();
}

double CommandLineSeconds(const std::vector<std::string>& rows, const std::string& drive, bool& failed) {
  RunOptions options;
  options.sources = rows;
  options.driveRoots = {drive};
  options.depth = 0;
  options.batchSize = 1;
  Stopwatch clock;
  CopyRun run(std::move(options));
  failed = run.Run().AnyFailed();
  return clock.Seconds();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  const std::string root = o.dest + "/pellaro_single_slot_bench";
  Fresh(root);
  const std::vector<std::string> rows = MakeFileSet(root + "/src", FileSet{0, 0, o.files, o.kb << 10});
  std::printf("%d files of %llu KB, one source row each, onto folders under %s\n", o.files,
              static_cast<unsigned long long>(o.kb), o.dest.c_str());

  std::vector<double> slot, cli;
  for (int i = 0; i < o.repeat; ++i) {
    std::size_t lines = 0;
    std::string status;
    const std::string slotDrive = Fresh(root + "/slot");
    slot.push_back(SlotSeconds(rows, slotDrive, lines, status));
    const Tally got = Count(slotDrive);
    if (got.files != rows.size() || status != kStatusFinished) {
      std::fprintf(stderr, "the session copied %llu of %zu files and ended with \"%s\"\n",
                   static_cast<unsigned long long>(got.files), rows.size(), status.c_str());
      return 1;
    }
    bool failed = false;
    cli.push_back(CommandLineSeconds(rows, Fresh(root + "/cli"), failed));
    if (failed) {
      std::fprintf(stderr, "the command line's copy failed\n");
      return 1;
    }
    std::printf("run %d: single slot %.3f s (%zu log lines), command line %.3f s\n", i + 1, slot.back(), lines,
                cli.back());
  }
  const double s = Median(slot), c = Median(cli);
  std::printf("median: single slot %.3f s, command line %.3f s, ratio %.2f\n", s, c, s / c);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
