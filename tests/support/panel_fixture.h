// A window with the source list's controls (ListView1 and the eight buttons) and a preview
// rebuild that counts its calls, plus pointer and drop events for the list.
#pragma once

#include <memory>

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "support/gui_fixture.h"
#include "ui/common/report_list.h"
#include "ui/panels/source_list.h"

namespace pellaro::test {

class PanelTest : public GuiTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  void Click(const char* button);
  QStringList Rows() const { return list->rows()->texts(); }
  void SetRows(const QStringList& rows);
  // Waits until the list's background work has ended (the busy pointer is gone).
  ::testing::AssertionResult WaitIdle();

  // Pointer events on the list, at the middle of a row (or a point of the viewport).
  QPoint RowPoint(int row) const;
  void Press(QPoint at);
  void MoveTo(QPoint at);
  void Release(QPoint at);
  void DoubleClick(QPoint at);

  // A drag from outside that carries the given local files, or only text; returns whether the
  // list accepted it.
  bool DragEnter(const QStringList& files, const QString& text = {});
  bool Drop(const QStringList& files, const QString& text = {});

  std::unique_ptr<QWidget> window;
  ReportList* list = nullptr;
  SourceListPanel* panel = nullptr;
  int rebuilds = 0;
};

}  // namespace pellaro::test
