// The preview text box (Form6's Text4): read-only text drawn from the preview list's rows.
#include "ui/panels/preview_text.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

#include "ui/common/report_list.h"
#include "ui/panels/preview.h"

namespace pellaro {

namespace {

// Pixel gap between the viewport's edges and the text. Painting, hit-testing and scrolling all
// subtract it, and contentWidth adds it on both sides.
constexpr int kMargin = 4;
// Lines measured for real after the estimate: enough that shaping and kerning, which the estimate
// leaves out, cannot hide the widest line behind more than a few others.
constexpr int kMeasured = 64;

// Every line counts two characters for this line end in offsets (see lineOffsets), so offsets,
// copied text and accessible text all agree.
const QString kLineEnd = QStringLiteral("\r\n");

// Offsets are summed in qint64, but the accessibility interface speaks `int`, so totals are cut
// into [0, INT_MAX].
int Clamp(qint64 v) {
  return static_cast<int>(std::clamp<qint64>(v, 0, std::numeric_limits<int>::max()));
}

// One line of the text (with its line end) as a text of its own, so that Qt's own boundary rules
// for characters, words and sentences run over the line rather than over a text of 800,000 lines.
class OneLine final : public QAccessibleTextInterface {
 public:
  // Only text() and characterCount() carry anything; the other members report no selection, cursor
  // or geometry. The interface's own boundary methods, which are not overridden here, work over
  // those two.
  explicit OneLine(QString text) : text_(std::move(text)) {}
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  // QString::mid clips a range that runs past the text.
  QString text(int start, int end) const override { return text_.mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(text_.size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* start, int* end) const override {
    *start = *end = 0;
    return {};
  }

 private:
  QString text_;
};

// What accessibility tools see of the box: a read-only multi-line text with its selection.
class PreviewTextAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  // Has the role of an editable text; state() marks it read-only.
  explicit PreviewTextAccessible(PreviewTextBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

  // Tools asking for the text interface get this object itself; every other interface comes from
  // QAccessibleWidget.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    s.selectableText = true;
    s.focusable = true;
    return s;
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      // Named by the frame that captions it, unless it was given a name of its own.
      QString name = widget()->accessibleName();
      if (name.isEmpty()) {
        if (auto* frame = qobject_cast<QGroupBox*>(widget()->parentWidget())) name = frame->title();
      }
      return name;
    }
    if (t == QAccessible::Value) {
      // The lines in sight: the whole text may be hundreds of megabytes; the text interface
      // gives any part of it.
      const int first = box()->firstVisibleLine();
      const int last = std::min(box()->lineCount(), first + box()->visibleLineCount());
      QStringList lines;
      for (int i = first; i < last; ++i) lines << box()->line(i);
      return lines.join(kLineEnd);
    }
    return QAccessibleWidget::text(t);
  }

  // Reports a single selection, as the offsets of its sorted start and end; any other index, or no
  // selection, gives 0 and 0.
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || !box()->hasSelection()) return;
    *start = box()->offsetOf(box()->selectionStart());
    *end = box()->offsetOf(box()->selectionEnd());
  }
  int selectionCount() const override { return box()->hasSelection() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) box()->clearSelection();
  }
  // Offsets become places through placeOf, so an offset inside a line end selects up to the end of
  // that line.
  void setSelection(int index, int start, int end) override {
    if (index != 0) return;
    box()->setSelection(box()->placeOf(start), box()->placeOf(end));
  }
  int cursorPosition() const override { return box()->offsetOf(box()->cursorPlace()); }
  // Collapses the selection at the offset and scrolls it into sight.
  void setCursorPosition(int position) override {
    const PreviewTextBox::Place p = box()->placeOf(position);
    box()->setSelection(p, p);
    box()->ensureVisible(p);
  }

  QString text(int start, int end) const override { return box()->textBetween(start, end); }
  int characterCount() const override { return box()->characterCount(); }

  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
    return Around(offset, type, 0, start, end);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
    return Around(offset, type, -1, start, end);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
    return Around(offset, type, +1, start, end);
  }

  // characterRect is in viewport coordinates; tools expect screen coordinates.
  QRect characterRect(int offset) const override {
    const QRect r = box()->characterRect(box()->placeOf(offset));
    return QRect(box()->viewport()->mapToGlobal(r.topLeft()), r.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint p = box()->viewport()->mapFromGlobal(point);
    // A point outside the viewport is on no character, which the interface answers with -1.
    if (!box()->viewport()->rect().contains(p)) return -1;
    return box()->offsetOf(box()->placeAt(p));
  }
  // The end is brought into view first and then the start, so when both cannot fit the start is
  // the one left in sight.
  void scrollToSubstring(int start, int end) override {
    box()->ensureVisible(box()->placeOf(end));
    box()->ensureVisible(box()->placeOf(start));
  }
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;  // plain text: no attributes
    return {};
  }

 private:
  PreviewTextBox* box() const { return static_cast<PreviewTextBox*>(widget()); }

  // The unit of text at the offset (step 0), or the one before or after it.
  QString Around(int offset, QAccessible::TextBoundaryType type, int step, int* start, int* end) const {
    *start = *end = 0;
    // With no text every unit is empty at 0..0. NoBoundary means the whole text, which has nothing
    // before or after it.
    const int count = characterCount();
    if (count == 0) return {};
    if (type == QAccessible::NoBoundary) {
      if (step != 0) return {};
      *end = count;
      return text(0, count);
    }
    // An offset at or past the end is taken as the last character, so a query at the end still
    // finds the final unit.
    offset = std::clamp(offset, 0, count - 1);
    const int row = box()->placeOf(offset).line;
    // A line or paragraph runs from its line's first offset to the next line's first, line end
    // included; the last line ends at the total count. A step past the first or last line gives
    // nothing.
    if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
      const int target = row + step;
      if (target < 0 || target >= box()->lineCount()) return {};
      *start = box()->offsetOf({target, 0});
      *end = target + 1 < box()->lineCount() ? box()->offsetOf({target + 1, 0}) : count;
      return text(*start, *end);
    }
    const int lineStart = box()->offsetOf({row, 0});
    const OneLine one(box()->line(row) + kLineEnd);
    QString out;
    const int local = offset - lineStart;
    if (step < 0) out = one.textBeforeOffset(local, type, start, end);
    else if (step > 0) out = one.textAfterOffset(local, type, start, end);
    else out = one.textAtOffset(local, type, start, end);
    *start += lineStart;
    *end += lineStart;
    return out;
  }
};

// Only PreviewTextBox gets this interface; for any other object the factory answers nullptr,
// leaving it to Qt's other factories.
QAccessibleInterface* AccessibleFor(const QString&, QObject* object) {
  if (auto* box = qobject_cast<PreviewTextBox*>(object)) return new PreviewTextAccessible(box);
  return nullptr;
}

}  // namespace

// Advances of the characters below the table's size are measured once here, so the common
// characters cost one array read.
TextWidths::TextWidths(const QFont& font) : metrics_(font) {
  for (char32_t c = 0; c < ascii_.size(); ++c) ascii_[c] = metrics_.horizontalAdvance(QChar(static_cast<char16_t>(c)));
}

// A character outside the table is measured the first time it is seen and cached in `others_`.
qreal TextWidths::Advance(char32_t c) const {
  if (c < ascii_.size()) return ascii_[c];
  auto it = others_.constFind(c);
  if (it == others_.constEnd()) it = others_.insert(c, metrics_.horizontalAdvance(QString::fromUcs4(&c, 1)));
  return *it;
}

// Decodes UTF-8 by hand, with no QString made. The lead byte gives the number of continuation
// bytes, and `0x3F >> extra` masks its payload. Example: "é" is C3 A9, so extra is 1, c = 0x03,
// then (0x03 << 6) | 0x29 = 0xE9.
qreal TextWidths::Of(std::string_view utf8) const {
  qreal sum = 0;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      sum += ascii_[b];
      ++i;
      continue;
    }
    const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t c = b & (0x3F >> extra);
    size_t k = 1;
    for (; k <= static_cast<size_t>(extra) && i + k < utf8.size(); ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) break;
      c = (c << 6) | (next & 0x3F);
    }
    // A stray continuation byte (extra 0), or a sequence cut short, is measured as U+FFFD. `i`
    // moves past only the bytes read, so decoding resumes at the byte that broke the sequence.
    if (k != static_cast<size_t>(extra) + 1 || extra == 0) c = 0xFFFD;  // a broken sequence shows as one sign
    sum += Advance(c);
    i += k;
  }
  return sum;
}

// Through UCS-4, so a surrogate pair is measured as one character.
qreal TextWidths::Of(QStringView text) const {
  qreal sum = 0;
  for (const char32_t c : text.toUcs4()) sum += Advance(c);
  return sum;
}

PreviewTextBox::PreviewTextBox(QWidget* parent) : QAbstractScrollArea(parent) {
  // The static's initializer installs the accessibility factory once per process, however many
  // boxes are made.
  static const bool accessible = (QAccessible::installFactory(&AccessibleFor), true);
  Q_UNUSED(accessible);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  viewport()->setCursor(Qt::IBeamCursor);
}

// Drops every connection to the old model first. Reset, insertion and removal go to modelChanged,
// which also clears the selection; a change of data only recomputes offsets, width and scroll bars
// and keeps the selection. The final modelChanged call gives a new or null model a fresh start.
void PreviewTextBox::setModel(QAbstractItemModel* model) {
  if (model_) disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  if (model_) {
    connect(model_, &QAbstractItemModel::modelReset, this, &PreviewTextBox::modelChanged);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &PreviewTextBox::modelChanged);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &PreviewTextBox::modelChanged);
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] {
      lineStarts_.clear();
      measureWidest();
      updateScrollBars();
      viewport()->update();
    });
  }
  modelChanged();
}

// A null model has no lines. line() itself needs a model and a row below lineCount().
int PreviewTextBox::lineCount() const { return model_ ? model_->rowCount() : 0; }

QString PreviewTextBox::line(int row) const { return model_->index(row, 0).data(Qt::DisplayRole).toString(); }

// Every line, the last one included, is followed by the line end, so the length equals the
// unclamped total of lineOffsets.
QString PreviewTextBox::toPlainText() const {
  // One pass: the lines are made as they are read, so sizing them first would make each twice.
  const int n = lineCount();
  QString text;
  for (int i = 0; i < n; ++i) {
    text += line(i);
    text += kLineEnd;
  }
  return text;
}

void PreviewTextBox::copyAll() const {
  if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(toPlainText());
}

// Line ends go between lines but not after the last. Example: from {0,3} to {1,2} over "abcdef"
// and "ghij" gives "def\r\ngh".
QString PreviewTextBox::selectedText() const {
  if (!hasSelection()) return {};
  const Place from = selectionStart();
  const Place to = selectionEnd();
  QString text;
  for (int row = from.line; row <= to.line && row < lineCount(); ++row) {
    const QString whole = line(row);
    const int begin = row == from.line ? from.column : 0;
    const int end = row == to.line ? to.column : static_cast<int>(whole.size());
    text += whole.mid(begin, end - begin);
    if (row < to.line) text += kLineEnd;
  }
  return text;
}

void PreviewTextBox::copy() const {
  if (!hasSelection()) return;
  if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(selectedText());
}

// Runs from the first line's start to the last line's end; with no lines the selection is left
// alone.
void PreviewTextBox::selectAll() {
  const int n = lineCount();
  if (n == 0) return;
  setSelection({0, 0}, {n - 1, static_cast<int>(line(n - 1).size())});
}

// Collapses the anchor onto the cursor, so the cursor keeps its place.
void PreviewTextBox::clearSelection() { setSelection(cursor_, cursor_); }

// An unchanged selection returns early, with no repaint, no signal and no accessibility event.
// Otherwise tools hear of the new selection and the cursor, both as offsets.
void PreviewTextBox::setSelection(Place anchor, Place cursor) {
  if (anchor == anchor_ && cursor == cursor_) return;
  anchor_ = anchor;
  cursor_ = cursor;
  viewport()->update();
  emit selectionChanged();
  if (QAccessible::isActive()) {
    QAccessibleTextSelectionEvent selection(this, offsetOf(selectionStart()), offsetOf(selectionEnd()));
    QAccessible::updateAccessibility(&selection);
    QAccessibleTextCursorEvent moved(this, offsetOf(cursor_));
    QAccessible::updateAccessibility(&moved);
  }
}

// With `keepAnchor` (Shift-click, dragging) the selection stretches from the old anchor; without
// it the selection collapses at `cursor`.
void PreviewTextBox::moveCursor(Place cursor, bool keepAnchor) { setSelection(keepAnchor ? anchor_ : cursor, cursor); }

// At least 1, so the divisions in placeAt and visibleLineCount never divide by zero.
int PreviewTextBox::lineHeight() const { return std::max(1, QFontMetrics(font()).lineSpacing()); }

// The vertical scroll bar counts lines, not pixels.
int PreviewTextBox::firstVisibleLine() const { return verticalScrollBar()->value(); }

// Whole lines that fit below the top margin, at least 1. Example: a 204-pixel viewport with
// 20-pixel lines gives (204-4)/20 = 10.
int PreviewTextBox::visibleLineCount() const { return std::max(1, (viewport()->height() - kMargin) / lineHeight()); }

// Measuring, hit-testing and painting all lay lines out here, so a column always lands on the same
// pixel in each.
void PreviewTextBox::layOut(QTextLayout& layout) const {
  // One line, left to right, whatever the characters: paths are read from the drive part on.
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTextDirection(Qt::LeftToRight);
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  layout.setFont(font());
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
}

// Converts a viewport point to a line and column. The row uses floor division, so a point just
// above the top margin falls on the line before the first one shown; dragging above the box thus
// selects upward. A row before the first line gives the text's start, and one after the last gives
// the last line's end.
PreviewTextBox::Place PreviewTextBox::placeAt(const QPoint& point) const {
  const int n = lineCount();
  if (n == 0) return {};
  const int offsetY = point.y() - kMargin;
  const int row = firstVisibleLine() + (offsetY >= 0 ? offsetY / lineHeight() : -1 - (-offsetY - 1) / lineHeight());
  if (row < 0) return {0, 0};
  if (row >= n) return {n - 1, static_cast<int>(line(n - 1).size())};
  QTextLayout layout(line(row));
  layOut(layout);
  // Undoes the margin and the horizontal scroll to get x in the line's own coordinates.
  const qreal x = point.x() - (kMargin - horizontalScrollBar()->value());
  return {row, layout.lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters)};
}

// The rectangle is in viewport coordinates. A column at or past the line's end gets a blank's
// width, and min/max keep the edges ordered whichever way the two positions fall.
QRect PreviewTextBox::characterRect(Place place) const {
  if (place.line < 0 || place.line >= lineCount()) return {};
  QTextLayout layout(line(place.line));
  layOut(layout);
  const QTextLine l = layout.lineAt(0);
  const int size = static_cast<int>(layout.text().size());
  const qreal left = l.cursorToX(std::min(place.column, size));
  // The line end has no glyph: give it the room of a blank.
  const qreal right = place.column < size ? l.cursorToX(place.column + 1)
                                          : left + QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' '));
  const int x = kMargin - horizontalScrollBar()->value();
  const int y = kMargin + (place.line - firstVisibleLine()) * lineHeight();
  return QRect(QPoint(x + static_cast<int>(std::floor(std::min(left, right))), y),
               QPoint(x + static_cast<int>(std::ceil(std::max(left, right))) - 1, y + lineHeight() - 1));
}

// A line above the view is scrolled to the top, one below it to the bottom. The horizontal scroll
// then leaves `kMargin` pixels of room beside the character.
void PreviewTextBox::ensureVisible(Place place) {
  if (place.line < 0 || place.line >= lineCount()) return;
  QScrollBar* v = verticalScrollBar();
  if (place.line < v->value()) v->setValue(place.line);
  else if (place.line >= v->value() + visibleLineCount()) v->setValue(place.line - visibleLineCount() + 1);
  const QRect r = characterRect(place);
  QScrollBar* h = horizontalScrollBar();
  if (r.left() < 0) h->setValue(h->value() + r.left() - kMargin);
  else if (r.right() >= viewport()->width()) h->setValue(h->value() + r.right() - viewport()->width() + 1 + kMargin);
}

// The widest line as measured, rounded up, plus a margin on each side.
int PreviewTextBox::contentWidth() const { return static_cast<int>(std::ceil(widest_)) + 2 * kMargin; }

// `lineStarts_` holds n+1 offsets: entry i is where line i starts, and the last is the total, with
// two added per line for its line end. Example: "ab" and "cde" give 0, 4, 9. It is rebuilt only
// when its size differs from n+1, so the model handlers clear it to force a rebuild when only the
// texts changed.
void PreviewTextBox::lineOffsets() const {
  const int n = lineCount();
  if (static_cast<int>(lineStarts_.size()) == n + 1) return;
  lineStarts_.assign(static_cast<size_t>(n) + 1, 0);
  for (int i = 0; i < n; ++i) lineStarts_[static_cast<size_t>(i) + 1] = lineStarts_[static_cast<size_t>(i)] + line(i).size() + 2;
}

int PreviewTextBox::characterCount() const {
  lineOffsets();
  return Clamp(lineStarts_.back());
}

// Line and column are clamped into the text; a column may reach past the line end, which is the
// next line's start. Example: with starts 0, 4, 9, {1,2} is 6.
int PreviewTextBox::offsetOf(Place place) const {
  lineOffsets();
  const int n = lineCount();
  if (n == 0) return 0;
  const size_t row = static_cast<size_t>(std::clamp(place.line, 0, n - 1));
  return Clamp(lineStarts_[row] + std::clamp<qint64>(place.column, 0, lineStarts_[row + 1] - lineStarts_[row]));
}

// upper_bound finds the first line starting after the offset; the line before it holds the offset.
// The total itself is past every start, and min() brings it back to the last line. Example: with
// starts 0, 4, 9, offset 3 is in the first line's line end and gives {0,2}.
PreviewTextBox::Place PreviewTextBox::placeOf(int offset) const {
  lineOffsets();
  const int n = lineCount();
  if (n == 0) return {};
  const qint64 at = std::clamp<qint64>(offset, 0, lineStarts_.back());
  const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), at);
  const int row = std::min(n - 1, static_cast<int>(after - lineStarts_.begin()) - 1);
  const qint64 length = lineStarts_[static_cast<size_t>(row) + 1] - lineStarts_[static_cast<size_t>(row)] - 2;
  // An offset inside a line end stands for the end of that line.
  return {row, static_cast<int>(std::min(at - lineStarts_[static_cast<size_t>(row)], length))};
}

// A negative end means the text's end, and an end before the start gives an empty text. Each line
// that overlaps contributes its part, line end included. Example: offsets 1 to 6 over "ab" and
// "cde" give "b\r\ncd".
QString PreviewTextBox::textBetween(int startOffset, int endOffset) const {
  lineOffsets();
  const int n = lineCount();
  const qint64 start = std::clamp<qint64>(startOffset, 0, lineStarts_.back());
  const qint64 end = std::clamp<qint64>(endOffset < 0 ? lineStarts_.back() : endOffset, start, lineStarts_.back());
  QString text;
  if (n == 0 || start == end) return text;
  const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), start);
  for (size_t row = static_cast<size_t>(after - lineStarts_.begin()) - 1; row < static_cast<size_t>(n) && lineStarts_[row] < end;
       ++row) {
    const QString whole = line(static_cast<int>(row)) + kLineEnd;
    const qint64 from = std::max(start, lineStarts_[row]) - lineStarts_[row];
    const qint64 to = std::min(end, lineStarts_[row + 1]) - lineStarts_[row];
    text += whole.mid(from, to - from);
  }
  return text;
}

// A new text voids the offsets, the selection, any drag in progress and the measured width.
void PreviewTextBox::modelChanged() {
  lineStarts_.clear();
  anchor_ = cursor_ = Place{};
  dragging_ = false;
  measureWidest();
  updateScrollBars();
  viewport()->update();
  if (QAccessible::isActive()) {
    // The text was replaced as a whole; tools read it anew through the text interface.
    QAccessibleTextUpdateEvent replaced(this, 0, QString(), QString());
    QAccessible::updateAccessibility(&replaced);
  }
}

// Estimates each line cheaply and then lays out at most `kMeasured` lines. When the model draws
// from PreviewLines, the candidates come from the plan's parts, with no line ever formed.
// Otherwise a min-heap capped at `kMeasured` keeps the widest estimates over every line.
void PreviewTextBox::measureWidest() {
  widest_ = 0;
  const int n = lineCount();
  if (n == 0) return;
  // Estimate every line from its characters' advances, then measure the widest few as drawn: the
  // longest line in characters is not always the widest in pixels. Painting measures again.
  const TextWidths widths(font());
  std::vector<int> candidates;
  const auto* rows = qobject_cast<const ReportListModel*>(model_.data());
  if (const auto* lines = rows ? dynamic_cast<const PreviewLines*>(rows->rowSource()) : nullptr) {
    candidates = lines->WidestRows(widths, kMeasured);
  } else {
    using Estimate = std::pair<qreal, int>;
    std::priority_queue<Estimate, std::vector<Estimate>, std::greater<>> widest;
    for (int i = 0; i < n; ++i) {
      widest.emplace(widths.Of(line(i)), i);
      if (static_cast<int>(widest.size()) > kMeasured) widest.pop();
    }
    for (; !widest.empty(); widest.pop()) candidates.push_back(widest.top().second);
  }
  for (const int row : candidates) {
    QTextLayout layout(line(row));
    layOut(layout);
    widest_ = std::max(widest_, layout.lineAt(0).naturalTextWidth());
  }
}

// The vertical range ends where the last page shows the last line: 100 lines with 10 in sight give
// 0..90. The horizontal range is in pixels, and one arrow step moves four average character
// widths.
void PreviewTextBox::updateScrollBars() {
  const int visibleLines = visibleLineCount();
  verticalScrollBar()->setRange(0, std::max(0, lineCount() - visibleLines));
  verticalScrollBar()->setPageStep(visibleLines);
  verticalScrollBar()->setSingleStep(1);
  const QFontMetrics fm(font());
  horizontalScrollBar()->setRange(0, std::max(0, contentWidth() - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(fm.averageCharWidth() * 4);
}

// The number of lines in sight and the width to scroll over both depend on the viewport's size.
void PreviewTextBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollBars();
}

// A new font changes every advance and the line height, so the width is measured anew.
void PreviewTextBox::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    measureWidest();
    updateScrollBars();
  }
}

// Only the lines from the first visible one down to the viewport's bottom are laid out and drawn.
// A painted line wider than `widest_` raises it.
void PreviewTextBox::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const int height = lineHeight();
  const int first = firstVisibleLine();
  const int n = lineCount();
  const int x = kMargin - horizontalScrollBar()->value();
  const Place from = selectionStart();
  const Place to = selectionEnd();
  // Without focus the selection takes the palette's inactive colours.
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  QTextCharFormat selected;
  selected.setBackground(palette().brush(group, QPalette::Highlight));
  selected.setForeground(palette().brush(group, QPalette::HighlightedText));
  const qreal blank = QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' '));
  painter.setPen(palette().color(QPalette::Text));
  bool wider = false;
  for (int row = first, y = kMargin; row < n && y < viewport()->height(); ++row, y += height) {
    QTextLayout layout(line(row));
    layOut(layout);
    const QTextLine l = layout.lineAt(0);
    QList<QTextLayout::FormatRange> ranges;
    if (hasSelection() && row >= from.line && row <= to.line) {
      const int begin = row == from.line ? from.column : 0;
      const int end = row == to.line ? to.column : static_cast<int>(layout.text().size());
      if (end > begin) ranges.append({begin, end - begin, selected});
      // A selected line end shows as a blank's width of highlight after the text.
      if (row < to.line) painter.fillRect(QRectF(x + l.naturalTextWidth(), y, blank, height), selected.background());
    }
    layout.draw(&painter, QPointF(x, y), ranges);
    if (l.naturalTextWidth() > widest_) {
      widest_ = l.naturalTextWidth();
      wider = true;
    }
  }
  // A line wider than the estimate chose: let the scroll bar reach its end too.
  if (wider) QMetaObject::invokeMethod(this, [this] { updateScrollBars(); }, Qt::QueuedConnection);
}

// The left button places the cursor, extending the selection when Shift is held, and starts a
// drag; other buttons go to the base class.
void PreviewTextBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  moveCursor(placeAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
  dragging_ = true;
  event->accept();
}

// Each move event past an edge scrolls by one step, so the view keeps scrolling only while the
// pointer moves.
void PreviewTextBox::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
    QAbstractScrollArea::mouseMoveEvent(event);
    return;
  }
  const QPoint p = event->position().toPoint();
  // Dragging past an edge scrolls that way, so a selection can run beyond what is in sight.
  if (p.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  else if (p.y() >= viewport()->height()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  if (p.x() < 0) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  else if (p.x() >= viewport()->width()) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  moveCursor(placeAt(p), true);
  event->accept();
}

// Where the clipboard supports a selection buffer, the selection is put there when the drag ends.
void PreviewTextBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) {
    QAbstractScrollArea::mouseReleaseEvent(event);
    return;
  }
  dragging_ = false;
  QClipboard* clipboard = QApplication::clipboard();
  if (hasSelection() && clipboard && clipboard->supportsSelection()) {
    clipboard->setText(selectedText(), QClipboard::Selection);
  }
  event->accept();
}

// Uses Qt's word boundaries. If the pointer is at the start of a word, that is the start;
// otherwise it is the boundary before. The selection then ends at the next boundary, or at the
// line's end. `dragging_` is cleared so later moves do not stretch the word selection.
void PreviewTextBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mouseDoubleClickEvent(event);
    return;
  }
  // The word under the pointer, as text boxes do.
  const Place at = placeAt(event->position().toPoint());
  // placeAt gives {} with no lines, and line() needs a model row, so an empty box stops here.
  if (lineCount() == 0) return;
  const QString text = line(at.line);
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
  words.setPosition(std::min(at.column, static_cast<int>(text.size())));
  const int begin = words.isAtBoundary() && words.boundaryReasons() & QTextBoundaryFinder::StartOfItem
                        ? static_cast<int>(words.position())
                        : static_cast<int>(std::max<qsizetype>(0, words.toPreviousBoundary()));
  words.setPosition(begin);
  const qsizetype next = words.toNextBoundary();
  const int end = next < 0 ? static_cast<int>(text.size()) : static_cast<int>(next);
  setSelection({at.line, begin}, {at.line, end});
  dragging_ = false;
  event->accept();
}

// Copy takes the selection when there is one and the whole text otherwise. The arrow and paging
// keys only scroll, leaving the cursor and selection where they are.
void PreviewTextBox::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    // With nothing selected, the whole text, as this box always gave it.
    if (hasSelection()) copy();
    else copyAll();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
    return;
  }
  QScrollBar* v = verticalScrollBar();
  switch (event->key()) {
    case Qt::Key_Up: v->triggerAction(QAbstractSlider::SliderSingleStepSub); return;
    case Qt::Key_Down: v->triggerAction(QAbstractSlider::SliderSingleStepAdd); return;
    case Qt::Key_PageUp: v->triggerAction(QAbstractSlider::SliderPageStepSub); return;
    case Qt::Key_PageDown: v->triggerAction(QAbstractSlider::SliderPageStepAdd); return;
    case Qt::Key_Home: v->triggerAction(QAbstractSlider::SliderToMinimum); return;
    case Qt::Key_End: v->triggerAction(QAbstractSlider::SliderToMaximum); return;
    case Qt::Key_Left: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); return;
    case Qt::Key_Right: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); return;
    default: QAbstractScrollArea::keyPressEvent(event);
  }
}

// Copy needs a selection; Select All and Copy All need at least one line.
void PreviewTextBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(tr("Copy"), this, &PreviewTextBox::copy)->setEnabled(hasSelection());
  menu.addAction(tr("Select All"), this, &PreviewTextBox::selectAll)->setEnabled(lineCount() > 0);
  menu.addSeparator();
  menu.addAction(tr("Copy All"), this, &PreviewTextBox::copyAll)->setEnabled(lineCount() > 0);
  menu.exec(event->globalPos());
}

}  // namespace pellaro
