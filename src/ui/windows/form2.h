// The single-slot instruction window: insert the first USB, then "Next >".
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace pellaro {

class Form2 : public QWidget {
  Q_OBJECT
 public:
  explicit Form2(QWidget* parent = nullptr);

  void Form_Load();
  void PushButton1_Click();  // < Back
  void PushButton2_Click();  // Next >

  QLabel* Label1;  // "Please insert the first USB..."
  QPushButton* PushButton2;  // "Next >"
  QPushButton* PushButton1;  // "< Back"

 protected:
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace pellaro
