// The source list's commands, offscreen with scripted prompts.
#include <filesystem>

#include <QHeaderView>
#include <QPushButton>

#include "support/panel_fixture.h"
#include "ui/common/settings.h"
#include "ui/common/window.h"
#include "ui/windows/form3.h"
#include "ui/windows/form6.h"

using namespace pellaro;
using pellaro::test::GuiTest;
using pellaro::test::ExamplePaths;
using pellaro::test::Native;
using pellaro::test::PanelTest;
using Kind = pellaro::test::ScriptedPrompts::Kind;
namespace fs = std::filesystem;

namespace {

// Suffix of the bad-name message, which is the rejected path followed by this text, so the path
// and the reason are separated by two carriage returns.
const QString kBadName = QStringLiteral("\r\rwas not added because it has bad characters in the filename.");

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Runs on the real form6 and form3 rather than a single panel, checking that each carries its own
// ListView1 with the same title, width, tip and commands.
TEST_F(GuiTest, BothListWindowsCarryTheSameSourceList) {
  const std::string folder = dir.MakeDir("Music");
  QWidget* windowsToTest[] = {&windows().form6(), &windows().form3()};
  for (QWidget* w : windowsToTest) {
    SCOPED_TRACE(w->objectName().toStdString());
    auto* list = Control<ReportList>(w, "ListView1");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rows()->columnTitle(0), QStringLiteral("Source File(s)"));
    EXPECT_EQ(list->columnWidth(0), Twips(7000));
    EXPECT_EQ(list->toolTip(), QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line "
                                              "to right and out of window to reveal full names."));
    // One folder answer is queued per window; Add Folder turns it into one row ending in the
    // native separator.
    prompts.folderAnswers.push_back(Q(folder));
    Control<QPushButton>(w, "PushButton12")->click();
    EXPECT_EQ(list->rows()->texts(), QStringList{Q(Native(folder + "/"))});

    // The location tag names the window.
    prompts.openFilesAnswers.push_back({{}, true});
    Control<QPushButton>(w, "PushButton8")->click();
    ASSERT_FALSE(prompts.errorBoxes().isEmpty());
    EXPECT_TRUE(prompts.errorBoxes().last().contains(
        QStringLiteral("\r\nin Kestrium2021/08/31.%1.PushButton8_Click at line 100\r\r").arg(w->objectName())));
  }
  // The two lists are independent.
  EXPECT_EQ(windows().form6().ListView1->rows()->count(), 1);
  EXPECT_EQ(windows().form3().ListView1->rows()->count(), 1);
}

TEST_F(PanelTest, AddFilesAppendsThePickedFilesAndReportsBadNames) {
  const QString good = Q(dir.Write("docs/report.pdf", "x"));
  const QString missing = Q(dir / "docs/gone.pdf");
  // The picker returns good, missing, good; good is added both times because rows are not
  // deduplicated, and only missing is refused.
  prompts.openFilesAnswers.push_back({{good, missing, good}, false});
  Click("PushButton1");
  EXPECT_EQ(Rows(), (QStringList{good, good}));
  // Two prompts in all: the picker itself, then a single message for the one bad name.
  ASSERT_EQ(prompts.shown.size(), 2u);
  EXPECT_EQ(prompts.shown[0].kind, Kind::OpenFiles);
  EXPECT_EQ(prompts.shown[0].text, QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
  EXPECT_EQ(prompts.shown[0].extra, QStringLiteral("All Files (*)"));
  EXPECT_EQ(prompts.shown[1].text, missing + kBadName);
  EXPECT_EQ(prompts.shown[1].caption, QStringLiteral("Pellaro"));
  // The whole batch causes one rebuild, not one per added file.
  EXPECT_EQ(rebuilds, 1);

  // Cancelled, or too many files: nothing added and no rebuild.
  prompts.openFilesAnswers.push_back({});
  Click("PushButton1");
  // The true flag is the too-many-files case: a message points to Add All, no row is added and no
  // rebuild happens.
  prompts.openFilesAnswers.push_back({{}, true});
  Click("PushButton1");
  EXPECT_EQ(Rows().size(), 2);
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(prompts.messages().last(), QStringLiteral("You've selected too many files to add.\r\rPlease try adding "
                                                      "via the \"Add All\" button."));
}

// The filter "txt" matches c.TXT regardless of case, recurses into sub and sub/deeper, and leaves
// out the doc files and the file whose name starts with "~$", although its extension is txt.
TEST_F(PanelTest, AddAllFilesInFolderScansInTheBackgroundWithTheTypedExtension) {
  const std::string root = dir.MakeDir("tree");
  for (const char* f : {"a.txt", "b.doc", "sub/c.TXT", "sub/d.doc", "sub/deeper/e.txt", "~$f.txt"}) {
    dir.Write(std::string("tree/") + f, "x");
  }
  prompts.inputAnswers.push_back(QStringLiteral("txt"));
  prompts.folderAnswers.push_back(Q(root));
  // The click returns before the scan ends, so the rows are checked both while busy and after
  // WaitIdle.
  Click("PushButton4");
  // The rows arrive when the scan has ended; until then the window is busy.
  EXPECT_TRUE(IsBusy(window.get()));
  EXPECT_TRUE(Rows().isEmpty());
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Rows(), (QStringList{Q(Native(root + "/a.txt")), Q(Native(root + "/sub/c.TXT")),
                              Q(Native(root + "/sub/deeper/e.txt"))}));
  EXPECT_EQ(rebuilds, 1);
  ASSERT_EQ(prompts.shown.size(), 2u);
  EXPECT_EQ(prompts.shown[0].text, QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt "
                                                  "files, doc for all doc files, etc.)"));
  // Before any Extension setting is stored the extension prompt offers "*", and the folder picker
  // is given no start folder.
  EXPECT_EQ(prompts.shown[0].extra, QStringLiteral("*"));
  EXPECT_EQ(prompts.shown[1].text, QStringLiteral("Please select folder:"));
  EXPECT_EQ(prompts.shown[1].extra, QString());
  // Both answers are stored on success and become the defaults of the next run.
  EXPECT_EQ(ReadSetting(QStringLiteral("Extension"), QStringLiteral("*")), QStringLiteral("txt"));
  EXPECT_EQ(ReadSetting(QStringLiteral("LastFolder"), QString()), Q(root));

  // The next time offers the last answer and folder; "*" takes every file.
  prompts.shown.clear();
  prompts.inputAnswers.push_back(QStringLiteral("*"));
  // Scanning sub with "*" yields c.TXT, d.doc and deeper/e.txt; they are appended after the first
  // three rows, hence mid(3).
  prompts.folderAnswers.push_back(Q(Native(root + "/sub")));
  Click("PushButton4");
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(prompts.shown[0].extra, QStringLiteral("txt"));
  EXPECT_EQ(prompts.shown[1].extra, Q(root));
  EXPECT_EQ(Rows().mid(3), (QStringList{Q(Native(root + "/sub/c.TXT")), Q(Native(root + "/sub/d.doc")),
                                     Q(Native(root + "/sub/deeper/e.txt"))}));

  // An empty answer or a cancelled picker still rebuilds, and changes no setting.
  rebuilds = 0;
  prompts.shown.clear();
  // An empty extension ends the command before the folder picker, so only one prompt is shown;
  // "doc" then meets a picker with no queued answer, that is, a cancel.
  prompts.inputAnswers.push_back(QString());
  Click("PushButton4");
  EXPECT_EQ(prompts.shown.size(), 1u);
  prompts.inputAnswers.push_back(QStringLiteral("doc"));
  Click("PushButton4");
  EXPECT_EQ(rebuilds, 2);
  EXPECT_EQ(ReadSetting(QStringLiteral("LastFolder"), QString()), Q(Native(root + "/sub")));
  // Neither command started a scan, so the window is not left busy.
  EXPECT_FALSE(IsBusy(window.get()));
}

// Each chosen folder becomes exactly one row ending in one separator; a root keeps its single
// separator and doubled separators collapse, for example "//srv//share" on Unix becomes
// "/srv/share/".
TEST_F(PanelTest, AddFolderAddsOneRowEndingInASeparator) {
  struct Case {
    QString chosen;
    QString row;
  };
#ifdef _WIN32
  const Case cases[] = {{QStringLiteral("D:\\Music"), QStringLiteral("D:\\Music\\")},
                        {QStringLiteral("D:\\"), QStringLiteral("D:\\")},
                        {QStringLiteral("\\\\srv\\\\share"), QStringLiteral("\\\\srv\\share\\")}};
#else
  const Case cases[] = {{QStringLiteral("/media/Music"), QStringLiteral("/media/Music/")},
                        {QStringLiteral("/"), QStringLiteral("/")},
                        {QStringLiteral("//srv//share"), QStringLiteral("/srv/share/")}};
#endif
  for (const Case& c : cases) {
    prompts.folderAnswers.push_back(c.chosen);
    Click("PushButton12");
    EXPECT_EQ(Rows().last(), c.row);
  }
  EXPECT_EQ(prompts.shown[0].extra, QString());  // the picker's own start
  Click("PushButton12");                          // cancelled
  EXPECT_EQ(Rows().size(), 3);
  // Four rebuilds: three added folders plus the cancelled pick, which adds no row but still
  // rebuilds.
  EXPECT_EQ(rebuilds, 4);
  EXPECT_FALSE(IsBusy(window.get()));
}

TEST_F(PanelTest, LoadListAppendsEveryLineOfEveryChosenFile) {
  // One list uses CRLF line ends and the other LF, and the LF list begins with three extra bytes
  // that must not appear in its rows; both contain a blank line.
  const QString crlf = Q(dir.Write("crlf.txt", "C:\\a.txt\r\n\r\nC:\\b.txt\r\n"));
  const QString lf = Q(dir.Write("lf.txt", "\xEF\xBB\xBF/a\n\n/b\n"));
  const QString missing = Q(dir / "gone.txt");
  // A link to nothing: its name reads, the file does not. Windows makes links only with a privilege
  // (Wine not at all); the rest is checked all the same.
  std::error_code linkError;
  fs::create_symlink(dir / "nowhere.txt", dir / "dangling.txt", linkError);
  const QString dangling = Q(dir / "dangling.txt");
  // The chosen order is crlf, missing, the link when it could be made, then lf; rows keep that
  // order.
  QStringList chosen = {crlf, missing};
  if (!linkError) chosen << dangling;
  prompts.openFilesAnswers.push_back({chosen << lf, false});
  Click("PushButton8");
  ASSERT_TRUE(WaitIdle());
  // Empty lines add no rows: they name no file.
  EXPECT_EQ(Rows(), (QStringList{QStringLiteral("C:\\a.txt"), QStringLiteral("C:\\b.txt"), QStringLiteral("/a"),
                                 QStringLiteral("/b")}));
  // The missing file is refused with the bad-name message, while the dangling link passes the name
  // check and fails only on reading, as "File not found".
  QStringList told = {missing + kBadName};
  if (!linkError) told << QStringLiteral("File not found");
  EXPECT_EQ(prompts.messages(), told);
  EXPECT_EQ(rebuilds, 1);

  // A file that cannot be read is an ordinary failure; the other files still load.
  prompts.openFilesAnswers.push_back({{Q(dir.path()), crlf}, false});
  Click("PushButton8");
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Rows().size(), 6);
  ASSERT_EQ(prompts.errorBoxes().size(), 1);
  EXPECT_TRUE(prompts.errorBoxes()[0].startsWith(
      QStringLiteral("Path/File access error\r\nin Kestrium2021/08/31.Form6.PushButton8_Click at line 110\r\r")));
  EXPECT_EQ(rebuilds, 2);
}

// While busy, Clear and double-click removal change no rows, yet each still causes a rebuild,
// giving two.
TEST_F(PanelTest, ClearAndDoubleClickRemovalWaitWhileTheWindowIsBusy) {
  SetRows({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  SetBusy(window.get(), true);
  Click("PushButton6");
  DoubleClick(RowPoint(1));
  EXPECT_EQ(Rows().size(), 3);
  EXPECT_EQ(rebuilds, 2);

  SetBusy(window.get(), false);
  // RowPoint(1) hits "b", so only that row goes.
  DoubleClick(RowPoint(1));
  EXPECT_EQ(Rows(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
  Click("PushButton6");
  EXPECT_TRUE(Rows().isEmpty());
  DoubleClick(QPoint(20, 20));  // an empty list: only the rebuild
  // Five rebuilds: the two refused commands, the removal, the clear and the double-click on the
  // empty list.
  EXPECT_EQ(rebuilds, 5);
}

// "DOC" matches regardless of case, so "/home/Docs/a.txt" goes too, because "Docs" contains "doc";
// of the four rows only "/d.txt" remains.
TEST_F(PanelTest, RemoveByTextIgnoresCaseAndLeavesThePreviewAlone) {
  const QStringList start = {QStringLiteral("/home/Docs/a.txt"), QStringLiteral("/b.doc"), QStringLiteral("/c.DOC"),
                             QStringLiteral("/d.txt")};
  SetRows(start);
  prompts.inputAnswers.push_back(QStringLiteral("DOC"));
  Click("PushButton17");
  EXPECT_EQ(Rows(), QStringList{QStringLiteral("/d.txt")});
  EXPECT_EQ(prompts.shown[0].text, QStringLiteral("Remove entries containing: "));
  EXPECT_EQ(prompts.shown[0].extra, QString());

  SetRows(start);
  prompts.inputAnswers.push_back(QStringLiteral("doc"));
  // Not-containing "doc" removes only "/d.txt", keeping the first three rows in order.
  Click("PushButton11");
  EXPECT_EQ(Rows(), start.mid(0, 3));
  EXPECT_EQ(prompts.shown[1].text, QStringLiteral("Remove entries not containing: "));

  prompts.inputAnswers.push_back(QString());
  Click("PushButton11");  // empty answer
  Click("PushButton17");  // cancelled
  EXPECT_EQ(Rows(), start.mid(0, 3));
  // Neither removal command rebuilds the preview, and the empty or cancelled answers leave the
  // rows as they were.
  EXPECT_EQ(rebuilds, 0);
  EXPECT_FALSE(IsBusy(window.get()));
}

TEST_F(PanelTest, OtherCommandsRunWhileAScanIsGoingAndRowsKeepTheirOrder) {
  std::string root = dir.MakeDir("big");
  // 40 folders of 40 empty files give 1600 files; names are padded (f100 to f139, 1000 to 1039) so
  // name order matches creation order.
  for (int f = 0; f < 40; ++f) {
    for (int i = 0; i < 40; ++i) dir.Write("big/f" + std::to_string(100 + f) + "/" + std::to_string(1000 + i), "");
  }
  const QString single = Q(dir.Write("single.txt", "x"));
  SetRows({QStringLiteral("kept")});
  prompts.inputAnswers.push_back(QStringLiteral("*"));
  prompts.folderAnswers.push_back(Q(root));
  Click("PushButton4");
  ASSERT_TRUE(IsBusy(window.get()));
  // Clear is refused while the scan runs, so "kept" survives.
  Click("PushButton6");  // refused: busy
  prompts.folderAnswers.push_back(Q(ExamplePaths("/media")));
  // Add Folder does not wait for the scan, so its row lands at index 1, before every scanned file.
  Click("PushButton12");  // runs at once
  EXPECT_TRUE(DragEnter({single}));
  // The drop is accepted at once but its row is added after the scan, which keeps the window busy
  // until then.
  EXPECT_TRUE(Drop({single}));  // waits for the scan
  EXPECT_TRUE(IsBusy(window.get()));
  ASSERT_TRUE(WaitIdle());
  const QStringList rows = Rows();
  // kept, the added folder, 1600 scanned files and the dropped file: 1 + 1 + 1600 + 1 = 1603 rows,
  // the scanned files taking indexes 2 to 1601.
  ASSERT_EQ(rows.size(), 2 + 1600 + 1);
  EXPECT_EQ(rows[0], QStringLiteral("kept"));
  EXPECT_EQ(rows[1], Q(ExamplePaths("/media/")));
  EXPECT_EQ(rows[2], Q(Native(root + "/f100/1000")));
  EXPECT_EQ(rows[1601], Q(Native(root + "/f139/1039")));
  EXPECT_EQ(rows.last(), single);
}
