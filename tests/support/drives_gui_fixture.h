// GUI tests of the drive windows: a fake or folder-drive backend, and helpers to read a list.
#pragma once

#include <QString>
#include <QStringList>

#include "support/fake_drives.h"
#include "support/gui_fixture.h"
#include "ui/common/report_list.h"
#include "ui/panels/drive_monitor.h"
#include "ui/panels/drives_eject.h"

namespace pellaro::test {

class DrivesGuiTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    auto fake = std::make_unique<FakeDrives>();
    fake->afterEmit = [] { WaitForDriveLists(); };
    drives = fake.get();
    driveMonitor().SetProvider(std::move(fake));
  }
  void TearDown() override {
    WaitFor([] { return !IsEjectingNow(); }, 30000);
    WaitForDriveLists();
    driveMonitor().SetProvider(nullptr);
    GuiTest::TearDown();
  }

  // Rows as "root|label|status|x" (x ticked, - not), once the listings on their way have filled
  // the lists.
  static QStringList Rows(const ReportList* list) {
    EXPECT_TRUE(WaitForDriveLists()) << "a listing of the drives never came back";
    QStringList out;
    const ReportListModel* m = list->rows();
    // Root, label and status; the port column has its own checks.
    const int status = m->columnCount() - 1;
    for (int r = 0; r < m->count(); ++r) {
      out << m->text(r, 0) + "|" + m->text(r, 1) + "|" + m->text(r, status) + "|" + (m->checked(r) ? "x" : "-");
    }
    return out;
  }

  static bool IsEjectingNow() { return IsEjecting(); }

  FakeDrives* drives = nullptr;  // owned by the drive monitor
};

}  // namespace pellaro::test
