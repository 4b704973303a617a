// The preview text box (Form6's Text4): shows the preview list's lines as read-only text. It draws
// only the lines in sight, so a preview of 200,000 lines costs nothing to fill; its text is every
// line followed by CR LF. The mouse selects text, Ctrl+C copies it, and accessibility tools read
// the text through a text interface.
#pragma once

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QHash>
#include <QPointer>
#include <QString>

#include <array>
#include <string_view>
#include <vector>

class QAbstractItemModel;
class QTextLayout;

namespace pellaro {

// Pixel widths of texts in one font, estimated as the sum of each character's own advance (no
// kerning, no shaping): cheap enough to run over every line, close enough to choose the few
// lines worth measuring for real.
class TextWidths {
 public:
  explicit TextWidths(const QFont& font);
  qreal Of(std::string_view utf8) const;
  qreal Of(QStringView text) const;

 private:
  qreal Advance(char32_t c) const;

  QFontMetricsF metrics_;
  std::array<qreal, 128> ascii_{};
  mutable QHash<char32_t, qreal> others_;
};

class PreviewTextBox : public QAbstractScrollArea {
  Q_OBJECT
 public:
  // A place in the text: a line and a character offset (UTF-16) in it.
  struct Place {
    int line = 0;
    int column = 0;
    friend bool operator==(const Place&, const Place&) = default;
    friend auto operator<=>(const Place& a, const Place& b) = default;
  };

  explicit PreviewTextBox(QWidget* parent = nullptr);

  // The lines are the main texts (column 0) of the model's rows.
  void setModel(QAbstractItemModel* model);

  // Every line followed by CR LF, in order; empty when there are no lines.
  QString toPlainText() const;
  int lineCount() const;
  QString line(int row) const;

  // Copies the whole text to the clipboard.
  void copyAll() const;

  // The selection runs from the anchor to the cursor, in either order; empty when they meet.
  bool hasSelection() const { return anchor_ != cursor_; }
  QString selectedText() const;  // lines joined by CR LF, as in the whole text
  void selectAll();
  void clearSelection();
  void copy() const;  // the selection to the clipboard; nothing when there is none
  Place selectionStart() const { return std::min(anchor_, cursor_); }
  Place selectionEnd() const { return std::max(anchor_, cursor_); }
  Place cursorPlace() const { return cursor_; }
  void setSelection(Place anchor, Place cursor);

  // The place under a point of the viewport (clamped into the text), and back: the rectangle of
  // the character at a place, in viewport coordinates.
  Place placeAt(const QPoint& viewportPoint) const;
  QRect characterRect(Place place) const;
  // Scrolls so that the place is in sight.
  void ensureVisible(Place place);

  // The width in pixels of the widest line, as drawn; what the horizontal scroll bar reaches.
  int contentWidth() const;

  // Offsets into the whole text (lines and their CR LF), for accessibility tools.
  int characterCount() const;
  int offsetOf(Place place) const;
  Place placeOf(int offset) const;
  QString textBetween(int startOffset, int endOffset) const;
  // The line in sight at the top and how many lines fit.
  int firstVisibleLine() const;
  int visibleLineCount() const;

 signals:
  void selectionChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void modelChanged();
  void measureWidest();
  void updateScrollBars();
  void moveCursor(Place cursor, bool keepAnchor);
  void lineOffsets() const;
  int lineHeight() const;
  void layOut(QTextLayout& layout) const;

  QPointer<QAbstractItemModel> model_;
  qreal widest_ = 0;  // the widest line measured, in pixels
  Place anchor_;
  Place cursor_;
  bool dragging_ = false;
  // Where each line starts in the whole text; made only when an accessibility tool asks.
  mutable std::vector<qint64> lineStarts_;
};

}  // namespace pellaro
