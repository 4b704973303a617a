// A window with the source list's controls, and events for its list.
#include "support/panel_fixture.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

#include "ui/common/window.h"

namespace pellaro::test {

// The window and list carry the object names the panel is given ("Form6", "ListView1"). The list,
// buttons and panel are children of the window, so `window.reset()` deletes them all. `rebuilds`
// counts the panel's preview rebuild calls.
void PanelTest::SetUp() {
  GuiTest::SetUp();
  window = std::make_unique<QWidget>();
  window->setObjectName(QStringLiteral("Form6"));
  window->resize(560, 320);
  list = new ReportList(window.get(), QStringLiteral("ListView1"));
  list->setGeometry(10, 10, 520, 200);
  list->addColumn(QStringLiteral("Source File(s)"), 7000);
  auto button = [this](const char* name) {
    auto* b = new QPushButton(QString::fromLatin1(name), window.get());
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(10, 220, 60, 20);
    return b;
  };
  // The eight buttons fill `SourceButtons` in the order of its fields. They share one geometry,
  // since the tests find them by name rather than by position.
  const SourceButtons buttons{button("PushButton1"), button("PushButton4"),  button("PushButton12"),
                              button("PushButton8"), button("PushButton6"),  button("PushButton17"),
                              button("PushButton11"), button("PushButton9")};
  panel = new SourceListPanel(window.get(), list, QStringLiteral("Form6"), buttons, [this] { ++rebuilds; });
  window->show();
}

void PanelTest::TearDown() {
  // The window and the panel go before the base teardown clears the navigator and prompts.
  window.reset();
  GuiTest::TearDown();
}

void PanelTest::Click(const char* button) {
  auto* b = window->findChild<QPushButton*>(QString::fromLatin1(button));
  // A missing button fails the test and returns from `Click` only, so the calling test carries on.
  ASSERT_NE(b, nullptr) << button;
  b->click();
}

void PanelTest::SetRows(const QStringList& rows) {
  list->rows()->clear();
  list->rows()->appendTexts(rows);
}

::testing::AssertionResult PanelTest::WaitIdle() {
  // The busy pointer on the window is the sign that background work is still running; the wait is
  // up to 60 s.
  if (WaitFor([this] { return !IsBusy(window.get()); }, 60000)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the list stayed busy";
}

// The centre of the row's first cell, in viewport coordinates, which is where `Press` and the
// other pointer helpers send their events.
QPoint PanelTest::RowPoint(int row) const { return list->visualRect(list->rows()->index(row, 0)).center(); }

namespace {
void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  // The global position is mapped from the target, so handlers that read either position see the
  // same point.
  QMouseEvent e(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &e);
}

// An empty file list sets no URLs and an empty text sets no text, so a drag can carry files, text,
// both or neither.
std::unique_ptr<QMimeData> Mime(const QStringList& files, const QString& text) {
  auto data = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const QString& f : files) urls << QUrl::fromLocalFile(f);
  if (!urls.isEmpty()) data->setUrls(urls);
  if (!text.isEmpty()) data->setText(text);
  return data;
}
}  // namespace

void PanelTest::Press(QPoint at) {
  SendMouse(list->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
}
// The move carries the held left button, so a press followed by moves reads as a drag.
void PanelTest::MoveTo(QPoint at) { SendMouse(list->viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
void PanelTest::Release(QPoint at) {
  SendMouse(list->viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}
// Sends press, release, double-click, release in that order, so the list sees the same sequence a
// real double click produces.
void PanelTest::DoubleClick(QPoint at) {
  Press(at);
  Release(at);
  SendMouse(list->viewport(), QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  Release(at);
}

bool PanelTest::DragEnter(const QStringList& files, const QString& text) {
  const auto data = Mime(files, text);
  QDragEnterEvent e(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &e);
  // The drag counts as accepted only if the event was accepted with an action other than
  // IgnoreAction.
  return e.isAccepted() && e.dropAction() != Qt::IgnoreAction;
}

bool PanelTest::Drop(const QStringList& files, const QString& text) {
  const auto data = Mime(files, text);
  // The drop is sent on its own, without a drag enter before it.
  QDropEvent e(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &e);
  return e.isAccepted();
}

}  // namespace pellaro::test
