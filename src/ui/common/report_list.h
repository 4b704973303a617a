// The report-style list used for source, destination, preview and log lists: a view over a
// plain row model, so lists of 100,000 rows stay fast to fill, filter and clear.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QTreeView>

#include <memory>
#include <vector>

namespace pellaro {

class ReportListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  struct Row {
    QStringList cells;  // cell 0 is the row's main text
    bool checked = false;
    QStringList tips;  // tool tips by column; empty: none
  };

  // Rows made on demand, for a list too long to hold a string per row (the preview): the count
  // and each row's main text; such rows are unticked and have no other cells.
  class RowSource {
   public:
    virtual ~RowSource() = default;
    virtual int count() const = 0;
    virtual QString text(int row) const = 0;
  };

  explicit ReportListModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  void setCheckable(bool on) { checkable_ = on; }
  bool checkable() const { return checkable_; }
  void addColumn(const QString& title);
  QString columnTitle(int column) const { return titles_.value(column); }
  int columnCount() const { return static_cast<int>(titles_.size()); }

  // Rows are 0-based here; the user-facing texts count from 1.
  int count() const { return source_ ? source_->count() : static_cast<int>(rows_.size()); }
  QString text(int row, int column = 0) const;
  void setText(int row, int column, const QString& text);
  // The tool tip of one cell; an empty text removes it.
  QString toolTip(int row, int column) const;
  void setToolTip(int row, int column, const QString& text);
  bool checked(int row) const { return !source_ && rows_[static_cast<size_t>(row)].checked; }
  void setChecked(int row, bool on);  // does not emit checkToggled
  QStringList texts() const;          // the main texts in order

  void append(const QStringList& cells, bool checked = false);
  void appendTexts(const QStringList& mainTexts);  // one row per text, in one model change
  void removeRow(int row);
  void removeRows(const std::vector<int>& rows);  // any order; removed in one pass
  void swapTexts(int a, int b);                   // swaps the main texts of two rows
  void clear();
  // Every row anew from `source`, in one model change. An edit of the rows afterwards first makes
  // them held rows; clear() drops the source.
  void setRowSource(std::shared_ptr<const RowSource> source);
  const RowSource* rowSource() const { return source_.get(); }

  // QAbstractItemModel
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 signals:
  // The user ticked or unticked a row.
  void checkToggled(int row);

 private:
  void holdRows();  // the made rows become held ones, before an edit

  std::vector<Row> rows_;
  std::shared_ptr<const RowSource> source_;
  QStringList titles_;
  bool checkable_ = false;
};

class ReportList : public QTreeView {
  Q_OBJECT
 public:
  ReportList(QWidget* parent, const QString& objectName, bool checkable = false);
  // A view of rows that live elsewhere (a model the application shares between windows).
  ReportList(QWidget* parent, const QString& objectName, ReportListModel* rows, bool checkable = false);

  ReportListModel* rows() const { return model_; }
  void addColumn(const QString& title, int widthTwips);

  int selectedRow() const;  // -1 when none
  void selectRow(int row);

 signals:
  void deleteKeyPressed();
  void rowDoubleClicked(int row);  // -1 on empty space

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  ReportListModel* model_;
};

}  // namespace pellaro
