// Start-up sequence and moving between windows, offscreen.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include "support/gui_fixture.h"
#include "ui/common/report_list.h"
#include "ui/common/settings.h"
#include "ui/common/window.h"
#include "ui/windows/app.h"
#include "ui/windows/form1.h"
#include "ui/windows/form2.h"
#include "ui/windows/form3.h"
#include "ui/windows/form6.h"

using namespace pellaro;
using pellaro::test::GuiTest;

namespace {

class StartupTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    Form1::SetRandomSource([this] { return draw; });
  }
  void TearDown() override {
    Form1::SetRandomSource(nullptr);
    GuiTest::TearDown();
  }
  double draw = 0.5;
};

}  // namespace

TEST_F(StartupTest, FirstStartShowsOnlyTheStartWindow) {
  StartWindows();
  EXPECT_TRUE(windows().form1().isVisible());
  EXPECT_FALSE(windows().hasForm3());
  EXPECT_FALSE(windows().hasForm6());
  EXPECT_EQ(ReadSetting(QStringLiteral("Form3Start"), 0), QStringLiteral("0"));
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(windows().form1().windowTitle(), QStringLiteral("Pellaro Software"));
  EXPECT_EQ(AppTitle(), QStringLiteral("Pellaro"));
}

TEST_F(StartupTest, RecordedWindowReopensOnceThenTheStartWindowAgain) {
  struct Case {
    const char* stored;
    const char* opens;  // the window shown instead of Form1, or nullptr
  };
  const Case cases[] = {{"6", "Form6"}, {"3", "Form3"}, {"3.0", "Form3"}, {"2", "Form2"}, {"0", nullptr}, {"5", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    navigator = std::make_unique<Navigator>();
    navigator->SetEndProgram([this] { ++programEnded; });
    SetNavigator(navigator.get());
    WriteSetting(QStringLiteral("Form3Start"), QString::fromLatin1(c.stored));
    StartWindows();
    EXPECT_EQ(windows().form1().isVisible(), c.opens == nullptr);
    if (c.opens) {
      QWidget* w = c.opens == std::string("Form6")   ? static_cast<QWidget*>(&windows().form6())
                   : c.opens == std::string("Form3") ? static_cast<QWidget*>(&windows().form3())
                                                     : static_cast<QWidget*>(&windows().form2());
      EXPECT_TRUE(w->isVisible());
    }
    EXPECT_EQ(ReadSetting(QStringLiteral("Form3Start"), 0), QStringLiteral("0"));
  }
  EXPECT_TRUE(prompts.errorBoxes().isEmpty());
}

TEST_F(StartupTest, StoredTextThatIsNotANumberReportsThenOpensTheListWindow) {
  WriteSetting(QStringLiteral("Form3Start"), QStringLiteral("abc"));
  StartWindows();
  ASSERT_EQ(prompts.errorBoxes().size(), 1);
  EXPECT_TRUE(prompts.errorBoxes()[0].startsWith(
      QStringLiteral("Type mismatch\r\nin Kestrium2021/08/31.Form1.Form_Load at line 116\r\r")));
  EXPECT_EQ(prompts.shown[0].icon, Prompts::Icon::Warning);
  EXPECT_TRUE(windows().form3().isVisible());
  EXPECT_FALSE(windows().form1().isVisible());
  EXPECT_EQ(ReadSetting(QStringLiteral("Form3Start"), 0), QStringLiteral("0"));
}

TEST_F(StartupTest, ClosingARecordingWindowStoresItAndEndsTheProgram) {
  StartWindows();
  windows().form6().show();
  windows().form6().close();
  EXPECT_EQ(ReadSetting(QStringLiteral("Form3Start"), 0), QStringLiteral("6"));
  EXPECT_EQ(programEnded, 1);
  windows().form2().show();
  windows().form2().close();
  EXPECT_EQ(ReadSetting(QStringLiteral("Form3Start"), 0), QStringLiteral("2"));
  windows().form3().show();
  windows().form3().close();
  EXPECT_EQ(ReadSetting(QStringLiteral("Form3Start"), 0), QStringLiteral("3"));
  windows().form1().close();
  EXPECT_EQ(ReadSetting(QStringLiteral("Form3Start"), 0), QStringLiteral("3"));
  EXPECT_EQ(programEnded, 4);
}

TEST_F(StartupTest, BackAndForthReturnsTheSameWindowWithItsState) {
  StartWindows();
  Form1& start = windows().form1();
  Control<QPushButton>(&start, "PushButton2")->click();
  Form6* main = &windows().form6();
  EXPECT_TRUE(main->isVisible());
  EXPECT_FALSE(start.isVisible());
  main->ListView1->rows()->append({QStringLiteral("kept row")});
  Control<QPushButton>(main, "PushButton16")->click();
  EXPECT_TRUE(start.isVisible());
  EXPECT_FALSE(main->isVisible());
  Control<QPushButton>(&start, "PushButton2")->click();
  EXPECT_EQ(&windows().form6(), main);
  ASSERT_EQ(main->ListView1->rows()->count(), 1);
  EXPECT_EQ(main->ListView1->rows()->text(0), QStringLiteral("kept row"));
  // The columns were made once: the load did not run again.
  EXPECT_EQ(main->ListView1->rows()->columnCount(), 1);

  Control<QPushButton>(main, "PushButton16")->click();
  Control<QPushButton>(&start, "PushButton1")->click();
  Form2& instructions = windows().form2();
  EXPECT_TRUE(instructions.isVisible());
  EXPECT_EQ(instructions.Label1->text(), QStringLiteral("Please insert the first USB into the slot and press 'Next'"));
  Control<QPushButton>(&instructions, "PushButton2")->click();
  EXPECT_TRUE(windows().form3().isVisible());
  EXPECT_FALSE(instructions.isVisible());
  Control<QPushButton>(&windows().form3(), "PushButton13")->click();
  EXPECT_TRUE(start.isVisible());
  EXPECT_TRUE(prompts.errorBoxes().isEmpty());
}

TEST_F(StartupTest, HelpButtonShowsTheRecommendation) {
  StartWindows();
  windows().form1().PushButton3_Click();
  ASSERT_EQ(prompts.messages().size(), 1);
  EXPECT_EQ(prompts.messages()[0],
            QStringLiteral("This is the new, recommended way to copy the same files to multiple USB drives. It is "
                           "more accurate in terms of copying all the files."));
  EXPECT_EQ(prompts.shown[0].caption, QStringLiteral("Pellaro"));
}

TEST_F(StartupTest, MakerPageOpensOnlyOnTheDrawOfSeven) {
  const std::pair<double, bool> draws[] = {{0.06, true}, {0.069, true}, {0.05, false}, {0.07, false}, {0.0, false}, {0.999, false}};
  for (const auto& [r, opens] : draws) {
    SCOPED_TRACE(r);
    prompts.shown.clear();
    navigator = std::make_unique<Navigator>();
    navigator->SetEndProgram([] {});
    SetNavigator(navigator.get());
    draw = r;
    StartWindows();
    EXPECT_EQ(prompts.externalsOpened().size(), opens ? 1 : 0);
    if (opens) {
      EXPECT_EQ(prompts.externalsOpened()[0], QString::fromLatin1(kMakerHomePage));
    }
  }
}

TEST_F(StartupTest, SkinFileTurnsTheStartWindowGreyButKeepsTheLabelWhite) {
  StartWindows();
  EXPECT_EQ(windows().form1().palette().color(QPalette::Window), QColor(Qt::white));

  navigator = std::make_unique<Navigator>();
  navigator->SetEndProgram([] {});
  SetNavigator(navigator.get());
  dir.Write("program/x/o.cjs", "QPushButton { font-weight: bold; }");
  StartWindows();
  Form1& start = windows().form1();
  EXPECT_NE(start.palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(start.Label1->palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("font-weight")));
  qApp->setStyleSheet(QString());
}

TEST_F(StartupTest, HandCursorComesFromTheFileNextToTheProgram) {
  StartWindows();
  EXPECT_EQ(windows().form1().PushButton1->cursor().shape(), Qt::ArrowCursor);  // no file: the arrow

  navigator = std::make_unique<Navigator>();
  navigator->SetEndProgram([] {});
  SetNavigator(navigator.get());
  ASSERT_TRUE(QFile::copy(QStringLiteral(PELLARO_RESOURCES "/HAND-M.CUR"), programFolder + QStringLiteral("/HAND-M.CUR")));
  StartWindows();
  Form1& start = windows().form1();
  EXPECT_EQ(start.PushButton1->cursor().shape(), Qt::BitmapCursor);
  EXPECT_FALSE(start.PushButton1->cursor().pixmap().isNull());
  // While busy the buttons show the hourglass; afterwards the hand again.
  SetBusy(&start, true);
  EXPECT_TRUE(IsBusy(&start));
  EXPECT_EQ(start.PushButton1->cursor().shape(), Qt::WaitCursor);
  SetBusy(&start, false);
  EXPECT_FALSE(IsBusy(&start));
  EXPECT_EQ(start.PushButton1->cursor().shape(), Qt::BitmapCursor);
}
