// The simultaneous-copy main window: source list, destination drives, preview, copy options.
#pragma once

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace pellaro {

class ReportList;
class SourceListPanel;
class DestinationListPanel;

// The constructor builds every control. Form_Load is a separate public call that adds the list
// columns and fills the drive list, and the button handlers are called from the constructor's
// connections.
class Form6 : public QWidget {
  Q_OBJECT
 public:
  explicit Form6(QWidget* parent = nullptr);
  ~Form6() override;

  void Form_Load();
  void PushButton16_Click();  // < Back
  void PushButton13_Click();  // preserve-depth help
  void PushButton14_Click();  // general help
  void PushButton15_Click();  // "?" on copying to several drives at once

  // The constructor sets each of these once. They point to children that Qt deletes with the form,
  // so nothing here frees them.
  QPushButton* PushButton16;
  QPushButton* PushButton14;
  ReportList* ListView1;
  QGroupBox* Frame1;
  QLineEdit* Text2;
  QPushButton* PushButton13;
  QPushButton* PushButton1;
  QPushButton* PushButton4;
  QPushButton* PushButton12;
  QPushButton* PushButton6;
  QPushButton* PushButton8;
  QPushButton* PushButton9;
  QPushButton* PushButton17;
  QPushButton* PushButton11;
  ReportList* ListView2;
  QPushButton* PushButton10;
  QPushButton* PushButton7;
  QPushButton* PushButton18;
  QPushButton* PushButton3;
  QPushButton* PushButton5;
  QPushButton* PushButton19;
  QGroupBox* Frame4;
  QPlainTextEdit* Text4;
  QGroupBox* Frame2;
  QRadioButton* Option1;
  QRadioButton* Option2;
  QRadioButton* Option3;
  QRadioButton* Option4;
  QLineEdit* Text1;
  QPushButton* PushButton15;
  QPushButton* PushButton2;
  QLabel* Label1;
  ReportList* ListView3;
  QTimer* Timer1;
  QTimer* Timer2;

  // These return the panels made in the constructor. Callers get the pointer only and must not
  // delete it.
  SourceListPanel* sources() const { return sources_; }
  DestinationListPanel* destinations() const { return destinations_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // These stay nullptr until the constructor body creates the panels.
  SourceListPanel* sources_ = nullptr;
  DestinationListPanel* destinations_ = nullptr;
};

}  // namespace pellaro
