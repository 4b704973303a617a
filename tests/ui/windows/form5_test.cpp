// The all-drives dialog: opened from either window, the setting it keeps, closing by OK or by
// the close box.
#include <QAccessible>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include <functional>

#include "support/drives_gui_fixture.h"
#include "ui/common/settings.h"
#include "ui/windows/form3.h"
#include "ui/windows/form5.h"
#include "ui/windows/form6.h"

using namespace pellaro;
using pellaro::test::Drive;
using pellaro::test::DrivesGuiTest;

namespace {

// Each test starts from two drives: a fixed root with no label, and "STICK", which is built with
// Drive's default kind. Only the STICK row is left listed whenever AllDrives is "0".
class Form5Test : public DrivesGuiTest {
 protected:
  void SetUp() override {
    DrivesGuiTest::SetUp();
    drives->drives = {Drive("/", "", DriveKind::Fixed), Drive("/media/ann/STICK/", "STICK")};
  }
  // Replaces the Navigator so each loop pass gets its own. Ending the program then only counts
  // into programEnded, so a test can go on after a window asks to quit.
  void FreshWindows() {
    navigator = std::make_unique<Navigator>();
    navigator->SetEndProgram([this] { ++programEnded; });
    SetNavigator(navigator.get());
  }
};

}  // namespace

// Opening from Form6 hides Form6, leaves the dialog modeless and sets OpenForm1. The dialog starts
// unticked because this test stores no AllDrives value first.
TEST_F(Form5Test, FromForm6TickToSeeEveryDriveInBothListsThenOkGoesBack) {
  Form6& f6 = windows().form6();
  Form3& f3 = windows().form3();
  f6.show();
  f6.PushButton18->click();
  Form5& f5 = windows().form5();
  EXPECT_TRUE(f5.isVisible());
  EXPECT_FALSE(f5.isModal());
  EXPECT_FALSE(f6.isVisible());
  EXPECT_TRUE(f5.OpenForm1);
  EXPECT_EQ(f5.windowTitle(), QStringLiteral("Pellaro Software"));
  EXPECT_EQ(f5.Check1->text(), QStringLiteral("Enable \"Seeing\" All Drives"));
  EXPECT_TRUE(f5.Label1->text().startsWith(QStringLiteral("Check this checkbox if you want to show all drives")));
  EXPECT_EQ(f5.PushButton16->text(), QStringLiteral("OK"));
  EXPECT_FALSE(f5.Check1->isChecked());
  test::Grab(&f5, QString::fromStdString(dir / "form5.png"));

  // A click stores the setting at once and refreshes Form3's list too, though Form3 is hidden.
  // Rows read "path|label|status|x", and the fixed root shows as "/|||-".
  f5.Check1->click();
  EXPECT_EQ(ReadSetting(QStringLiteral("AllDrives"), 0), QStringLiteral("1"));
  const QStringList every = {"/|||-", "/media/ann/STICK/|STICK|Ready|x"};
  EXPECT_EQ(Rows(f6.ListView2), every);
  EXPECT_EQ(Rows(f3.ListView2), every);
  EXPECT_EQ(f6.PushButton18->text(), QStringLiteral("Show Only USB Drives In List"));
  EXPECT_EQ(f3.PushButton14->text(), QStringLiteral("Show Only USB Drives In List"));

  // Unticking stores "0", and the fixed root drops out of Form3's list again.
  f5.Check1->click();
  EXPECT_EQ(ReadSetting(QStringLiteral("AllDrives"), 0), QStringLiteral("0"));
  EXPECT_EQ(Rows(f3.ListView2), QStringList{"/media/ann/STICK/|STICK|Ready|x"});

  // Emptying Form6's rows before OK shows that OK rebuilds the opener's list rather than leaving
  // it as it was.
  f6.ListView2->rows()->clear();
  f5.PushButton16->click();
  EXPECT_FALSE(f5.isVisible());
  EXPECT_TRUE(f6.isVisible());
  EXPECT_FALSE(f3.isVisible());
  EXPECT_EQ(Rows(f6.ListView2), QStringList{"/media/ann/STICK/|STICK|Ready|x"}) << "the opener's list is rebuilt";
  EXPECT_TRUE(prompts.shown.empty());
}

// Ticking without the mouse does what a click does: stores the setting and lists every drive in
// both windows; unticking the same way takes it back.
TEST_F(Form5Test, TheSpaceBarAndAnAccessibilityToggleWorkLikeAClick) {
  // Pairs a trace name with a way of toggling, so one loop body checks every input path alike.
  struct Way {
    const char* name;
    std::function<void(QCheckBox*)> toggle;
  };
  const Way ways[] = {
      {"space bar", [](QCheckBox* box) {
         // The space bar only toggles the box that has focus, so focus is set first.
         box->setFocus(Qt::TabFocusReason);
         pellaro::test::KeyClick(box, Qt::Key_Space);
       }},
      {"accessibility toggle", [](QCheckBox* box) {
         // On failure this ASSERT returns only from the lambda, so the checks after the toggle
         // still run and report too.
         ASSERT_TRUE(pellaro::test::DoAccessibleAction(box, QAccessibleActionInterface::toggleAction()));
       }},
  };
  const QStringList every = {"/|||-", "/media/ann/STICK/|STICK|Ready|x"};
  const QStringList removable = {"/media/ann/STICK/|STICK|Ready|x"};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // Before each way the navigator is renewed and the setting reset to "0", so the second way
    // does not start ticked by the first.
    FreshWindows();
    WriteSetting(QStringLiteral("AllDrives"), QStringLiteral("0"));
    Form6& f6 = windows().form6();
    Form3& f3 = windows().form3();
    f6.show();
    f6.PushButton18->click();
    Form5& f5 = windows().form5();
    f5.activateWindow();
    way.toggle(f5.Check1);
    EXPECT_TRUE(f5.Check1->isChecked());
    EXPECT_EQ(ReadSetting(QStringLiteral("AllDrives"), 0), QStringLiteral("1"));
    EXPECT_EQ(Rows(f6.ListView2), every);
    EXPECT_EQ(Rows(f3.ListView2), every);
    way.toggle(f5.Check1);
    EXPECT_EQ(ReadSetting(QStringLiteral("AllDrives"), 0), QStringLiteral("0"));
    EXPECT_EQ(Rows(f6.ListView2), removable);
    EXPECT_EQ(Rows(f3.ListView2), removable);
  }
  // A greyed box (stored "2") loads without storing anything, and the space bar then ticks it.
  FreshWindows();
  WriteSetting(QStringLiteral("AllDrives"), QStringLiteral("2"));
  Form5& f5 = windows().form5();
  // Reading straight after the dialog is built shows that loading "2" stores nothing back.
  EXPECT_EQ(ReadSetting(QStringLiteral("AllDrives"), 0), QStringLiteral("2"));
  f5.show();
  f5.activateWindow();
  f5.Check1->setFocus(Qt::TabFocusReason);
  pellaro::test::KeyClick(f5.Check1, Qt::Key_Space);
  // From the greyed state the space bar goes to Checked, not Unchecked, the same as a click does
  // further down.
  EXPECT_EQ(f5.Check1->checkState(), Qt::Checked);
  EXPECT_EQ(ReadSetting(QStringLiteral("AllDrives"), 0), QStringLiteral("1"));
}

// Opened from Form3, OpenForm1 stays false. close() returning true means the close was accepted
// and took the same path as OK.
TEST_F(Form5Test, FromForm3TheCloseBoxActsLikeOk) {
  Form3& f3 = windows().form3();
  f3.show();
  f3.PushButton14->click();
  Form5& f5 = windows().form5();
  EXPECT_FALSE(f5.OpenForm1);
  EXPECT_FALSE(f3.isVisible());
  f3.ListView2->rows()->clear();
  EXPECT_TRUE(f5.close());
  EXPECT_FALSE(f5.isVisible());
  EXPECT_TRUE(f3.isVisible());
  EXPECT_FALSE(windows().hasForm6()) << "closing for Form3 leaves Form6 alone";
  EXPECT_EQ(Rows(f3.ListView2), QStringList{"/media/ann/STICK/|STICK|Ready|x"});

  // Opened again, the dialog is the same one and knows its new opener.
  windows().form6().show();
  // Opening from Form6 reuses the same dialog object and sets OpenForm1 to true.
  windows().form6().PushButton18->click();
  EXPECT_TRUE(f5.OpenForm1);
  EXPECT_EQ(&windows().form5(), &f5);
}

TEST_F(Form5Test, LoadTakesTheStoredValue) {
  // Each case pairs a stored string with the box state expected after loading, and, when loading
  // should fail, the start of the one error box expected.
  struct Case {
    const char* stored;
    Qt::CheckState state;
    const char* error;  // start of the error box, or nullptr
  };
  const Case cases[] = {
      {"0", Qt::Unchecked, nullptr},
      {"1", Qt::Checked, nullptr},
      {"2", Qt::PartiallyChecked, nullptr},
      {"abc", Qt::Unchecked, "Type mismatch\r\nin Kestrium2021/08/31.Form5.Form_Load at line 106"},
      {"7", Qt::Unchecked, "Invalid property value\r\nin Kestrium2021/08/31.Form5.Form_Load at line 106"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Prompts are cleared for each case, so the count of error boxes belongs to that case alone.
    prompts.shown.clear();
    FreshWindows();
    // Writing before the first windows().form5() call means the value is read when the dialog is
    // built.
    WriteSetting(QStringLiteral("AllDrives"), QString::fromLatin1(c.stored));
    Form5& f5 = windows().form5();
    EXPECT_EQ(f5.Check1->checkState(), c.state);
    if (c.error) {
      ASSERT_EQ(prompts.errorBoxes().size(), 1);
      EXPECT_TRUE(prompts.errorBoxes()[0].startsWith(QString::fromLatin1(c.error))) << prompts.errorBoxes()[0].toStdString();
    } else {
      EXPECT_TRUE(prompts.errorBoxes().isEmpty());
    }
  }
  // A greyed box ticks on a click and stores "1"; the next click unticks it.
  FreshWindows();
  WriteSetting(QStringLiteral("AllDrives"), QStringLiteral("2"));
  Form5& f5 = windows().form5();
  // A click on a greyed box ticks it rather than clearing it, and only then does it store "1".
  f5.Check1->click();
  EXPECT_EQ(f5.Check1->checkState(), Qt::Checked);
  EXPECT_EQ(ReadSetting(QStringLiteral("AllDrives"), 0), QStringLiteral("1"));
  f5.Check1->click();
  EXPECT_EQ(f5.Check1->checkState(), Qt::Unchecked);
  EXPECT_EQ(ReadSetting(QStringLiteral("AllDrives"), 0), QStringLiteral("0"));
}
