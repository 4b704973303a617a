// The all-drives dialog behind "I Don't See My Drive": one box that lists every ready drive in
// both destination lists, not only the removable ones.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace pellaro {

class Form5 : public QWidget {
  Q_OBJECT
 public:
  explicit Form5(QWidget* parent = nullptr);
  void Form_Load();
  void Check1_Click();
  void PushButton16_Click();  // OK
  void Form_QueryUnload();

  bool OpenForm1 = false;  // true when Form6 opened the dialog, false for Form3

  QCheckBox* Check1;  // "Enable \"Seeing\" All Drives"
  QLabel* Label1;  // the warning text
  QPushButton* PushButton16;  // "OK"

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool loading_ = false;  // the load sets the box from the store: nothing to store back
};

}  // namespace pellaro
