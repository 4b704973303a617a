// The preview text box (Form6's Text4): shows the preview list's lines as read-only text. It draws
// only the lines in sight, so a preview of 200,000 lines costs nothing to fill; its text is every
// line followed by CR LF.
#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QString>

class QAbstractItemModel;

namespace pellaro {

class PreviewTextBox : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit PreviewTextBox(QWidget* parent = nullptr);

  // The lines are the main texts (column 0) of the model's rows.
  void setModel(QAbstractItemModel* model);

  // Every line followed by CR LF, in order; empty when there are no lines.
  QString toPlainText() const;
  int lineCount() const;

  // Copies the whole text to the clipboard.
  void copyAll() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void modelChanged();
  void updateScrollBars();
  QString line(int row) const;

  QPointer<QAbstractItemModel> model_;
  int widestChars_ = 0;  // longest line in characters, for the horizontal range
};

}  // namespace pellaro
