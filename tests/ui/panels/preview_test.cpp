// The preview rebuilds of Form6 and Form3: list, Text4, statuses, the count in Text1; Text4's
// scrolling, selection, copying and what accessibility tools read of it.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

#include "engine/copy/copy_plan.h"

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

// Fixture that fills Form6 or Form3 lists, triggers the preview rebuild and drives Text4 with
// mouse and key events.
class Preview : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // The drive folder is empty, so the drive lists hold only the rows the tests add.
    UseFolderDrives(QString::fromStdString(dir.MakeDir("drives")));  // no drive of this machine
  }
  // Each source row has one column. Each drive row has four: root, label, an empty column and the
  // status. The status starts as "old" so a rebuild's overwrite is visible, and ticked sets the
  // row's check state.
  void Fill(ReportList* sources, ReportList* drives, const QStringList& sourceRows,
            const std::vector<std::pair<QString, bool>>& driveRows) {
    for (const QString& s : sourceRows) sources->rows()->append({s});
    for (const auto& [root, ticked] : driveRows) drives->rows()->append({root, "label", "", "old"}, ticked);
  }
  // Form6 on screen with the given rows (all drives ticked unless said) and depth, rebuilt.
  Form6& Shown(const QStringList& sourceRows, const QStringList& roots, const QString& depth = "0") {
    Form6& f = windows().form6();
    f.show();
    // Text2 holds the depth, set before the rebuild reads it. processEvents then lets the shown
    // window lay out and draw.
    f.Text2->setText(depth);
    std::vector<std::pair<QString, bool>> drives;
    for (const QString& r : roots) drives.push_back({r, true});
    Fill(f.ListView1, f.ListView2, sourceRows, drives);
    CorrelateListviewsWrapper();
    QCoreApplication::processEvents();
    return f;
  }
  static void Mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    // Press and release events carry the left button as the acting button, while moves carry
    // NoButton. held gives the buttons down during the event.
    QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
  static void KeyWithCtrl(QWidget* target, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
    QApplication::sendEvent(target, &release);
  }
  QStringList Statuses(ReportList* drives) {
    QStringList out;
    // Column 3 is the status that the rebuild writes.
    for (int i = 0; i < drives->rows()->count(); ++i) out << drives->rows()->text(i, 3);
    return out;
  }
};

}  // namespace

TEST_F(Preview, Form6GetsTheLinesTheTextStatusesAndTheCount) {
  Form6& f = windows().form6();
  // Two sources go to the two ticked drives, G and K; H is unticked.
  Fill(f.ListView1, f.ListView2, {N("/data/a.txt"), N("/data/photos/")},
       {{N("/media/G/"), true}, {N("/media/H/"), false}, {N("/media/K/"), true}});
  CorrelateListviewsWrapper();
  // The lines are ordered source by source, each source to every ticked drive in list order. Text4
  // joins them with CRLF and ends with one more CRLF.
  const QStringList lines = {
      N("/data/a.txt will be copied to /media/G/a.txt"),
      N("/data/a.txt will be copied to /media/K/a.txt"),
      N("/data/photos/ will be copied to /media/G/"),
      N("/data/photos/ will be copied to /media/K/"),
  };
  EXPECT_EQ(f.ListView3->rows()->texts(), lines);
  EXPECT_EQ(f.Text4->toPlainText(), lines.join("\r\n") + "\r\n");
  // Only ticked drives get "Ready"; unticked H is left blank.
  EXPECT_EQ(Statuses(f.ListView2), QStringList({"Ready", "", "Ready"}));
  // The count in Text1 is also saved to the "Text1" setting.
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
    // A fresh Navigator per case keeps the windows and lists of one case from carrying into the
    // next.
    navigator = std::make_unique<Navigator>();
    SetNavigator(navigator.get());
    Form6& f = windows().form6();
    f.Text1->setText("7");
    f.ListView3->rows()->appendTexts({"stale line"});
    Fill(f.ListView1, f.ListView2, c.sources, c.drives);
    CorrelateListviewsWrapper();
    // With nothing to copy, the stale line is removed and Text4 is emptied, but the preset count 7
    // is left alone.
    EXPECT_EQ(f.ListView3->rows()->count(), 0);
    EXPECT_EQ(f.Text4->toPlainText(), "");
    EXPECT_EQ(Statuses(f.ListView2), c.statuses);
    EXPECT_EQ(f.Text1->text(), "7");
  }
}

TEST_F(Preview, Form3UsesTheMainWindowsDepthWithoutLoadingItAndWritesNoCount) {
  // The saved "Preserve" value is read as depth 1, keeping one folder level, so "docs" appears
  // under G.
  WriteSetting("Preserve", "1abc");
  Form3& f3 = windows().form3();
  Fill(f3.ListView1, f3.ListView2, {N("/data/docs/a.txt")}, {{N("/media/G/"), true}, {N("/media/H/"), false}});
  CorrelateListviewsWrapper3();
  // Form3 reads the depth from the setting; Form6 is not created for it.
  EXPECT_FALSE(windows().hasForm6()) << "no window is made unseen to read a value";
  EXPECT_EQ(f3.ListView3->rows()->texts(), QStringList({N("/data/docs/a.txt will be copied to /media/G/docs/a.txt")}));
  EXPECT_EQ(Statuses(f3.ListView2), QStringList({"Ready", ""}));

  Form6& f6 = windows().form6();
  // When Form6 is later built, its Text2 shows the same saved text.
  EXPECT_EQ(f6.Text2->text(), "1abc");
  EXPECT_EQ(f6.Text1->text(), "2");  // Form6's count is not touched
  // Once Form6 exists, Form3's rebuild takes the depth from Form6's Text2: 0 keeps no folder,
  // giving /media/G/a.txt.
  f6.Text2->setText("0");
  CorrelateListviewsWrapper3();
  EXPECT_EQ(f3.ListView3->rows()->texts(), QStringList({N("/data/docs/a.txt will be copied to /media/G/a.txt")}));
}

TEST_F(Preview, LinesMadeWhenDrawnEqualThePlansLines) {
  struct Case {
    const char* name;
    QStringList sources;
    std::vector<std::pair<QString, bool>> drives;
    QString depth;
  };
  const Case cases[] = {
      {"one drive, depth 0", {N("/data/a.txt"), N("/data/photos/")}, {{N("/media/G/"), true}}, "0"},
      {"several drives, some unticked, depth 1",
       {N("/home/ann/docs/a.txt"), N("/home/ann/docs/sub/b.txt"), N("/home/ann/")},
       {{N("/media/G/"), true}, {N("/media/H/"), false}, {N("/media/K/"), true}, {N("/media/L/"), true}},
       "1"},
      {"unicode names, every folder kept",
       {N("/données/Übung/日本語/résumé (1).pdf"), N("/data/😀/🎉.txt"), N("/data//doubled//x.txt")},
       {{N("/media/Stick ñ/"), true}, {N("/media/Ω/"), true}},
       "9"},
      {"a depth that is not whole keeps every folder", {N("/a/b/c/d.txt")}, {{N("/media/G/"), true}}, "1.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    navigator = std::make_unique<Navigator>();
    SetNavigator(navigator.get());
    Form6& f = windows().form6();
    f.Text2->setText(c.depth);
    Fill(f.ListView1, f.ListView2, c.sources, c.drives);
    // The drawn rows are compared with the plan built in one call from the same sources and only
    // the ticked roots, each entry turned into a line by PreviewLine.
    CorrelateListviewsWrapper();

    // What the whole plan gives, made at once.
    std::vector<std::string> sources;
    std::vector<std::string> roots;
    for (const QString& s : c.sources) sources.push_back(s.toStdString());
    for (const auto& [root, ticked] : c.drives) {
      if (ticked) roots.push_back(root.toStdString());
    }
    QStringList expected;
    // Per the case names, depth 9 exceeds the folder count, and 1.5, not being whole, keeps every
    // folder too.
    for (const std::string& entry : CorrelateListviews(sources, roots, PreserveDepthOf(c.depth.toStdString()))) {
      expected << QString::fromStdString(PreviewLine(entry));
    }
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(f.ListView3->rows()->texts(), expected);
    auto* text4 = Control<PreviewTextBox>(&f, "Text4");
    EXPECT_EQ(text4->lineCount(), expected.size());
    EXPECT_EQ(text4->toPlainText(), expected.join("\r\n") + "\r\n");
  }
}

TEST_F(Preview, EditingMadeRowsKeepsEveryRow) {
  // The preview list is made on demand; a later edit of it must not lose or change a row.
  Form6& f = Shown({N("/data/a.txt"), N("/data/b.txt")}, {N("/media/G/"), N("/media/H/")});
  const QStringList before = f.ListView3->rows()->texts();
  ASSERT_EQ(before.size(), 4);
  // Appending and removing rows act on the full list.
  f.ListView3->rows()->append({"added"});
  EXPECT_EQ(f.ListView3->rows()->texts(), before + QStringList{"added"});
  f.ListView3->rows()->removeRow(0);
  EXPECT_EQ(f.ListView3->rows()->texts(), before.mid(1) + QStringList{"added"});
  // A new rebuild discards these edits and restores the four lines.
  CorrelateListviewsWrapper();
  EXPECT_EQ(f.ListView3->rows()->texts(), before);
  f.ListView3->rows()->clear();
  EXPECT_EQ(f.ListView3->rows()->count(), 0);
}

TEST_F(Preview, TheEndOfEveryLineCanBeScrolledIntoSight) {
  // Many narrow characters against fewer wide ones: the longest line is not the widest, and the
  // wide one goes past what an average character width would give.
  // The wide line comes last, out of sight: the scroll bar must reach its end before it is drawn.
  const QString narrow = N("/data/") + QString(160, 'i') + ".txt";
  // 160 narrow "i" characters against 110 wide "W": the "W" line has fewer characters yet is wider
  // in pixels.
  const QString wide = N("/data/") + QString(110, 'W') + ".txt";
  QStringList sources = {narrow};
  for (int i = 0; i < 30; ++i) sources << N("/data/short") + QString::number(i) + ".txt";
  sources << wide;
  // 32 sources to 2 drives give 64 lines. lines[63] is the wide source to the long-named drive,
  // and lines[1] is the narrow source to the same drive.
  Form6& f = Shown(sources, {N("/media/G/"), N("/media/STICK-WITH-A-LONG-NAME/")});
  auto* text4 = Control<PreviewTextBox>(&f, "Text4");
  const QFontMetricsF fm(text4->font());
  const QStringList lines = f.ListView3->rows()->texts();
  ASSERT_EQ(lines.size(), 64);
  // Under 60 lines are visible, so the widest line is out of sight when the scroll range is set.
  ASSERT_LT(text4->visibleLineCount(), 60);
  qreal widest = 0;
  for (const QString& line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
  ASSERT_GT(fm.horizontalAdvance(lines[63]), fm.horizontalAdvance(lines[1]));
  ASSERT_LT(lines[63].size(), lines[1].size());

  QScrollBar* h = text4->horizontalScrollBar();
  // Scrolled fully right, every line's end must fit in the viewport. The range is therefore based
  // on the widest pixel width, not on the character count.
  h->setValue(h->maximum());
  QCoreApplication::processEvents();
  const int viewportWidth = text4->viewport()->width();
  for (const QString& line : lines) {
    SCOPED_TRACE(line.toStdString());
    // Text starts a small margin in from the left edge, moved left by the scroll.
    const qreal end = text4->characterRect({0, 0}).left() + fm.horizontalAdvance(line);
    EXPECT_LE(end, viewportWidth) << "the last characters stay out of sight";
  }
  // And no further than needed: the widest line ends near the right edge.
  const qreal widestEnd = text4->characterRect({0, 0}).left() + widest;
  // The range must not overshoot: the widest line ends within four average character widths of the
  // right edge.
  EXPECT_GT(widestEnd, viewportWidth - 4 * fm.averageCharWidth());
  // The last character of the widest line is where the box says it is.
  int widestRow = 0;
  // If several lines share the widest advance, the last of them is kept.
  for (int i = 0; i < lines.size(); ++i) {
    if (fm.horizontalAdvance(lines[i]) == widest) widestRow = i;
  }
  text4->ensureVisible({widestRow, 0});
  h->setValue(h->maximum());
  // After scrolling that line into view and fully right, its last character lies inside the
  // viewport.
  const QRect last = text4->characterRect({widestRow, static_cast<int>(lines[widestRow].size()) - 1});
  EXPECT_GE(last.left(), 0);
  EXPECT_LE(last.right(), viewportWidth);
}

TEST_F(Preview, MouseDragSelectsTextAndCtrlCCopiesIt) {
  Form6& f = Shown({N("/data/first.txt"), N("/data/second.txt")}, {N("/media/G/")});
  auto* text4 = Control<PreviewTextBox>(&f, "Text4");
  const QStringList lines = f.ListView3->rows()->texts();
  ASSERT_EQ(lines.size(), 2);
  QWidget* viewport = text4->viewport();
  // From inside "first" on the first line to after "copied" on the second.
  const int from = static_cast<int>(lines[0].indexOf("first"));
  // Adding 6 places the end just past the six letters of "copied".
  const int to = static_cast<int>(lines[1].indexOf("copied") + 6);
  const QRect start = text4->characterRect({0, from});
  const QRect end = text4->characterRect({1, to});
  ASSERT_TRUE(viewport->rect().contains(start.topLeft()));
  // Press on the first character, move through a midpoint to the end, then release, as a real drag
  // would.
  Mouse(viewport, QEvent::MouseButtonPress, QPoint(start.left(), start.center().y()), Qt::LeftButton);
  Mouse(viewport, QEvent::MouseMove, QPoint((start.left() + end.left()) / 2, end.center().y()), Qt::LeftButton);
  Mouse(viewport, QEvent::MouseMove, QPoint(end.left(), end.center().y()), Qt::LeftButton);
  Mouse(viewport, QEvent::MouseButtonRelease, QPoint(end.left(), end.center().y()), Qt::NoButton);

  // A selection spanning two lines joins them with CRLF.
  const QString expected = lines[0].mid(from) + "\r\n" + lines[1].left(to);
  EXPECT_EQ(text4->selectedText(), expected);
  // The clipboard is filled with "before" first, so the check proves Ctrl+C replaced it.
  QApplication::clipboard()->setText("before");
  KeyWithCtrl(text4, Qt::Key_C);
  EXPECT_EQ(QApplication::clipboard()->text(), expected);

  // The selection shows: highlighted pixels inside the selected part of the first line.
  const QImage shot = viewport->grab().toImage();
  const QColor highlight = text4->palette().color(QPalette::Active, QPalette::Highlight);
  int marked = 0;
  // Pixels are scanned along the first line from the selection start. At least one must show the
  // active highlight colour.
  for (int x = start.left(); x < viewport->width(); ++x) {
    marked += QColor(shot.pixel(x, start.center().y())) == highlight ? 1 : 0;
  }
  EXPECT_GT(marked, 0);

  // A click elsewhere drops the selection; Ctrl+A and Ctrl+C give the whole text but its last
  // line end.
  Mouse(viewport, QEvent::MouseButtonPress, start.topLeft(), Qt::LeftButton);
  Mouse(viewport, QEvent::MouseButtonRelease, start.topLeft(), Qt::NoButton);
  EXPECT_FALSE(text4->hasSelection());
  KeyWithCtrl(text4, Qt::Key_A);
  KeyWithCtrl(text4, Qt::Key_C);
  // Ctrl+A then Ctrl+C copies every line joined by CRLF, without the trailing CRLF that the box's
  // own text has.
  EXPECT_EQ(QApplication::clipboard()->text(), lines.join("\r\n"));
}

TEST_F(Preview, AccessibilityToolsReadTheTextAndTheSelection) {
  Form6& f = Shown({N("/data/a.txt"), N("/data/photos/"), N("/data/Übung.txt")}, {N("/media/G/"), N("/media/H/")});
  auto* text4 = Control<PreviewTextBox>(&f, "Text4");
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(text4);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->role(), QAccessible::EditableText);
  EXPECT_EQ(box->text(QAccessible::Name), "Summary/Preview Before Copying");
  EXPECT_TRUE(box->state().readOnly);
  EXPECT_TRUE(box->state().multiLine);
  const QStringList lines = f.ListView3->rows()->texts();
  // Three sources to two drives give six lines.
  ASSERT_EQ(lines.size(), 6);
  EXPECT_TRUE(box->text(QAccessible::Value).startsWith(lines[0] + "\r\n" + lines[1]));

  QAccessibleTextInterface* text = box->textInterface();
  ASSERT_NE(text, nullptr);
  const QString whole = lines.join("\r\n") + "\r\n";
  // Offsets count each CRLF as two characters, so the character count equals the length of the
  // joined text plus the final CRLF.
  EXPECT_EQ(text->characterCount(), whole.size());
  EXPECT_EQ(text->text(0, text->characterCount()), whole);
  const int third = static_cast<int>(whole.indexOf(lines[2]));
  EXPECT_EQ(text->text(third + 3, third + 9), whole.mid(third + 3, 6));
  int start = -1;
  int end = -1;
  EXPECT_EQ(text->textAtOffset(third + 5, QAccessible::LineBoundary, &start, &end), lines[2] + "\r\n");
  EXPECT_EQ(start, third);
  EXPECT_EQ(end, third + lines[2].size() + 2);
  EXPECT_EQ(text->textAfterOffset(third + 5, QAccessible::LineBoundary, &start, &end), lines[3] + "\r\n");
  EXPECT_EQ(text->textBeforeOffset(third + 5, QAccessible::LineBoundary, &start, &end), lines[1] + "\r\n");
  const int photos = static_cast<int>(whole.indexOf("photos"));
  // Two characters into "photos", the word boundary returns the whole word, starting at its first
  // letter.
  EXPECT_EQ(text->textAtOffset(photos + 2, QAccessible::WordBoundary, &start, &end), "photos");
  EXPECT_EQ(start, photos);

  // A selection made with the mouse is the tool's selection, and the other way round.
  EXPECT_EQ(text->selectionCount(), 0);
  // A selection set on the box appears as the interface's single selection, and one set through
  // the interface shows in selectedText.
  text4->setSelection({1, 2}, {2, 4});
  ASSERT_EQ(text->selectionCount(), 1);
  text->selection(0, &start, &end);
  EXPECT_EQ(text->text(start, end), text4->selectedText());
  text->setSelection(0, third, third + 4);
  EXPECT_EQ(text4->selectedText(), lines[2].left(4));
  // Where a character is drawn and what stands under a point agree.
  const QRect r = text->characterRect(third + 4);
  // A point a quarter of the character's width left of its centre still maps back to the same
  // offset.
  EXPECT_EQ(text->offsetAtPoint(r.center() - QPoint(r.width() / 4, 0)), third + 4);
}
