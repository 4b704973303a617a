// Adding a folder tree to the source list against `find DIR -type f` on the same tree.
//
//   bench_folder_scan [FILES [FOLDERS [DIR]]]     (defaults: 100000 files in 5000 folders)
//
// Builds the tree in DIR (a fresh temporary folder when not given; it is then removed again),
// warms the cache, and times each side three times, keeping the best: the scan alone, the scan
// with its rows made list texts and appended to a list, and find writing to /dev/null.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QStringList>

#include "engine/sources/folder_scan.h"
#include "ui/common/report_list.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Folders three levels deep (so the scan goes level by level), files spread evenly over them.
void BuildTree(const fs::path& root, int files, int folders) {
  std::vector<fs::path> made;
  const int top = 50;
  for (int i = 0; static_cast<int>(made.size()) < folders; ++i) {
    fs::path p = root / ("top " + std::to_string(i % top));
    if (i >= top) p /= "mid " + std::to_string((i / top) % 10);
    if (i >= top * 10) p /= "leaf " + std::to_string(i);
    fs::create_directories(p);
    made.push_back(p);
  }
  for (int f = 0; f < files; ++f) {
    std::ofstream(made[static_cast<size_t>(f % folders)] / ("file " + std::to_string(f) + ".txt")) << "x";
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int folders = argc > 2 ? std::atoi(argv[2]) : 5000;
  const bool own = argc <= 3;
  const fs::path root = own ? fs::temp_directory_path() / ("pellaro-bench-scan-" + std::to_string(::getpid()))
                            : fs::path(argv[3]);
  if (own || !fs::exists(root)) {
    std::printf("building %d files in %d folders under %s ...\n", files, folders, root.c_str());
    const auto t = Clock::now();
    BuildTree(root, files, folders);
    std::printf("  built in %.1f s\n", Seconds(t));
  }
  const std::string findCommand = "find '" + root.string() + "' -type f > /dev/null";
  if (std::system(findCommand.c_str()) != 0) return 1;  // warm the cache

  double best[3] = {1e9, 1e9, 1e9};
  size_t rows = 0;
  for (int run = 0; run < 3; ++run) {
    auto t = Clock::now();
    if (std::system(findCommand.c_str()) != 0) return 1;
    best[0] = std::min(best[0], Seconds(t));

    t = Clock::now();
    pellaro::ScanContext context;
    std::vector<std::string> found;
    pellaro::AddFolderTreeToList(found, root.string(), "*.*", context);
    best[1] = std::min(best[1], Seconds(t));
    rows = found.size();

    // As the window does it: texts made away from the window, then one append to the list.
    t = Clock::now();
    std::vector<std::string> again;
    pellaro::AddFolderTreeToList(again, root.string(), "*.*", context);
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(again.size()));
    for (const std::string& r : again) texts << QString::fromUtf8(r.data(), static_cast<qsizetype>(r.size()));
    pellaro::ReportListModel model;
    model.addColumn(QStringLiteral("Source File(s)"));
    model.appendTexts(texts);
    best[2] = std::min(best[2], Seconds(t));
  }
  std::printf("rows: %zu\n", rows);
  std::printf("find -type f:               %7.3f s\n", best[0]);
  std::printf("scan:                       %7.3f s  (%.2f x find)\n", best[1], best[1] / best[0]);
  std::printf("scan + list texts + append: %7.3f s  (%.2f x find)\n", best[2], best[2] / best[0]);
  if (own) {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  return 0;
}
