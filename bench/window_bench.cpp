// The main window under load, offscreen: the preview rebuild for many sources and drives, and the
// window thread's processor time while a copy runs.
//
//   window_bench [--sources N] [--drives N] [--big N --big-mb MB --small N]
#include <time.h>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

#include "bench_files.h"
#include "platform/file_copy.h"
#include "ui/common/prompts.h"
#include "ui/common/report_list.h"
#include "ui/common/settings.h"
#include "ui/panels/drive_monitor.h"
#include "ui/panels/preview.h"
#include "ui/panels/preview_text.h"
#include "ui/windows/form6.h"
#include "ui/windows/navigator.h"

namespace fs = std::filesystem;
using namespace pellaro;
using namespace pellaro::bench;

namespace {

// Answers every box at once and remembers the last text.
class QuietPrompts : public Prompts {
 public:
  // The text of the most recent Message, printed as the final box.
  QString last;
  Answer Message(const QString& text, const QString&, Buttons, Icon) override {
    last = text;
    // Lets the run section end its event loop at the first box.
    if (onMessage) onMessage();
    return Answer::Ok;
  }
  std::optional<QString> Input(const QString&, const QString&) override { return std::nullopt; }
  OpenFilesResult OpenFiles(QWidget*, const QString&, const QString&) override { return {}; }
  QString SaveFile(QWidget*, const QString&, const QString&) override { return {}; }
  QString BrowseForFolder(QWidget*, const QString&, const QString&) override { return {}; }
  // Reports success without opening anything.
  bool OpenExternal(const QString&) override { return true; }
  std::function<void()> onMessage;
};

// Processor time of the calling thread only, not of the copy's worker threads. `ts` starts zeroed,
// so a failed call reads as 0.
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QApplication is made, so the offscreen platform is chosen even with no
  // display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int sources = 10000;
  int driveCount = 20;
  FileSet set{2, 64ull << 20, 2000, 4096};
  // Options come in pairs. A last flag with no value is ignored, and atoi turns a non-number into
  // 0. For example, --big-mb 64 gives 64 << 20 bytes.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const int v = std::atoi(argv[i + 1]);
    if (a == "--sources") sources = v;
    else if (a == "--drives") driveCount = v;
    else if (a == "--big") set.bigFiles = v;
    else if (a == "--big-mb") set.bigBytes = static_cast<std::uint64_t>(v) << 20;
    else if (a == "--small") set.smallFiles = v;
  }

  std::random_device rd;
  // A random suffix keeps two runs from sharing a folder.
  const std::string root = (fs::temp_directory_path() / ("pellaro-window-bench-" + std::to_string(rd()))).string();
  fs::create_directories(root + "/drives");
  // Settings, prompts, folder drives and navigator are all installed before windows() first makes
  // Form6.
  UseSettingsFile(QString::fromStdString(root + "/settings.ini"));
  QuietPrompts quiet;
  SetPrompts(&quiet);
  UseFolderDrives(QString::fromStdString(root + "/drives"));
  Navigator navigator;
  SetNavigator(&navigator);
  Form6& form = windows().form6();
  form.show();

  // Preview: sources x ticked drives lines.
  QStringList rows;
  // 40 week folders, one sheet per source. For example, i = 45 gives week5/sheet45.pdf.
  for (int i = 0; i < sources; ++i) {
    rows << QStringLiteral("/home/ann/Documents/handouts/week%1/sheet%2.pdf").arg(i % 40).arg(i);
  }
  form.ListView1->rows()->appendTexts(rows);
  for (int d = 0; d < driveCount; ++d) {
    form.ListView2->rows()->append({QStringLiteral("/media/ann/STICK%1/").arg(d), QStringLiteral("STICK%1").arg(d), {}}, true);
  }
  form.Text2->setText("1");
  std::vector<double> times;
  std::vector<double> cpuTimes;
  for (int repeat = 0; repeat < 5; ++repeat) {
    Stopwatch w;
    const double cpu0 = ThreadCpuSeconds();
    CorrelateListviewsWrapper();
    // Pending events are processed inside the timing, so the repaint of both views is counted.
    app.processEvents();  // the repaint of both views
    cpuTimes.push_back(ThreadCpuSeconds() - cpu0);
    times.push_back(w.Seconds());
  }
  // Sorting both lists lets the middle element of the five repeats serve as the median and the
  // first as the best.
  std::sort(times.begin(), times.end());
  std::sort(cpuTimes.begin(), cpuTimes.end());
  // On a busy machine the processor time is the steadier figure.
  std::printf("preview of %d sources x %d drives (%d lines), with repaint: wall median %.3f s (best %.3f s), "
              "processor median %.3f s\n",
              sources, driveCount, form.Text4->lineCount(), times[times.size() / 2], times.front(),
              cpuTimes[cpuTimes.size() / 2]);

  // A real run onto four folder drives; the window thread's own processor time meanwhile.
  form.ListView1->rows()->clear();
  const std::string src = root + "/files";
  MakeFileSet(src, set);
  // The made files are flushed before the run, so writing them does not overlap the copy.
  PlatformSyncFilesystem(src);
  for (int d = 1; d <= 4; ++d) fs::create_directories(root + "/drives/D" + std::to_string(d));
  // Fills the drive list before the source is added.
  form.PushButton10->click();  // Refresh List: the folder drives, ticked
  form.ListView1->rows()->append({QString::fromStdString(src + "/")});
  form.Text2->setText("0");
  form.Option4->click();
  form.Text1->setText("4");
  QEventLoop loop;
  // The run's first box quits the loop, which ends the wall and processor timing.
  quiet.onMessage = [&] { loop.quit(); };
  const double cpuBefore = ThreadCpuSeconds();
  Stopwatch wall;
  // A zero-delay timer fires the click only once loop.exec() is running. Otherwise a box raised
  // during the click would call quit() before exec() and the loop would never end.
  QTimer::singleShot(0, &form, [&] { form.PushButton2->click(); });
  loop.exec();
  const double seconds = wall.Seconds();
  const double cpu = ThreadCpuSeconds() - cpuBefore;
  // The last drive's file count shows whether the run copied everything.
  const Tally copied = Count(root + "/drives/D4");
  std::printf("run of %d x %llu MB + %d small files onto 4 folder drives: %.2f s; window thread %.3f s CPU (%.1f%%)\n",
              set.bigFiles, static_cast<unsigned long long>(set.bigBytes >> 20), set.smallFiles, seconds, cpu,
              100.0 * cpu / seconds);
  std::printf("final box: %s; last drive holds %llu files\n", quiet.last.toUtf8().constData(),
              static_cast<unsigned long long>(copied.files));
  // Unset before `quiet` and `navigator` are destroyed at the end of main.
  SetPrompts(nullptr);
  SetNavigator(nullptr);
  fs::remove_all(root);
  return 0;
}
