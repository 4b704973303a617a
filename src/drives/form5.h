// The all-drives dialog behind "I Don't See My Drive".
#pragma once

#include <QWidget>

namespace pellaro {

class Form5 : public QWidget {
  Q_OBJECT
 public:
  explicit Form5(QWidget* parent = nullptr);
  void Form_Load();

  bool OpenForm1 = false;  // true when Form6 opened the dialog, false for Form3
};

}  // namespace pellaro
