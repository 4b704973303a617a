// The preview text box (Form6's Text4): read-only text drawn from the preview list's rows.
#include "ui/panels/preview_text.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace pellaro {

namespace {
constexpr int kMargin = 4;
}

PreviewTextBox::PreviewTextBox(QWidget* parent) : QAbstractScrollArea(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  viewport()->setCursor(Qt::IBeamCursor);
}

void PreviewTextBox::setModel(QAbstractItemModel* model) {
  if (model_) disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  if (model_) {
    connect(model_, &QAbstractItemModel::modelReset, this, &PreviewTextBox::modelChanged);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &PreviewTextBox::modelChanged);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &PreviewTextBox::modelChanged);
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { viewport()->update(); });
  }
  modelChanged();
}

int PreviewTextBox::lineCount() const { return model_ ? model_->rowCount() : 0; }

QString PreviewTextBox::line(int row) const { return model_->index(row, 0).data(Qt::DisplayRole).toString(); }

QString PreviewTextBox::toPlainText() const {
  const int n = lineCount();
  QString text;
  qsizetype size = 0;
  for (int i = 0; i < n; ++i) size += line(i).size() + 2;
  text.reserve(size);
  for (int i = 0; i < n; ++i) {
    text += line(i);
    text += QStringLiteral("\r\n");
  }
  return text;
}

void PreviewTextBox::copyAll() const {
  if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(toPlainText());
}

void PreviewTextBox::modelChanged() {
  widestChars_ = 0;
  const int n = lineCount();
  for (int i = 0; i < n; ++i) widestChars_ = std::max(widestChars_, static_cast<int>(line(i).size()));
  updateScrollBars();
  viewport()->update();
}

void PreviewTextBox::updateScrollBars() {
  const QFontMetrics fm(font());
  const int lineHeight = std::max(1, fm.lineSpacing());
  const int visibleLines = std::max(1, (viewport()->height() - kMargin) / lineHeight);
  verticalScrollBar()->setRange(0, std::max(0, lineCount() - visibleLines));
  verticalScrollBar()->setPageStep(visibleLines);
  verticalScrollBar()->setSingleStep(1);
  const int width = widestChars_ * fm.averageCharWidth() + 2 * kMargin;
  horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(fm.averageCharWidth() * 4);
}

void PreviewTextBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollBars();
}

void PreviewTextBox::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QFontMetrics fm(font());
  const int lineHeight = std::max(1, fm.lineSpacing());
  const int first = verticalScrollBar()->value();
  const int n = lineCount();
  const int x = kMargin - horizontalScrollBar()->value();
  painter.setPen(palette().color(QPalette::Text));
  for (int row = first, y = kMargin; row < n && y < viewport()->height(); ++row, y += lineHeight) {
    painter.drawText(x, y + fm.ascent(), line(row));
  }
}

void PreviewTextBox::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) {
    copyAll();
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

void PreviewTextBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(tr("Copy All"), this, &PreviewTextBox::copyAll)->setEnabled(lineCount() > 0);
  menu.exec(event->globalPos());
}

}  // namespace pellaro
