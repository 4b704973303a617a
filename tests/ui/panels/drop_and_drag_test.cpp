// Files dropped from the file manager, and the row drag that carries a text up and down.
#include <QAbstractItemDelegate>
#include <QImage>
#include <QScrollBar>
#include <QStyleOptionViewItem>

#include "support/panel_fixture.h"
#include "ui/common/window.h"

using namespace pellaro;
using pellaro::test::PanelTest;

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
QStringList Texts(const char* letters) {
  QStringList out;
  for (const char* c = letters; *c; ++c) out << QString(QChar::fromLatin1(*c));
  return out;
}
}  // namespace

TEST_F(PanelTest, DropAppendsFilesAsDroppedAndScansFolders) {
  const QString one = Q(dir.Write("one.txt", "x"));
  const QString hidden = Q(dir.Write(".two", "x"));
  dir.Write("folder/in.txt", "x");
  dir.Write("folder/.skipped", "x");
  dir.Write("folder/sub/deep.txt", "x");
  dir.MakeDir("empty");
  SetRows({one});

  EXPECT_TRUE(DragEnter({one}));
  EXPECT_TRUE(Drop({one, hidden, Q(dir / "folder"), Q(dir / "empty")}));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Rows(), (QStringList{one, one, hidden, Q(dir / "folder/in.txt"), Q(dir / "folder/sub/deep.txt")}));
  EXPECT_EQ(rebuilds, 0);
}

TEST_F(PanelTest, DragsWithoutFilesAreRefused) {
  EXPECT_FALSE(DragEnter({}, QStringLiteral("just some text")));
  EXPECT_FALSE(Drop({}, QStringLiteral("just some text")));
  EXPECT_TRUE(Rows().isEmpty());
  EXPECT_FALSE(IsBusy(window.get()));
}

TEST_F(PanelTest, RowDragSwapsTextsOneRowAtATime) {
  struct Case {
    const char* start;
    int pressed;
    std::vector<int> over;  // rows the pointer moves onto, in order
    const char* result;
    int selected;
  };
  const Case cases[] = {
      {"ABCD", 1, {2, 3}, "ACDB", 3},
      {"ABCD", 1, {2, 3, 2, 1}, "ABCD", 1},
      {"ABCD", 1, {3}, "ADCB", 3},  // rows skipped between two movements are not touched
      {"ABB", 1, {2}, "ABB", 1},    // a text stops at a row with the same text
      {"ABBC", 0, {1, 2, 3}, "BBCA", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    SetRows(Texts(c.start));
    Press(RowPoint(c.pressed));
    for (int row : c.over) MoveTo(RowPoint(row));
    Release(RowPoint(c.over.back()));
    EXPECT_EQ(Rows(), Texts(c.result));
    EXPECT_EQ(list->selectedRow(), c.selected);
  }
  // The drag pointer comes from drag.ico next to the program while a row is pressed.
  QImage icon(16, 16, QImage::Format_ARGB32);
  icon.fill(Qt::red);
  ASSERT_TRUE(icon.save(programFolder + QStringLiteral("/drag.ico"), "ICO"));
  SetRows(Texts("AB"));
  Press(RowPoint(0));
  EXPECT_EQ(list->viewport()->cursor().shape(), Qt::BitmapCursor);
  Release(RowPoint(0));
  EXPECT_EQ(list->viewport()->cursor().shape(), Qt::ArrowCursor);

  // Movement without a pressed button swaps nothing.
  SetRows(Texts("ABC"));
  MoveTo(RowPoint(2));
  EXPECT_EQ(Rows(), Texts("ABC"));
  EXPECT_EQ(rebuilds, 0);
}

TEST_F(PanelTest, RowDragScrollsAtTheListsOwnEdges) {
  QStringList many;
  for (int i = 0; i < 100; ++i) many << QStringLiteral("row %1").arg(i, 3, 10, QChar('0'));
  SetRows(many);
  list->scrollToTop();
  const int height = list->viewport()->height();
  // The last row in full view, then onto the row partly below the bottom edge.
  int last = list->indexAt(QPoint(5, height - 2)).row();
  ASSERT_GT(last, 2);
  const int before = list->verticalScrollBar()->value();
  Press(RowPoint(last - 1));
  MoveTo(QPoint(RowPoint(last).x(), height - 2));
  Release(QPoint(RowPoint(last).x(), height - 2));
  EXPECT_EQ(Rows()[last], QStringLiteral("row %1").arg(last - 1, 3, 10, QChar('0')));
  EXPECT_GT(list->verticalScrollBar()->value(), before);
  EXPECT_TRUE(list->visualRect(list->rows()->index(last + 1, 0)).bottom() <= height);

  // Near the top edge the row above the hover row comes into view.
  const int top = list->indexAt(QPoint(5, 1)).row();
  ASSERT_GT(top, 0);
  const int scrolled = list->verticalScrollBar()->value();
  Press(RowPoint(top + 1));
  MoveTo(QPoint(RowPoint(top).x(), 1));
  Release(QPoint(RowPoint(top).x(), 1));
  EXPECT_LT(list->verticalScrollBar()->value(), scrolled);
  EXPECT_GE(list->visualRect(list->rows()->index(top - 1, 0)).top(), 0);

  // In the middle nothing scrolls.
  const int still = list->verticalScrollBar()->value();
  const int mid = list->indexAt(QPoint(5, height / 2)).row();
  Press(RowPoint(mid));
  MoveTo(RowPoint(mid + 1));
  Release(RowPoint(mid + 1));
  EXPECT_EQ(list->verticalScrollBar()->value(), still);
}

TEST_F(PanelTest, RowsOfSeveralMegabytesAreDrawnCutButKeptWhole) {
  const QString huge(6 * 1024 * 1024, QChar('x'));
  SetRows({QStringLiteral("short"), huge});
  QStyleOptionViewItem option;
  option.initFrom(list);
  const QSize hint = list->itemDelegate()->sizeHint(option, list->rows()->index(1, 0));
  EXPECT_LT(hint.width(), 200000);  // laid out in full it would be millions of pixels wide
  EXPECT_EQ(list->rows()->text(1), huge);
}
