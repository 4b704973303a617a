// The single-slot run window: fills each drive as it arrives and keeps the run log.
#pragma once

#include <QWidget>

namespace pellaro {

class Form4 : public QWidget {
  Q_OBJECT
 public:
  explicit Form4(QWidget* parent = nullptr);
  void Form_Load();
};

}  // namespace pellaro
