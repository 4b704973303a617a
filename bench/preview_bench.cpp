// The main window's preview, offscreen: the rebuild time for many sources on many drives, and the
// heap the preview holds per line.
//
//   preview_bench [--sources N] [--drives N] [--memory-sources N] [--memory-drives N]
//
// Time: 10,000 sources x 20 ticked drives by default, rebuilt and repainted five times (medians).
// Memory: 200,000 sources x 4 drives by default; the heap in use (mallinfo2) once the preview is
// empty and again once it shows every line, scrolled to the end and repainted, over the line count.
#include <malloc.h>
#include <time.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_files.h"
#include "ui/common/prompts.h"
#include "ui/common/report_list.h"
#include "ui/common/settings.h"
#include "ui/panels/drive_monitor.h"
#include "ui/panels/preview_text.h"
#include "ui/windows/form6.h"
#include "ui/windows/navigator.h"

namespace fs = std::filesystem;
using namespace pellaro;
using namespace pellaro::bench;

namespace {

class QuietPrompts : public Prompts {
 public:
  Answer Message(const QString&, const QString&, Buttons, Icon) override { return Answer::Ok; }
  std::optional<QString> Input(const QString&, const QString&) override { return std::nullopt; }
  OpenFilesResult OpenFiles(QWidget*, const QString&, const QString&) override { return {}; }
  QString SaveFile(QWidget*, const QString&, const QString&) override { return {}; }
  QString BrowseForFolder(QWidget*, const QString&, const QString&) override { return {}; }
  bool OpenExternal(const QString&) override { return true; }
};

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Bytes of heap in use: small blocks and the large ones malloc maps on their own.
double HeapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
}

double ResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kb = 0;
      status >> kb;
      return kb * 1024;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Source rows and drive rows of a plausible hand-out: folders per week, sticks under /media.
void Fill(Form6& form, int sources, int drives) {
  form.ListView1->rows()->clear();
  form.ListView2->rows()->clear();
  QStringList rows;
  rows.reserve(sources);
  for (int i = 0; i < sources; ++i) {
    rows << QStringLiteral("/home/ann/Documents/handouts/week%1/sheet%2.pdf").arg(i % 40).arg(i);
  }
  form.ListView1->rows()->appendTexts(rows);
  for (int d = 0; d < drives; ++d) {
    form.ListView2->rows()->append({QStringLiteral("/media/ann/STICK%1/").arg(d), QStringLiteral("STICK%1").arg(d), {}},
                                   false);
  }
}

void TickAll(Form6& form, bool on) {
  for (int d = 0; d < form.ListView2->rows()->count(); ++d) form.ListView2->rows()->setChecked(d, on);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int sources = 10000;
  int drives = 20;
  int memorySources = 200000;
  int memoryDrives = 4;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const int v = std::atoi(NextArgument(argc, argv, i).c_str());
    if (a == "--sources") sources = v;
    else if (a == "--drives") drives = v;
    else if (a == "--memory-sources") memorySources = v;
    else if (a == "--memory-drives") memoryDrives = v;
  }

  std::random_device rd;
  const std::string root = (fs::temp_directory_path() / ("pellaro-preview-bench-" + std::to_string(rd()))).string();
  fs::create_directories(root + "/drives");
  UseSettingsFile(QString::fromStdString(root + "/settings.ini"));
  QuietPrompts quiet;
  SetPrompts(&quiet);
  UseFolderDrives(QString::fromStdString(root + "/drives"));
  Navigator navigator;
  SetNavigator(&navigator);
  Form6& form = windows().form6();
  form.show();
  form.Text2->setText("1");

  // Time: the rebuild as the window runs it, with the repaint of both views.
  Fill(form, sources, drives);
  TickAll(form, true);
  std::vector<double> wall;
  std::vector<double> cpu;
  for (int repeat = 0; repeat < 5; ++repeat) {
    Stopwatch w;
    const double cpu0 = ThreadCpuSeconds();
    CorrelateListviewsWrapper();
    app.processEvents();
    cpu.push_back(ThreadCpuSeconds() - cpu0);
    wall.push_back(w.Seconds());
  }
  std::printf("rebuild of %d sources x %d drives (%d lines), with repaint: wall median %.3f s, processor median %.3f s\n",
              sources, drives, form.Text4->lineCount(), Median(wall), Median(cpu));

  // Memory: the same window, the heap with an empty preview and with a full one.
  Fill(form, memorySources, memoryDrives);
  TickAll(form, false);
  CorrelateListviewsWrapper();
  app.processEvents();
  malloc_trim(0);
  const double heapBefore = HeapBytes();
  const double rssBefore = ResidentBytes();
  TickAll(form, true);
  Stopwatch w;
  CorrelateListviewsWrapper();
  app.processEvents();
  const double rebuild = w.Seconds();
  form.Text4->verticalScrollBar()->setValue(form.Text4->verticalScrollBar()->maximum());
  form.Text4->horizontalScrollBar()->setValue(form.Text4->horizontalScrollBar()->maximum());
  app.processEvents();
  malloc_trim(0);
  const double lines = std::max(1, form.Text4->lineCount());
  const double heapBytes = HeapBytes() - heapBefore;
  const double rssBytes = ResidentBytes() - rssBefore;
  std::printf("preview of %d sources x %d drives (%.0f lines): rebuild %.3f s; heap %.1f MB = %.1f bytes per line; "
              "resident %.1f MB = %.1f bytes per line\n",
              memorySources, memoryDrives, lines, rebuild, heapBytes / 1048576.0, heapBytes / lines,
              rssBytes / 1048576.0, rssBytes / lines);

  SetPrompts(nullptr);
  SetNavigator(nullptr);
  fs::remove_all(root);
  return 0;
}
