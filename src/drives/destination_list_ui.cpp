// The destination list's commands, shared by Form6 and Form3, and the two list builders.
#include "drives/destination_list_ui.h"

#include <QPushButton>
#include <QWidget>

#include "shell/report_list_ui.h"

namespace pellaro {

void ListDrives() {}
void ListDrives3() {}

// The panel is a QObject child of the window, so Qt deletes it along with the window.
DestinationListPanel::DestinationListPanel(QWidget* window, ReportList* list, QString objectName,
                                           QString seeAllButton, std::function<void()> listDrives,
                                           std::function<void()> rebuildPreview)
    : QObject(window), window_(window), list_(list), object_(std::move(objectName)),
      seeAllButton_(std::move(seeAllButton)), listDrives_(std::move(listDrives)),
      rebuildPreview_(std::move(rebuildPreview)) {
  list_->setToolTip(QStringLiteral("Double-click item to remove it."));
  // Looks the button up by object name among the window's children. A window without one of these
  // buttons just has that command left unconnected.
  auto wire = [this](const QString& name, void (DestinationListPanel::*handler)()) {
    if (auto* b = window_->findChild<QPushButton*>(name)) {
      // Calls the handler through the member-function pointer on this panel.
      connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    }
  };
  wire(QStringLiteral("PushButton10"), &DestinationListPanel::PushButton10_Click);
  wire(QStringLiteral("PushButton7"), &DestinationListPanel::PushButton7_Click);
  wire(QStringLiteral("PushButton3"), &DestinationListPanel::PushButton3_Click);
  wire(QStringLiteral("PushButton5"), &DestinationListPanel::PushButton5_Click);
  // The see-all button's name comes from the constructor, so each window can pass its own.
  wire(seeAllButton_, &DestinationListPanel::SeeAllDrives_Click);
  // Check changes come from the list's row model, which passes the row that changed.
  connect(list_->rows(), &ReportListModel::checkToggled, this, [this](int row) { ListView2_ItemCheck(row); });
  connect(list_, &ReportList::deleteKeyPressed, this, [this] { ListView2_KeyDown(); });
  // The row that was double-clicked is not passed on.
  connect(list_, &ReportList::rowDoubleClicked, this, [this](int) { ListView2_DblClick(); });
}

void DestinationListPanel::PushButton10_Click() {}
void DestinationListPanel::PushButton7_Click() {}
void DestinationListPanel::PushButton3_Click() {}
void DestinationListPanel::PushButton5_Click() {}
void DestinationListPanel::SeeAllDrives_Click() {}
void DestinationListPanel::ListView2_ItemCheck(int) {}
void DestinationListPanel::ListView2_KeyDown() {}
void DestinationListPanel::ListView2_DblClick() {}

}  // namespace pellaro
