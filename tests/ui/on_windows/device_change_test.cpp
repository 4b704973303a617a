// The windows on Windows' own platform and drive letters (the drives that tools/test_windows.sh
// maps): a volume broadcast re-lists the destination lists, and a look at the main window.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <dbt.h>

#include "platform/drive_backend.h"
#include "platform/qt/watched_drives.h"
#include "platform/qt/windows_volume_events.h"
#include "platform/windows/drive_provider.h"
#include "platform/windows/wide_text.h"
#include "support/gui_fixture.h"
#include "support/windows_test_support.h"
#include "ui/common/report_list.h"
#include "ui/common/window.h"
#include "ui/panels/destination_list.h"
#include "ui/panels/drive_monitor.h"
#include "ui/windows/form3.h"
#include "ui/windows/form6.h"

using namespace pellaro;
using namespace pellaro::test;

namespace {

class OnWindowsTest : public GuiTest {
 protected:
  void SetUp() override {
    if (!WineDrivesMapped()) GTEST_SKIP() << "needs the drives that tools/test_windows.sh maps";
    GuiTest::SetUp();
    std::unique_ptr<DriveProvider> system = OpenSystemDrives(DriveUse::FollowChanges);
    if (auto* watched = dynamic_cast<WatchedDrives<win::WindowsDriveProvider>*>(system.get())) {
      for (QObject* child : watched->watchers()->children()) {
        if (auto* found = dynamic_cast<win::WindowsVolumeEvents*>(child)) events = found;
      }
    }
    driveMonitor().SetProvider(std::move(system));
  }
  void TearDown() override {
    if (!WineDrivesMapped()) return;
    RemoveDirectoryW(win::Widen(WineDriveFolder('R')).c_str());  // the card out again
    driveMonitor().SetProvider(nullptr);
    GuiTest::TearDown();
  }

  // Rows as "root|label|status|x" (x ticked, - not), once the listings on their way have filled
  // the lists.
  static QStringList Rows(const ReportList* list) {
    EXPECT_TRUE(WaitForDriveLists()) << "a listing of the drives never came back";
    QStringList out;
    const ReportListModel* m = list->rows();
    const int status = m->columnCount() - 1;
    for (int r = 0; r < m->count(); ++r) {
      out << m->text(r, 0) + "|" + m->text(r, 1) + "|" + m->text(r, status) + "|" + (m->checked(r) ? "x" : "-");
    }
    return out;
  }

  win::WindowsVolumeEvents* events = nullptr;  // owned by the drive monitor's backend
};

DEV_BROADCAST_VOLUME VolumeOf(char letter) {
  DEV_BROADCAST_VOLUME volume{};
  volume.dbcv_size = sizeof volume;
  volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
  volume.dbcv_unitmask = 1u << (letter - 'A');
  return volume;
}

}  // namespace

// Wine sends no volume broadcasts of its own, so the test sends them to the listener's window, as
// Windows does when a stick comes or goes. R: is the harness's card reader without a card: its
// folder appearing is a card put in, which only a re-listing shows.
TEST_F(OnWindowsTest, AVolumeBroadcastToTheListenersWindowRelistsBothLists) {
  ASSERT_NE(events, nullptr) << "the system's drives listen to volume broadcasts";
  const std::wstring card = win::Widen(WineDriveFolder('R'));
  ASSERT_FALSE(card.empty());
  Form6& f6 = windows().form6();
  Form3& f3 = windows().form3();
  const QStringList before = {"B:\\||Ready|x", "E:\\|PELLARO E|Ready|x", "F:\\|Ünïcode Stick ✓|Ready|x"};
  EXPECT_EQ(Rows(f6.ListView2), before);
  EXPECT_EQ(Rows(f3.ListView2), before);
  ASSERT_TRUE(CreateDirectoryW(card.c_str(), nullptr));

  // A message to another window is not a broadcast to the listener: nothing re-lists.
  auto volume = VolumeOf('R');
  SendMessageW(reinterpret_cast<HWND>(f6.winId()), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume));
  WaitFor([] { return false; }, 300);
  EXPECT_EQ(Rows(f6.ListView2), before);

  const HWND listener = reinterpret_cast<HWND>(events->window());
  SendMessageW(listener, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume));
  const QStringList arrived = before + QStringList{"R:\\||Ready|x"};
  EXPECT_TRUE(WaitFor([&] { return Rows(f6.ListView2) == arrived; })) << Rows(f6.ListView2).join(", ").toStdString();
  EXPECT_TRUE(WaitFor([&] { return Rows(f3.ListView2) == arrived; })) << Rows(f3.ListView2).join(", ").toStdString();

  // The card taken out again: the removal re-lists them as well.
  RemoveDirectoryW(card.c_str());
  SendMessageW(listener, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&volume));
  EXPECT_TRUE(WaitFor([&] { return Rows(f6.ListView2) == before; })) << Rows(f6.ListView2).join(", ").toStdString();
  EXPECT_TRUE(WaitFor([&] { return Rows(f3.ListView2) == before; })) << Rows(f3.ListView2).join(", ").toStdString();
  EXPECT_TRUE(prompts.shown.empty());
}

// Asking a drive whether it is ready can take seconds on a failing one: the windows have it done
// off their thread, and only for the drives their list shows (the removable ones, never A:).
TEST_F(OnWindowsTest, TheDrivesAreProbedOffTheWindowThreadAndOnlyThoseShown) {
  struct Probes {  // shared with the backend, which may outlive the test's body
    std::mutex mutex;
    std::vector<std::string> roots;
    bool onWindowThread = false;
  };
  auto probes = std::make_shared<Probes>();
  const std::thread::id windowThread = std::this_thread::get_id();
  driveMonitor().SetProvider(std::make_unique<win::WindowsDriveProvider>(
      [probes, windowThread](const std::string& root, std::string& label) {
        {
          std::lock_guard<std::mutex> lock(probes->mutex);
          probes->roots.push_back(root);
          probes->onWindowThread = probes->onWindowThread || std::this_thread::get_id() == windowThread;
        }
        return win::ProbeVolume(root, label);
      }));
  Form6& f6 = windows().form6();
  EXPECT_EQ(Rows(f6.ListView2),
            (QStringList{"B:\\||Ready|x", "E:\\|PELLARO E|Ready|x", "F:\\|Ünïcode Stick ✓|Ready|x"}));
  std::lock_guard<std::mutex> lock(probes->mutex);
  EXPECT_FALSE(probes->onWindowThread);
  std::vector<std::string> probed = probes->roots;
  std::sort(probed.begin(), probed.end());
  probed.erase(std::unique(probed.begin(), probed.end()), probed.end());
  EXPECT_EQ(probed, (std::vector<std::string>{"B:\\", "E:\\", "F:\\", "R:\\"}));
}

// The main window as Windows users see it; the picture is kept for the README.
TEST_F(OnWindowsTest, TheMainWindowShowsOnTheWindowsPlatform) {
  Form6& f6 = windows().form6();
  f6.show();
  ASSERT_TRUE(WaitFor([&] { return f6.windowHandle() && f6.windowHandle()->isExposed(); }));
  WaitFor([] { return false; }, 500);  // the first paint
  const QImage shot = f6.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  int changes = 0;  // a window with controls and text, not one flat colour
  for (int y = 0; y < shot.height(); y += 4) {
    for (int x = 1; x < shot.width(); x += 4) changes += shot.pixel(x, y) != shot.pixel(x - 1, y);
  }
  EXPECT_GT(changes, 200);
  const QString path = QDir::current().absoluteFilePath(QStringLiteral("pellaro-on-windows.png"));
  EXPECT_TRUE(shot.save(path)) << path.toStdString();
  EXPECT_TRUE(Rows(f6.ListView2).contains("E:\\|PELLARO E|Ready|x")) << Rows(f6.ListView2).join(", ").toStdString();
  f6.hide();
}
