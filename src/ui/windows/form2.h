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

  QLabel* Label1;
  QPushButton* PushButton2;
  QPushButton* PushButton1;

 protected:
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace pellaro
