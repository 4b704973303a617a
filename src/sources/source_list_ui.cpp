// The source list's commands, shared by the two list windows.
#include "sources/source_list_ui.h"

#include <QPushButton>
#include <QWidget>

#include "shell/report_list_ui.h"

namespace pellaro {

SourceListPanel::SourceListPanel(QWidget* window, ReportList* list, QString objectName,
                                 std::function<void()> rebuildPreview)
    : QObject(window), window_(window), list_(list), object_(std::move(objectName)),
      rebuildPreview_(std::move(rebuildPreview)) {
  // Tells the user the list takes dropped files and that a double-click removes an item; the
  // double-click is wired to ListView1_DblClick at the end of this constructor.
  list_->setToolTip(QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to "
                                   "right and out of window to reveal full names."));
  // Each entry pairs a button's object name with the member it runs, so both list windows get the
  // same wiring as long as their buttons carry these names.
  const std::pair<const char*, void (SourceListPanel::*)()> commands[] = {
      {"PushButton1", &SourceListPanel::PushButton1_Click},   {"PushButton4", &SourceListPanel::PushButton4_Click},
      {"PushButton12", &SourceListPanel::PushButton12_Click}, {"PushButton8", &SourceListPanel::PushButton8_Click},
      {"PushButton6", &SourceListPanel::PushButton6_Click},   {"PushButton17", &SourceListPanel::PushButton17_Click},
      {"PushButton11", &SourceListPanel::PushButton11_Click}, {"PushButton9", &SourceListPanel::PushButton9_Click},
  };
  for (const auto& [name, handler] : commands) {
    // findChild searches all of the window's descendants by object name; a window that lacks one
    // of these buttons just gets no connection for it, with no error.
    if (auto* b = window_->findChild<QPushButton*>(QString::fromLatin1(name))) {
      // The handler is copied into the lambda, and `this` is the connection's context, so the
      // connection ends when the panel is destroyed.
      connect(b, &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });
    }
  }
  // The row index is dropped: the handler works from the list itself. A double-click on empty
  // space also arrives here, with -1.
  connect(list_, &ReportList::rowDoubleClicked, this, [this](int) { ListView1_DblClick(); });
}

void SourceListPanel::PushButton1_Click() {}
void SourceListPanel::PushButton4_Click() {}
void SourceListPanel::PushButton12_Click() {}
void SourceListPanel::PushButton8_Click() {}
void SourceListPanel::PushButton6_Click() {}
void SourceListPanel::PushButton17_Click() {}
void SourceListPanel::PushButton11_Click() {}
void SourceListPanel::PushButton9_Click() {}
void SourceListPanel::ListView1_DblClick() {}

}  // namespace pellaro
