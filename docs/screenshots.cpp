// Opens every window offscreen with a little demo content and saves a picture of each, for the README.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/file_copy.h"
#include "platform/sim/folder_drives.h"
#include "ui/common/prompts.h"
#include "ui/common/report_list.h"
#include "ui/common/settings.h"
#include "ui/common/window.h"
#include "ui/panels/drive_monitor.h"
#include "ui/panels/preview.h"
#include "ui/windows/app.h"
#include "ui/windows/form1.h"
#include "ui/windows/form2.h"
#include "ui/windows/form3.h"
#include "ui/windows/form4.h"
#include "ui/windows/form5.h"
#include "ui/windows/form6.h"
#include "ui/windows/navigator.h"

using namespace pellaro;

namespace {

// Lets the windows do their queued work (drive lists, previews, a run) until `done` or a few seconds.
void Settle(const std::function<bool()>& done = [] { return false; }, int ms = 1500) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms && !done()) QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Keeps the messages of a run instead of showing them, so that the picture can show them over
// the window (a modal box would wait for a click that never comes).
class KeptMessages : public Prompts {
 public:
  QStringList messages;
  Answer Message(const QString& text, const QString&, Buttons, Icon) override {
    messages << text;
    return Answer::Ok;
  }
  std::optional<QString> Input(const QString&, const QString&) override { return std::nullopt; }
  OpenFilesResult OpenFiles(QWidget*, const QString&, const QString&) override { return {}; }
  QString SaveFile(QWidget*, const QString&, const QString&) override { return {}; }
  QString BrowseForFolder(QWidget*, const QString&, const QString&) override { return {}; }
  bool OpenExternal(const QString&) override { return false; }
};

// A copy that goes slowly until `released`: drive i creeps towards `share[i]` of all its bytes
// over a few seconds and waits there, so the picture shows each drive at its own percent and a
// speed. The third drive then finds itself full at the large file.
class HeldCopies {
 public:
  std::atomic<bool> released{false};
  std::vector<std::string> roots;
  std::vector<double> share;
  std::uint64_t total = 0;
  std::string failing;  // the file the third drive has no room for

  CopyRoutine routine() {
    return [this](const std::string& src, const std::string& dst, const CopyProgressFn& progress) {
      std::size_t drive = 0;
      while (drive + 1 < roots.size() && dst.rfind(roots[drive], 0) != 0) ++drive;
      std::error_code ec;
      const std::uint64_t size = std::filesystem::file_size(src, ec);
      std::uint64_t before = 0;
      {
        std::lock_guard lock(mutex_);
        before = written_[drive];
      }
      const auto limit = static_cast<std::uint64_t>(static_cast<double>(total) * share[drive]);
      const auto start = std::chrono::steady_clock::now();
      while (!released.load() && before + size > limit) {
        const double part = std::min(1.0, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 3.0);
        const auto reached = static_cast<std::uint64_t>(part * static_cast<double>(limit > before ? limit - before : 0));
        if (!progress(reached, size)) return CopyOutcome{false, true, "Cancelled"};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (drive == 2 && src == failing) {
        return CopyOutcome{false, false, "Cannot write " + dst + ": The drive is full.", CopyFault::DriveFull};
      }
      const CopyOutcome outcome = PlatformCopyFile(src, dst, progress);
      std::lock_guard lock(mutex_);
      written_[drive] += size;
      return outcome;
    };
  }

 private:
  std::mutex mutex_;
  std::map<std::size_t, std::uint64_t> written_;
};

// The window with a box of its own drawn over its middle, as the user sees the two together: a
// grab has no frame, so the box gets a plain one with its title.
QPixmap WithBoxOver(QWidget& window, QWidget& box) {
  QPixmap picture = window.grab();
  const QPixmap over = box.grab();
  const int titleHeight = box.fontMetrics().height() + 8;
  const QRect frame((picture.width() - over.width()) / 2 - 1, (picture.height() - over.height() - titleHeight) / 2 - 1,
                    over.width() + 2, over.height() + titleHeight + 2);
  QPainter painter(&picture);
  painter.fillRect(frame, box.palette().color(QPalette::Mid));
  const QRect title(frame.left() + 1, frame.top() + 1, over.width(), titleHeight);
  painter.fillRect(title, box.palette().color(QPalette::Window).darker(115));
  painter.setPen(box.palette().color(QPalette::WindowText));
  painter.drawText(title.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, box.windowTitle());
  painter.drawPixmap(title.left(), title.bottom() + 1, over);
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/images");
  QDir().mkpath(out);
  // A private store, so taking pictures never changes the user's settings.
  UseSettingsFile(QDir(out).filePath(QStringLiteral(".screenshots.ini")));
  InstallErrorBox();
  windows().SetEndProgram([] {});

  // Three demo sticks and a few files to put on them, in a folder made for the pictures.
  const QString demo = QDir(QDir::tempPath()).filePath(QStringLiteral("pellaro-demo"));
  QDir(demo).removeRecursively();
  DemoFolders made;
  if (!PrepareDemoFolders(demo.toStdString(), made)) return 1;
  UseFolderDrives(QString::fromStdString(made.drives));
  const QString files = QString::fromStdString(made.files);
  const QStringList sources = {files + QStringLiteral("/Read me first.txt"), files + QStringLiteral("/Handouts/")};

  auto save = [&](QWidget& w, const char* name) {
    w.show();
    Settle();
    w.grab().save(QDir(out).filePath(QString::fromLatin1(name)));
  };
  save(windows().form1(), "start-window.png");

  windows().form6().ListView1->rows()->appendTexts(sources);
  CorrelateListviewsWrapper();
  save(windows().form6(), "simultaneous-window.png");

  windows().form5().OpenForm1 = true;
  save(windows().form5(), "all-drives-dialog.png");
  windows().form5().hide();

  save(windows().form2(), "single-slot-instructions.png");
  windows().form3().ListView1->rows()->appendTexts(sources);
  CorrelateListviewsWrapper3();
  save(windows().form3(), "single-slot-list.png");

  // Shown, the run window fills the ticked demo sticks and logs it.
  Form4& run = windows().form4();
  run.show();
  Settle([&] {
    const auto* log = run.findChild<ReportList*>(QStringLiteral("ListView1"));
    return log && log->rows()->count() > 0 && !IsBusy(&run);
  }, 10000);
  save(run, "single-slot-run.png");

  // The main window during a run: each drive at its own percent, the total in the status line.
  {
    run.hide();
    Form6& main = windows().form6();
    const QString slides = files + QStringLiteral("/Welcome slides.pdf");
    {
      QFile big(slides);
      if (big.open(QIODevice::WriteOnly)) big.write(QByteArray(12'000'000, 'p'));
    }
    main.ListView1->rows()->clear();
    main.ListView1->rows()->appendTexts({sources[0], slides, sources[1]});
    main.show();
    main.PushButton10->click();  // "Refresh List": every demo stick, ticked
    Settle([] { return false; }, 300);
    main.Option4->click();
    main.Text1->setText(QStringLiteral("3"));
    CorrelateListviewsWrapper();

    HeldCopies held;
    const ReportListModel* drives = main.ListView2->rows();
    for (int i = 0; i < drives->count(); ++i) held.roots.push_back(drives->text(i).toStdString());
    held.share = {0.9, 0.6, 0.3};
    held.failing = slides.toStdString();
    for (const QString& f : QDir(files).entryList(QDir::Files)) held.total += static_cast<std::uint64_t>(QFileInfo(QDir(files).filePath(f)).size());
    for (const QString& f : QDir(files + QStringLiteral("/Handouts")).entryList(QDir::Files)) {
      held.total += static_cast<std::uint64_t>(QFileInfo(QDir(files + QStringLiteral("/Handouts")).filePath(f)).size());
    }
    KeptMessages kept;
    SetPrompts(&kept);
    main.copyRoutine = held.routine();
    main.PushButton2->click();  // "Start Copying"
    // Long enough for the drives to reach their shares and for a speed to be measured.
    Settle([] { return false; }, 1500);
    main.grab().save(QDir(out).filePath(QStringLiteral("simultaneous-run-progress.png")));

    held.released = true;
    Settle([&] { return !kept.messages.isEmpty(); }, 30000);
    QMessageBox done(&main);
    done.setWindowTitle(AppTitle());
    done.setText(kept.messages.value(0).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    done.setStandardButtons(QMessageBox::Ok);
    done.show();
    Settle([] { return false; }, 300);
    WithBoxOver(main, done).save(QDir(out).filePath(QStringLiteral("simultaneous-run-failed.png")));
    done.hide();
    SetPrompts(nullptr);
    main.copyRoutine = nullptr;
    main.hide();
  }

  QFile::remove(QDir(out).filePath(QStringLiteral(".screenshots.ini")));
  QDir(demo).removeRecursively();
  return 0;
}
