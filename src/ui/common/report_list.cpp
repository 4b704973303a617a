// The report-style list: a plain row model and its view.
#include "ui/common/report_list.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

#include "ui/common/window.h"

namespace pellaro {

// The new column always goes after the last one, and the insert notification lets attached views
// add it.
void ReportListModel::addColumn(const QString& title) {
  const int c = static_cast<int>(titles_.size());
  beginInsertColumns({}, c, c);
  titles_ << title;
  endInsertColumns();
}

// With a row source only column 0 has text. A held row with fewer cells than `column` reads as
// empty. `row` is not range-checked.
QString ReportListModel::text(int row, int column) const {
  if (source_) return column == 0 ? source_->text(row) : QString();
  const Row& r = rows_[static_cast<size_t>(row)];
  return column < r.cells.size() ? r.cells[column] : QString();
}

// holdRows runs first, so a made row turns into a held one before it is written. Missing cells are
// padded with empty strings: setting column 2 of a row with one cell adds two cells. An unchanged
// text emits nothing.
void ReportListModel::setText(int row, int column, const QString& text) {
  holdRows();
  Row& r = rows_[static_cast<size_t>(row)];
  while (r.cells.size() <= column) r.cells << QString();
  if (r.cells[column] == text) return;
  r.cells[column] = text;
  const QModelIndex i = index(row, column);
  emit dataChanged(i, i, {Qt::DisplayRole});
}

QString ReportListModel::toolTip(int row, int column) const {
  if (source_) return {};
  return rows_[static_cast<size_t>(row)].tips.value(column);
}

void ReportListModel::setToolTip(int row, int column, const QString& text) {
  holdRows();
  Row& r = rows_[static_cast<size_t>(row)];
  // The comparison comes before the padding, so giving an empty tip to a cell that never had one
  // changes nothing and emits nothing.
  if (r.tips.value(column) == text) return;
  while (r.tips.size() <= column) r.tips << QString();
  r.tips[column] = text;
  const QModelIndex i = index(row, column);
  emit dataChanged(i, i, {Qt::ToolTipRole});
}

// Views are told of the change, but checkToggled is not emitted: only setData signals a user's
// toggle.
void ReportListModel::setChecked(int row, bool on) {
  holdRows();
  Row& r = rows_[static_cast<size_t>(row)];
  if (r.checked == on) return;
  r.checked = on;
  const QModelIndex i = index(row, 0);
  emit dataChanged(i, i, {Qt::CheckStateRole});
}

// Reads through text(), so the result is the same whether the rows are held or made by a source.
QStringList ReportListModel::texts() const {
  QStringList out;
  const int n = count();
  out.reserve(n);
  for (int i = 0; i < n; ++i) out << text(i, 0);
  return out;
}

void ReportListModel::append(const QStringList& cells, bool checked) {
  holdRows();
  const int n = count();
  beginInsertRows({}, n, n);
  // An empty cell list still gives the row one empty cell, so cell 0 exists in every held row.
  rows_.push_back(Row{cells.isEmpty() ? QStringList{QString()} : cells, checked, {}});
  endInsertRows();
}

void ReportListModel::appendTexts(const QStringList& mainTexts) {
  if (mainTexts.isEmpty()) return;
  holdRows();
  const int n = count();
  // All texts go in as one insert: appending 3 texts to 5 rows announces rows 5 to 7 at once.
  beginInsertRows({}, n, n + static_cast<int>(mainTexts.size()) - 1);
  rows_.reserve(rows_.size() + static_cast<size_t>(mainTexts.size()));
  for (const QString& t : mainTexts) rows_.push_back(Row{QStringList{t}, false, {}});
  endInsertRows();
}

void ReportListModel::removeRow(int row) {
  if (row < 0 || row >= count()) return;
  holdRows();
  beginRemoveRows({}, row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
}

// Indices that are out of range are ignored, and so are repeats. The surviving rows are compacted
// in order: removing {3, 1, 3} from 5 rows leaves old rows 0, 2 and 4.
void ReportListModel::removeRows(const std::vector<int>& rows) {
  if (rows.empty()) return;
  holdRows();
  // Sized after holdRows, so it covers the held rows even when the list came from a source.
  std::vector<char> drop(rows_.size(), 0);
  for (int r : rows) {
    if (r >= 0 && r < count()) drop[static_cast<size_t>(r)] = 1;
  }
  // One reset is far cheaper than thousands of single removals on a long list.
  beginResetModel();
  size_t w = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (!drop[i]) rows_[w++] = std::move(rows_[i]);
  }
  rows_.resize(w);
  endResetModel();
}

void ReportListModel::swapTexts(int a, int b) {
  // The first text is copied before it is overwritten. Each setText emits its own change.
  const QString ta = text(a, 0);
  setText(a, 0, text(b, 0));
  setText(b, 0, ta);
}

void ReportListModel::clear() {
  // Nothing to drop, so no reset is sent to the views.
  if (rows_.empty() && !source_) return;
  beginResetModel();
  rows_.clear();
  source_.reset();
  endResetModel();
}

// Any held rows are discarded. Later counts and texts come from the source until an edit or
// clear().
void ReportListModel::setRowSource(std::shared_ptr<const RowSource> source) {
  beginResetModel();
  rows_.clear();
  source_ = std::move(source);
  endResetModel();
}

void ReportListModel::holdRows() {
  if (!source_) return;
  // No model change: the rows read the same before and after.
  const std::shared_ptr<const RowSource> source = std::move(source_);
  source_.reset();
  const int n = source->count();
  rows_.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) rows_.push_back(Row{QStringList{source->text(i)}, false, {}});
}

int ReportListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

int ReportListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columnCount();
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const {
  // A row past the end returns nothing instead of being read out of range.
  if (!index.isValid() || index.row() >= count()) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole) return text(index.row(), index.column());
  if (role == Qt::ToolTipRole) {
    const QString tip = toolTip(index.row(), index.column());
    // An empty tip becomes a null value, so no blank tool tip is shown.
    return tip.isEmpty() ? QVariant() : QVariant(tip);
  }
  if (role == Qt::CheckStateRole && checkable_ && index.column() == 0) {
    return checked(index.row()) ? Qt::Checked : Qt::Unchecked;
  }
  return {};
}

bool ReportListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only the tick in column 0 of a checkable list is writable. checkToggled is emitted even when
  // the state did not change.
  if (role != Qt::CheckStateRole || !checkable_ || index.column() != 0) return false;
  setChecked(index.row(), value.toInt() == Qt::Checked);
  emit checkToggled(index.row());
  return true;
}

Qt::ItemFlags ReportListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (checkable_ && index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // An unknown section gives an empty title through value().
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return titles_.value(section);
  return {};
}

ReportList::ReportList(QWidget* parent, const QString& objectName, bool checkable)
    : ReportList(parent, objectName, new ReportListModel, checkable) {
  // This view owns the model it made, so the model is deleted with it. A model passed to the other
  // constructor is not reparented.
  model_->setParent(this);
}

ReportList::ReportList(QWidget* parent, const QString& objectName, ReportListModel* rows, bool checkable)
    : QTreeView(parent), model_(rows) {
  setObjectName(objectName);
  // The flag is held by the model, so on a shared model it applies to every view of it.
  model_->setCheckable(checkable);
  setModel(model_);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  // Paths are long: keep both the drive or mount folder and the file name in sight.
  setTextElideMode(Qt::ElideMiddle);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setStretchLastSection(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void ReportList::addColumn(const QString& title, int widthTwips) {
  model_->addColumn(title);
  // The width applies to the column just added, the last one, after converting from twips.
  setColumnWidth(model_->columnCount() - 1, Twips(widthTwips));
}

int ReportList::selectedRow() const {
  const QModelIndexList sel = selectionModel()->selectedRows();
  // With single selection there is at most one selected row.
  return sel.isEmpty() ? -1 : sel.first().row();
}

void ReportList::selectRow(int row) {
  // An out-of-range row, -1 included, clears the selection instead.
  if (row < 0 || row >= model_->count()) {
    selectionModel()->clearSelection();
    return;
  }
  setCurrentIndex(model_->index(row, 0));
  selectionModel()->select(model_->index(row, 0),
                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ReportList::keyPressEvent(QKeyEvent* event) {
  // Delete is consumed and not passed to the tree view; the owner handles it through the signal.
  if (event->key() == Qt::Key_Delete) {
    emit deleteKeyPressed();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void ReportList::mouseDoubleClickEvent(QMouseEvent* event) {
  // The row under the pointer is selected before the signal, so handlers can read it through
  // selectedRow(). The base handler is not called.
  const QModelIndex i = indexAt(event->position().toPoint());
  if (i.isValid()) selectRow(i.row());
  emit rowDoubleClicked(i.isValid() ? i.row() : -1);
  event->accept();
}

}  // namespace pellaro
