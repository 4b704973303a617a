// What several windows share, owned by the application (the navigator) and handed to the
// windows and panels that use it, so that no window reads another window's controls.
#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "ui/common/report_list.h"

namespace pellaro {

// The preserve depth of the copy plan. Form6's depth box (Text2) edits it; Form3's preview and
// the single-slot run copy with it. Until the box has been loaded it is the stored value.
class PreserveDepth : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // The box's text, else the stored one ("Preserve", default 0).
  QString text() const;
  void setText(const QString& text);
  // Its leading number, else 0.
  double value() const;

 signals:
  void changed();

 private:
  std::optional<QString> text_;
};

// The lists of the single-slot list window (Form3), read by its run window (Form4).
struct SlotLists {
  ReportListModel sources;  // the source rows, in order
  ReportListModel drives;   // the destination drives; the run fills the ticked ones

  std::vector<std::string> SourceTexts() const;
  std::vector<std::string> TickedRoots() const;
};

struct SharedModels {
  PreserveDepth depth;
  SlotLists slot;
};

}  // namespace pellaro
