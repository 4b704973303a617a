// The source list's commands, its drop and its row drag, shared by the two list windows.
#include "ui/panels/source_list.h"

#include <optional>
#include <utility>

#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QWidget>

#include "base/error_trap.h"
#include "base/utilities.h"
#include "engine/sources/list_file.h"
#include "engine/sources/remove_by_text.h"
#include "platform/file_system.h"
#include "ui/common/background_work.h"
#include "ui/common/prompts.h"
#include "ui/common/report_list.h"
#include "ui/common/settings.h"
#include "ui/common/window.h"
#include "ui/panels/sample_files.h"

namespace pellaro {

namespace {

const QString kOpenTitle = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files");
const QString kAllFiles = QStringLiteral("All Files (*)");
const QString kPickFolder = QStringLiteral("Please select folder:");
const QString kBadName = QStringLiteral("was not added because it has bad characters in the filename.");

QStringList ToRows(std::vector<std::string>& rows) {
  QStringList out;
  out.reserve(static_cast<qsizetype>(rows.size()));
  for (std::string& r : rows) {
    out << QString::fromUtf8(r.data(), static_cast<qsizetype>(r.size()));
    std::string().swap(r);  // a long scan's texts are freed as they are converted
  }
  return out;
}

// The dialog's chosen files: a single file is taken as it is; several are the folder and the
// names, joined and cleaned.
QStringList ChosenPaths(const QStringList& paths) {
  if (paths.size() <= 1) return paths;
  QStringList out;
  for (const QString& p : paths) out << QString::fromStdString(FixDoubleBackslashes(p.toStdString()));
  return out;
}

// A drag offers files when it carries at least one local file (the file manager's uri-list).
QStringList DroppedFiles(const QMimeData* data) {
  QStringList out;
  if (!data || !data->hasUrls()) return out;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) out << QDir::toNativeSeparators(url.toLocalFile());
  }
  return out;
}

// Rows keep their whole text; only what is drawn is cut. A line of several megabytes from a
// list file would otherwise take seconds to lay out on every paint.
class LongRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    constexpr qsizetype kShown = 4096;  // longer than any path the file system takes
    if (option->text.size() > kShown) option->text = option->text.left(kShown) + QChar(0x2026);
  }
};

void ReportScanFailure(const ScanFailure& f) {
  ReportApplicationError(f.description, "AddFolder", "GetSubDirectories2016", f.step, kFolderScanProjectTag);
}

}  // namespace

SourceListPanel::SourceListPanel(QWidget* window, ReportList* list, QString objectName,
                                 const SourceButtons& buttons, std::function<void()> rebuildPreview)
    : QObject(window), window_(window), list_(list), object_(std::move(objectName)),
      rebuildPreview_(std::move(rebuildPreview)), background_(new BackgroundJobs(this)) {
  list_->setToolTip(QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to "
                                   "right and out of window to reveal full names."));
  const std::pair<QPushButton*, void (SourceListPanel::*)()> commands[] = {
      {buttons.addFiles, &SourceListPanel::PushButton1_Click},
      {buttons.addAllInFolder, &SourceListPanel::PushButton4_Click},
      {buttons.addFolder, &SourceListPanel::PushButton12_Click},
      {buttons.loadList, &SourceListPanel::PushButton8_Click},
      {buttons.clear, &SourceListPanel::PushButton6_Click},
      {buttons.removeContaining, &SourceListPanel::PushButton17_Click},
      {buttons.removeNotContaining, &SourceListPanel::PushButton11_Click},
      {buttons.samples, &SourceListPanel::PushButton9_Click},
  };
  for (const auto& [button, handler] : commands) {
    if (button) connect(button, &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });
  }
  connect(list_, &ReportList::rowDoubleClicked, this, [this](int) { ListView1_DblClick(); });

  // The list takes drops from the file manager, and never starts a drag of its own rows.
  list_->setDragEnabled(false);
  list_->setAcceptDrops(true);
  list_->viewport()->setAcceptDrops(true);
  list_->viewport()->installEventFilter(this);
  list_->setItemDelegate(new LongRowDelegate(list_));
}

// A running scan is asked to stop at its next entry and its result goes nowhere (the child
// BackgroundJobs sees to it).
SourceListPanel::~SourceListPanel() = default;

// ---- commands ----------------------------------------------------------------------------------

void SourceListPanel::PushButton1_Click() {
  Trap trap(Object(), "PushButton1_Click");
  Prompts::OpenFilesResult chosen;
  trap.Do(100, [&] { chosen = prompts().OpenFiles(window_, kOpenTitle, kAllFiles); });
  if (chosen.tooMany) {
    trap.Do(102, [&] {
      prompts().Message(QStringLiteral("You've selected too many files to add.\r\rPlease try adding via the "
                                       "\"Add All\" button."));
    });
    return;
  }
  if (chosen.paths.isEmpty()) return;
  for (const QString& path : ChosenPaths(chosen.paths)) {
    if (trap.Test(104, [&] { return HasBadFileName(path.toStdString()); })) {
      trap.Do(106, [&] { prompts().Message(path + QStringLiteral("\r\r") + kBadName); });
    } else {
      trap.Do(108, [&] { list_->rows()->append({path}); });
    }
  }
  trap.Do(110, [&] { rebuildPreview_(); });
}

void SourceListPanel::PushButton4_Click() {
  Trap trap(Object(), "PushButton4_Click");
  std::optional<QString> answer;
  trap.Do(100, [&] {
    answer = prompts().Input(QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt "
                                            "files, doc for all doc files, etc.)"),
                             ReadSetting(QStringLiteral("Extension"), QStringLiteral("*")));
  });
  const QString extension = answer.value_or(QString());
  if (extension.isEmpty()) {
    trap.Do(102, [&] { rebuildPreview_(); });
    return;
  }
  trap.Do(104, [&] { WriteSetting(QStringLiteral("Extension"), extension); });
  QString folder;
  trap.Do(106, [&] {
    folder = prompts().BrowseForFolder(window_, kPickFolder, ReadSetting(QStringLiteral("LastFolder"), QString()));
  });
  if (folder.isEmpty()) {
    trap.Do(108, [&] { rebuildPreview_(); });
    return;
  }
  trap.Do(110, [&] { WriteSetting(QStringLiteral("LastFolder"), folder); });
  trap.Do(112, [&] { BeginBusy(); });
  const std::string root = folder.toStdString();
  const std::string pattern = "*." + extension.toStdString();
  Enqueue({114, [root, pattern](JobResult& r, ScanContext& context) {
             std::vector<std::string> rows;
             AddFolderTreeToList(rows, root, pattern, context);
             r.rows = ToRows(rows);
           },
           [this](JobResult& r) {
             Trap done(Object(), "PushButton4_Click");
             ReportFailures(done, r);
             done.Do(114, [&] { list_->rows()->appendTexts(r.rows); });
             done.Do(116, [&] { EndBusy(); });
             done.Do(118, [&] { rebuildPreview_(); });
           }});
}

void SourceListPanel::PushButton12_Click() {
  Trap trap(Object(), "PushButton12_Click");
  QString folder;
  trap.Do(100, [&] { folder = prompts().BrowseForFolder(window_, kPickFolder, QString()); });
  if (folder.isEmpty()) {
    trap.Do(102, [&] { rebuildPreview_(); });
    return;
  }
  trap.Do(104, [&] { BeginBusy(); });
  trap.Do(106, [&] {
    std::string row = FixDoubleBackslashes(folder.toStdString());
    if (row.empty() || row.back() != kSep) row += kSep;
    list_->rows()->append({QString::fromStdString(row)});
  });
  trap.Do(108, [&] { EndBusy(); });
  trap.Do(110, [&] { rebuildPreview_(); });
}

void SourceListPanel::PushButton8_Click() {
  Trap trap(Object(), "PushButton8_Click");
  Prompts::OpenFilesResult chosen;
  trap.Do(100, [&] {
    chosen = prompts().OpenFiles(window_, kOpenTitle, kAllFiles);
    // This command has no message of its own for it: an ordinary failure.
    if (chosen.tooMany) throw AppError("The buffer for the chosen file names is too small.");
  });
  std::vector<std::string> readable;
  for (const QString& path : chosen.tooMany ? QStringList() : ChosenPaths(chosen.paths)) {
    if (trap.Test(102, [&] { return HasBadFileName(path.toStdString()); })) {
      trap.Do(104, [&] { prompts().Message(path + QStringLiteral("\r\r") + kBadName); });
    } else if (!FileExists(path.toStdString())) {
      trap.Do(106, [&] { prompts().Message(QStringLiteral("File not found")); });
    } else {
      readable.push_back(path.toStdString());
    }
  }
  if (readable.empty()) {
    trap.Do(116, [&] { rebuildPreview_(); });
    return;
  }
  // A list file can be tens of megabytes: it is read and split away from the window.
  trap.Do(108, [&] { BeginBusy(); });
  Enqueue({110, [readable](JobResult& r, ScanContext& context) {
             std::vector<std::string> rows;
             for (const std::string& path : readable) {
               if (context.Stopped()) return;
               try {
                 LoadListFromTextFile(rows, path);
               } catch (const std::exception& e) {
                 r.failures.push_back({e.what(), 110});
               }
             }
             r.rows = ToRows(rows);
           },
           [this](JobResult& r) {
             Trap done(Object(), "PushButton8_Click");
             ReportFailures(done, r);
             done.Do(112, [&] { list_->rows()->appendTexts(r.rows); });
             done.Do(114, [&] { EndBusy(); });
             done.Do(116, [&] { rebuildPreview_(); });
           }});
}

void SourceListPanel::PushButton6_Click() {
  Trap trap(Object(), "PushButton6_Click");
  trap.When(100, [&] { return !IsBusy(window_); }, [&] { list_->rows()->clear(); });
  trap.Do(102, [&] { rebuildPreview_(); });
}

void SourceListPanel::PushButton17_Click() {
  RemoveCommand("PushButton17_Click", QStringLiteral("Remove entries containing: "), true);
}

void SourceListPanel::PushButton11_Click() {
  RemoveCommand("PushButton11_Click", QStringLiteral("Remove entries not containing: "), false);
}

// The two removal commands differ only in their question and in which rows go.
void SourceListPanel::RemoveCommand(const char* procedure, const QString& question, bool containing) {
  Trap trap(Object(), procedure);
  std::optional<QString> answer;
  trap.Do(100, [&] { answer = prompts().Input(question, QString()); });
  if (answer.value_or(QString()).isEmpty()) return;
  trap.Do(102, [&] { BeginBusy(); });
  trap.Do(104, [&] { RemoveRows(*answer, containing); });
  trap.Do(106, [&] { EndBusy(); });
}

void SourceListPanel::PushButton9_Click() {
  Trap trap(Object(), "PushButton9_Click");
  trap.Do(100, [&] { LoadSampleFiles(*list_); });
  trap.Do(102, [&] { rebuildPreview_(); });
}

void SourceListPanel::ListView1_DblClick() {
  ReportListModel* rows = list_->rows();
  if (!IsBusy(window_) && rows->count() > 0) {
    // With rows but none selected there is nothing to remove.
    const int selected = list_->selectedRow();
    if (selected >= 0) rows->removeRow(selected);
  }
  rebuildPreview_();
}

void SourceListPanel::RemoveRows(const QString& text, bool containing) {
  ReportListModel* model = list_->rows();
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(model->count()));
  for (int i = 0; i < model->count(); ++i) texts.push_back(model->text(i).toStdString());
  model->removeRows(
      MarkRows(texts, text.toStdString(), containing ? RemoveWhen::Containing : RemoveWhen::NotContaining));
}

// ---- drop and row drag -------------------------------------------------------------------------

void SourceListPanel::ListView1_OLEDragDrop(const QStringList& entries) {
  std::vector<std::string> dropped;
  for (const QString& e : entries) dropped.push_back(e.toStdString());
  // A dropped folder can be a whole drive: the busy pointer shows that its scan is still going.
  BeginBusy();
  Enqueue({0, [dropped](JobResult& r, ScanContext& context) {
             std::vector<std::string> rows = DroppedEntriesToRows(dropped, context);
             r.rows = ToRows(rows);
           },
           [this](JobResult& r) {
             // The drop reports nothing of its own; the scan's trap still reports.
             for (const ScanFailure& f : r.scanFailures) ReportScanFailure(f);
             list_->rows()->appendTexts(r.rows);
             EndBusy();
           }});
}

void SourceListPanel::ListView1_ItemClick(int row) {
  dragRow_ = list_->rows()->index(row, 0);
  list_->selectRow(row);
  const QPixmap image(ProgramFile(QStringLiteral("drag.ico")));
  if (!image.isNull()) list_->viewport()->setCursor(QCursor(image));
}

void SourceListPanel::ListView1_MouseDown() { mouseDown_ = true; }

void SourceListPanel::ListView1_MouseMove(const QPoint& pos) {
  if (!IsBusy(window_)) window_->unsetCursor();
  if (!mouseDown_) return;
  const QModelIndex hover = list_->indexAt(pos);
  if (!hover.isValid() || !dragRow_.isValid()) return;
  ReportListModel* rows = list_->rows();
  const int h = hover.row();
  const int d = dragRow_.row();
  if (rows->text(h) == rows->text(d)) return;
  rows->swapTexts(d, h);
  list_->selectRow(h);
  dragRow_ = rows->index(h, 0);
  // Scroll while the pointer is within a row's height of the list's top or bottom edge, or past
  // it, so the text can be carried beyond the rows in view wherever the window stands.
  const int band = std::max(1, list_->visualRect(hover).height());
  if (pos.y() < band && h > 0) {
    list_->scrollTo(rows->index(h - 1, 0));
  } else if (pos.y() >= list_->viewport()->height() - band && h + 1 < rows->count()) {
    list_->scrollTo(rows->index(h + 1, 0));
  }
}

void SourceListPanel::ListView1_MouseUp() {
  mouseDown_ = false;
  list_->viewport()->unsetCursor();
}

bool SourceListPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_->viewport()) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* e = static_cast<QDragMoveEvent*>(event);
      if (DroppedFiles(e->mimeData()).isEmpty()) {
        e->setDropAction(Qt::IgnoreAction);
        e->ignore();
      } else {
        e->acceptProposedAction();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* e = static_cast<QDropEvent*>(event);
      const QStringList files = DroppedFiles(e->mimeData());
      if (files.isEmpty()) {
        e->ignore();
      } else {
        e->acceptProposedAction();
        ListView1_OLEDragDrop(files);
      }
      return true;
    }
    case QEvent::MouseButtonPress: {
      // The press is the list's alone: the view's own press-and-drag selection would fight the
      // row drag over which row ends up selected.
      const QModelIndex at = list_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
      if (at.isValid()) ListView1_ItemClick(at.row());
      ListView1_MouseDown();
      list_->setFocus(Qt::MouseFocusReason);
      return true;
    }
    case QEvent::MouseMove:
      ListView1_MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
      return mouseDown_;
    case QEvent::MouseButtonRelease:
      ListView1_MouseUp();
      return false;
    default:
      return QObject::eventFilter(watched, event);
  }
}

// ---- background jobs and the busy pointer ------------------------------------------------------

void SourceListPanel::Enqueue(Job job) {
  jobs_.push_back(std::move(job));
  StartNextJob();
}

void SourceListPanel::StartNextJob() {
  if (jobRunning_ || jobs_.empty()) return;
  Job job = std::move(jobs_.front());
  jobs_.pop_front();
  jobRunning_ = true;
  auto result = std::make_shared<JobResult>();
  background_->Run(
      [work = std::move(job.work), step = job.step, result](const std::atomic<bool>& stop) {
        ScanContext context;
        context.stop = &stop;
        // What the scan and list reading leave untrapped falls to the command's statement.
        try {
          work(*result, context);
        } catch (const std::exception& e) {
          result->failures.push_back({e.what(), step});
        } catch (...) {
          result->failures.push_back({"Unknown error", step});
        }
        result->scanFailures = std::move(context.failures);
      },
      // On the window's thread; nothing arrives once the panel is gone.
      [this, done = std::move(job.done), result] {
        jobRunning_ = false;
        done(*result);
        StartNextJob();
      });
}

void SourceListPanel::BeginBusy() {
  if (busyDepth_++ == 0) {
    // A copy run's busy pointer is its own: the list neither sets it again nor clears it.
    busyBefore_ = IsBusy(window_);
    if (!busyBefore_) SetBusy(window_, true);
  }
}

void SourceListPanel::EndBusy() {
  if (busyDepth_ > 0 && --busyDepth_ == 0 && !busyBefore_) SetBusy(window_, false);
}

void SourceListPanel::ReportFailures(Trap& trap, const JobResult& result) {
  for (const ScanFailure& f : result.scanFailures) ReportScanFailure(f);
  for (const ScanFailure& f : result.failures) trap.Do(f.step, [&] { throw AppError(f.description); });
}

}  // namespace pellaro
