// The preview rebuilds of Form6 and Form3: list, Text4, statuses, the count in Text1.
#include <QLineEdit>

#include "support/gui_fixture.h"
#include "ui/common/report_list.h"
#include "ui/common/settings.h"
#include "ui/panels/drive_monitor.h"
#include "ui/panels/preview.h"
#include "ui/panels/preview_text.h"
#include "ui/windows/form3.h"
#include "ui/windows/form6.h"

using namespace pellaro;
using pellaro::test::GuiTest;

namespace {

// Paths and lines written as on Linux, as the platform spells them.
QString N(const char* text) { return QString::fromStdString(pellaro::test::ExamplePaths(text)); }

class Preview : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    UseFolderDrives(QString::fromStdString(dir.MakeDir("drives")));  // no drive of this machine
  }
  void Fill(ReportList* sources, ReportList* drives, const QStringList& sourceRows,
            const std::vector<std::pair<QString, bool>>& driveRows) {
    ASSERT_TRUE(pellaro::test::WaitForDriveLists());  // the window's own listing would replace these rows
    for (const QString& s : sourceRows) sources->rows()->append({s});
    for (const auto& [root, ticked] : driveRows) drives->rows()->append({root, "label", "", "old"}, ticked);
  }
  QStringList Statuses(ReportList* drives) {
    QStringList out;
    for (int i = 0; i < drives->rows()->count(); ++i) out << drives->rows()->text(i, 3);
    return out;
  }
};

}  // namespace

TEST_F(Preview, Form6GetsTheLinesTheTextStatusesAndTheCount) {
  Form6& f = windows().form6();
  Fill(f.ListView1, f.ListView2, {N("/data/a.txt"), N("/data/photos/")},
       {{N("/media/G/"), true}, {N("/media/H/"), false}, {N("/media/K/"), true}});
  CorrelateListviewsWrapper();
  const QStringList lines = {
      N("/data/a.txt will be copied to /media/G/a.txt"),
      N("/data/a.txt will be copied to /media/K/a.txt"),
      N("/data/photos/ will be copied to /media/G/"),
      N("/data/photos/ will be copied to /media/K/"),
  };
  EXPECT_EQ(f.ListView3->rows()->texts(), lines);
  EXPECT_EQ(f.Text4->toPlainText(), lines.join("\r\n") + "\r\n");
  EXPECT_EQ(Statuses(f.ListView2), QStringList({"Ready", "", "Ready"}));
  EXPECT_EQ(f.Text1->text(), "2");
  EXPECT_EQ(ReadSetting("Text1", QString()), "2");
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(Preview, EmptyListsOrNoTickedDriveGiveAnEmptyPreviewAndKeepTheCount) {
  struct Case {
    const char* name;
    QStringList sources;
    std::vector<std::pair<QString, bool>> drives;
    QStringList statuses;
  };
  const Case cases[] = {
      {"no source", {}, {{"/media/G/", true}, {"/media/H/", false}}, {"Ready", ""}},
      {"no drive", {"/data/a.txt"}, {}, {}},
      {"nothing ticked", {"/data/a.txt"}, {{"/media/G/", false}, {"/media/H/", false}}, {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    navigator = std::make_unique<Navigator>();
    SetNavigator(navigator.get());
    Form6& f = windows().form6();
    f.Text1->setText("7");
    f.ListView3->rows()->appendTexts({"stale line"});
    Fill(f.ListView1, f.ListView2, c.sources, c.drives);
    CorrelateListviewsWrapper();
    EXPECT_EQ(f.ListView3->rows()->count(), 0);
    EXPECT_EQ(f.Text4->toPlainText(), "");
    EXPECT_EQ(Statuses(f.ListView2), c.statuses);
    EXPECT_EQ(f.Text1->text(), "7");
  }
}

TEST_F(Preview, Form3UsesTheMainWindowsDepthWithoutLoadingItAndWritesNoCount) {
  WriteSetting("Preserve", "1abc");
  Form3& f3 = windows().form3();
  Fill(f3.ListView1, f3.ListView2, {N("/data/docs/a.txt")}, {{N("/media/G/"), true}, {N("/media/H/"), false}});
  CorrelateListviewsWrapper3();
  EXPECT_FALSE(windows().hasForm6()) << "no window is made unseen to read a value";
  EXPECT_EQ(f3.ListView3->rows()->texts(), QStringList({N("/data/docs/a.txt will be copied to /media/G/docs/a.txt")}));
  EXPECT_EQ(Statuses(f3.ListView2), QStringList({"Ready", ""}));

  Form6& f6 = windows().form6();
  EXPECT_EQ(f6.Text2->text(), "1abc");
  EXPECT_EQ(f6.Text1->text(), "2");  // Form6's count is not touched
  f6.Text2->setText("0");
  CorrelateListviewsWrapper3();
  EXPECT_EQ(f3.ListView3->rows()->texts(), QStringList({N("/data/docs/a.txt will be copied to /media/G/a.txt")}));
}
