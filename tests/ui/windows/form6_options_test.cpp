// The main window's load, copy options, number and depth boxes, and help texts, offscreen.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>
#include <string>

#include "support/gui_fixture.h"
#include "ui/common/report_list.h"
#include "ui/common/settings.h"
#include "ui/panels/drive_monitor.h"
#include "ui/panels/preview_text.h"
#include "ui/windows/form1.h"
#include "ui/windows/form6.h"

using namespace pellaro;
using pellaro::test::GuiTest;
using pellaro::test::WaitFor;

namespace {

// Each test gets a fresh Form6 from the fixture; prompts collects every box the form shows so that
// a test can read the texts, captions and buttons back.
class Form6Options : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // Drives are listed from the subfolders of dir/drives, which starts empty, so ListView2 has no
    // rows unless a test adds folders or rows itself.
    UseFolderDrives(QString::fromStdString(dir.MakeDir("drives")));  // no drive of this machine
  }
  Form6& form() { return windows().form6(); }
  QString Stored(const char* key) { return ReadSetting(QString::fromLatin1(key), QStringLiteral("<none>")); }
  // The keys are in Option1 to Option4 order, so index k-1 holds OptionK's stored text.
  QStringList OptionKeys() {
    return {Stored("Option1"), Stored("Option2"), Stored("Option3"), Stored("Option4")};
  }
  // Leaves a box the way a user does: the focus moves to another control.
  void Leave(QLineEdit* box) {
    // The window is shown and activated first, because a hidden or inactive window does not take
    // keyboard focus and the wait below would time out.
    form().show();
    form().activateWindow();
    box->setFocus(Qt::MouseFocusReason);
    // The focus must really arrive in the box; otherwise moving it away does not count as leaving
    // the box.
    ASSERT_TRUE(WaitFor([&] { return box->hasFocus(); }));
    // Moving the focus to another control triggers the box's leave handling; the two event passes
    // let work posted during the focus change run before the test checks the result.
    form().ListView1->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QApplication::processEvents();
  }
};

}  // namespace

// With nothing stored, Option1 is checked, so the number box stays disabled; it is enabled only
// for Option4.
TEST_F(Form6Options, FreshSettingsGiveTheDefaults) {
  Form6& f = form();
  EXPECT_EQ(f.Text1->text(), "2");
  EXPECT_FALSE(f.Text1->isEnabled());
  EXPECT_TRUE(f.Option1->isChecked());
  EXPECT_FALSE(f.Option2->isChecked() || f.Option3->isChecked() || f.Option4->isChecked());
  EXPECT_EQ(f.Text2->text(), "0");
  EXPECT_EQ(f.Label1->text(), "Status: Ready");
  EXPECT_EQ(f.Label1->palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(f.windowTitle(), "Pellaro Software");
  const std::pair<ReportList*, QStringList> columns[] = {
      {f.ListView1, {"Source File(s)"}},
      {f.ListView2, {"Destination Drive", "Drive Label", "Port", "Status"}},
      {f.ListView3, {"Summary/Preview Before Copying"}},
  };
  for (const auto& [list, titles] : columns) {
    // The column count is asserted first so that titles[c] stays in range in the loop below.
    ASSERT_EQ(list->rows()->columnCount(), titles.size());
    for (int c = 0; c < titles.size(); ++c) EXPECT_EQ(list->rows()->columnTitle(c), titles[c]);
  }
  EXPECT_TRUE(prompts.shown.empty());
}

// "maybe" is not a boolean, so the load reports one type mismatch yet goes on: Option4, Text1 and
// Preserve, which fills Text2, are still restored.
TEST_F(Form6Options, StoredOptionsComeBackAndABadOneIsReportedWhileTheLoadGoesOn) {
  WriteSetting("Option1", "False");
  WriteSetting("Option2", "maybe");
  WriteSetting("Option3", "False");
  WriteSetting("Option4", "True");
  WriteSetting("Text1", "abc");
  WriteSetting("Preserve", "2");
  Form6& f = form();
  ASSERT_EQ(prompts.errorBoxes().size(), 1);
  EXPECT_TRUE(prompts.errorBoxes()[0].startsWith("Type mismatch\r\nin Kestrium2021/08/31.Form6.Form_Load at line 112\r\r"));
  EXPECT_TRUE(f.Option4->isChecked());
  EXPECT_TRUE(f.Text1->isEnabled());
  EXPECT_EQ(f.Text1->text(), "abc");  // texts are restored unchecked
  EXPECT_EQ(f.Text2->text(), "2");
  EXPECT_EQ(f.Label1->palette().color(QPalette::Window), QColor(Qt::white));
}

// Each click writes all four keys, so the store always holds exactly one "True".
TEST_F(Form6Options, OptionClicksStoreAllFourAndSwitchTheNumberBox) {
  Form6& f = form();
  f.Option4->click();
  EXPECT_TRUE(f.Text1->isEnabled());
  EXPECT_EQ(OptionKeys(), QStringList({"False", "False", "False", "True"}));
  f.Option3->click();
  EXPECT_FALSE(f.Text1->isEnabled());
  EXPECT_EQ(OptionKeys(), QStringList({"False", "False", "True", "False"}));
  f.Option1->click();
  EXPECT_EQ(OptionKeys(), QStringList({"True", "False", "False", "False"}));
}

// The keyboard and accessibility tools choose without a mouse click: each way stores what a click
// stores. The space bar selects the focused option; an arrow key moves the selection along the
// group; a screen reader's toggle action selects the option it is on.
TEST_F(Form6Options, ChoosingAnOptionWithoutTheMouseStoresItLikeAClick) {
  // The shown, active window lets key presses reach the focused option.
  Form6& f = form();
  f.show();
  f.activateWindow();
  struct Way {
    const char* name;
    std::function<void(QRadioButton*)> choose;
  };
  const Way ways[] = {
      {"space bar", [](QRadioButton* o) {
         o->setFocus(Qt::TabFocusReason);
         pellaro::test::KeyClick(o, Qt::Key_Space);
       }},
      {"accessibility toggle", [](QRadioButton* o) {
         // An ASSERT inside a lambda returns only from the lambda; the failure is still recorded
         // for the test.
         ASSERT_TRUE(pellaro::test::DoAccessibleAction(o, QAccessibleActionInterface::toggleAction()));
       }},
  };
  // Option1 starts checked, so this order makes each choice a real change from the one before,
  // also when the second way begins.
  QRadioButton* const options[] = {f.Option4, f.Option2, f.Option3, f.Option1};
  for (const Way& way : ways) {
    for (QRadioButton* option : options) {
      SCOPED_TRACE(std::string(way.name) + " on " + option->objectName().toStdString());
      way.choose(option);
      ASSERT_TRUE(option->isChecked());
      QStringList expected = {"False", "False", "False", "False"};
      // For example, "Option3" ends in '3', so index 2 becomes "True", giving
      // {"False","False","True","False"}.
      expected[option->objectName().back().digitValue() - 1] = "True";
      EXPECT_EQ(OptionKeys(), expected);
      EXPECT_EQ(f.Text1->isEnabled(), option == f.Option4);
    }
  }
  // Down from the first option selects the second, with the focus.
  f.Option1->click();
  // Option1 is clicked and focused first, so the Down key starts from a known selection; the wait
  // keeps the key from arriving before the focus does.
  f.Option1->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(WaitFor([&] { return f.Option1->hasFocus(); }));
  pellaro::test::KeyClick(f.Option1, Qt::Key_Down);
  ASSERT_TRUE(f.Option2->isChecked());
  EXPECT_EQ(OptionKeys(), QStringList({"False", "True", "False", "False"}));
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(Form6Options, CheckBoxesStoreEveryChangeHoweverItIsMade) {
  Form6& f = form();
  f.show();
  f.activateWindow();
  const std::pair<QCheckBox*, const char*> boxes[] = {{f.CheckBox1, "Verify"}, {f.CheckBox2, "SkipUnchanged"}};
  for (const auto& [box, key] : boxes) {
    SCOPED_TRACE(key);
    // Both boxes start checked even though nothing is stored.
    ASSERT_TRUE(box->isChecked());  // both on by default
    box->setFocus(Qt::TabFocusReason);
    // Space unchecks, the toggle action rechecks and a click unchecks again; each change is stored
    // at once as "False" or "True".
    pellaro::test::KeyClick(box, Qt::Key_Space);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(Stored(key), "False");
    ASSERT_TRUE(pellaro::test::DoAccessibleAction(box, QAccessibleActionInterface::toggleAction()));
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(Stored(key), "True");
    box->click();
    EXPECT_EQ(Stored(key), "False");
  }
}

// Loading sets the options from the store and stores nothing back: a value the load reports as
// bad stays as it was for the user to see.
TEST_F(Form6Options, LoadingTheOptionsStoresNothing) {
  WriteSetting("Option1", "False");
  WriteSetting("Option2", "maybe");
  WriteSetting("Option3", "True");
  WriteSetting("Option4", "False");
  WriteSetting("Verify", "False");
  Form6& f = form();
  EXPECT_TRUE(f.Option3->isChecked());
  EXPECT_FALSE(f.CheckBox1->isChecked());
  // "maybe" is still stored, so the load wrote nothing back, not even a corrected value.
  EXPECT_EQ(OptionKeys(), QStringList({"False", "maybe", "True", "False"}));
  EXPECT_EQ(Stored("Verify"), "False");
  // A key that was never written stays unwritten after the load.
  EXPECT_EQ(Stored("SkipUnchanged"), "<none>");
}

TEST_F(Form6Options, TheNumberBoxHasAnAccessibleNameOfItsOwn) {
  Form6& f = form();
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(f.Text1);
  // The accessible interface can be null, so the test stops here before dereferencing it.
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(QAccessible::Name), "Number of drives at a time");
  // Not borrowed from the option whose caption it sits in.
  QAccessibleInterface* option = QAccessible::queryAccessibleInterface(f.Option4);
  ASSERT_NE(option, nullptr);
  // Option4 is compared because the number box sits in that option's caption.
  EXPECT_NE(box->text(QAccessible::Name), option->text(QAccessible::Name));
}

TEST_F(Form6Options, NumberBoxStoresEveryChangeAndRoundsWhenLeft) {
  Form6& f = form();
  // Option4 enables Text1, as a user would need before typing.
  f.Option4->click();
  struct Case {
    const char* typed;
    const char* after;
  };
  // 40 clamps to 26; 2.5 becomes 2 and 3.5 becomes 4, so halves round to even; 0 and -3 are kept;
  // spaces are trimmed; 1e1 reads as 10.
  const Case cases[] = {{"40", "26"}, {"2.5", "2"}, {"3.5", "4"}, {"26.4", "26"}, {"0", "0"}, {"-3", "-3"}, {" 7 ", "7"}, {"1e1", "10"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    f.Text1->setText(QString::fromLatin1(c.typed));
    EXPECT_EQ(Stored("Text1"), c.typed);  // stored at once, unchecked
    Leave(f.Text1);
    // The rounded text is awaited because it appears only after the focus has left the box.
    ASSERT_TRUE(WaitFor([&] { return f.Text1->text() == QString::fromLatin1(c.after); }));
    EXPECT_EQ(Stored("Text1"), c.after);
  }
  EXPECT_TRUE(prompts.shown.empty());

  // A non-numeric text gives one message, returns the focus to the box, and leaves both the text
  // and the stored value as typed.
  f.Text1->setText("abc");
  Leave(f.Text1);
  ASSERT_TRUE(WaitFor([&] { return !prompts.messages().isEmpty(); }));
  EXPECT_EQ(prompts.messages(), QStringList({"Must be a numerical value."}));
  EXPECT_EQ(prompts.shown[0].caption, "Pellaro");
  EXPECT_TRUE(WaitFor([&] { return f.Text1->hasFocus(); }));
  EXPECT_EQ(f.Text1->text(), "abc");
  EXPECT_EQ(Stored("Text1"), "abc");
}

TEST_F(Form6Options, DepthBoxRebuildsAndStoresOnEveryChangeAndChecksWhenLeft) {
  Form6& f = form();
  // n passes each example path through ExamplePaths, so the expected preview texts are built the
  // same way as the rows.
  const auto n = [](const char* text) { return QString::fromStdString(pellaro::test::ExamplePaths(text)); };
  f.ListView1->rows()->append({n("/data/docs/a.txt")});
  f.ListView2->rows()->append({n("/media/G/"), "G", ""}, true);
  f.Text2->setText("1");
  // Depth 1 keeps one parent folder: docs/a.txt lands as G/docs/a.txt.
  EXPECT_EQ(f.ListView3->rows()->texts(), QStringList({n("/data/docs/a.txt will be copied to /media/G/docs/a.txt")}));
  // "x" is stored at once, and the preview is rebuilt as depth 0, with the file at the drive root.
  f.Text2->setText("x");
  EXPECT_EQ(Stored("Preserve"), "x");
  EXPECT_EQ(f.ListView3->rows()->texts(), QStringList({n("/data/docs/a.txt will be copied to /media/G/a.txt")}));
  Leave(f.Text2);
  ASSERT_TRUE(WaitFor([&] { return !prompts.messages().isEmpty(); }));
  // The depth box uses its own wording, not the number box's.
  EXPECT_EQ(prompts.messages(), QStringList({"Must be a numeric entry."}));
  EXPECT_TRUE(WaitFor([&] { return f.Text2->hasFocus(); }));

  prompts.shown.clear();
  // Numeric depth texts, even negative or fractional ones, are kept unrounded and raise no
  // message.
  for (const char* typed : {"-1", "7.5"}) {
    f.Text2->setText(QString::fromLatin1(typed));
    Leave(f.Text2);
    EXPECT_EQ(f.Text2->text(), typed);  // numeric texts stay as typed
    EXPECT_EQ(Stored("Preserve"), typed);
  }
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(Form6Options, HelpButtonsShowTheirTextsExactly) {
  Form6& f = form();
  // The click order 15, 14, 13 fixes the order of the expected texts, since the messages are
  // listed in the order they were shown.
  f.PushButton15->click();
  f.PushButton14->click();
  f.PushButton13->click();
  const QStringList expected = {
      "This feature will allow you to copy to multiple USB drives at once but won't really speed up the copying "
      "process because the copying speed is determined by the hardware of your computer.",
      QStringLiteral("Questions? Please contact Team Tarvello at ") + QString::fromLatin1(kMakerContactPage),
      "This is an advanced feature. You can just leave this as 0 unless you are unhappy with the copying results "
      "of this software and want more control.\r\rLet's say, for example, there is a source file item called:"
      "\r\n\r\nC:\\test\\text\\testing\\1.txt\r\n\r\nand there is a destination drive item called:\r\r\nG:\\"
      "\r\n\r\nIf this text box is 0 then G:\\1.txt is manifested.\r\nIf this text box is 1 then "
      "G:\\testing\\1.txt is manifested.\r\nIf this text box is 2 then G:\\text\\testing\\1.txt is manifested."
      "\r\nIf this text box is 3 (or greater) then G:\\test\\text\\testing\\1.txt is manifested.",
  };
  // The texts are compared exactly, including the mixed \r and \r\n breaks.
  EXPECT_EQ(prompts.messages(), expected);
  for (const auto& shown : prompts.shown) {
    EXPECT_EQ(shown.caption, "Pellaro");
    // Every help box uses the same caption and offers only an OK button.
    EXPECT_EQ(shown.buttons, Prompts::Buttons::Ok);
  }
}
