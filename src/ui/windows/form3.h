// The single-slot list window: source list, destination drives, then "Next >" to the run.
#pragma once

#include <QWidget>

class QPushButton;

namespace pellaro {

class ReportList;
class SourceListPanel;
class DestinationListPanel;

class Form3 : public QWidget {
  Q_OBJECT
 public:
  explicit Form3(QWidget* parent = nullptr);
  ~Form3() override;

  void Form_Load();
  void PushButton13_Click();  // < Back
  void PushButton2_Click();   // Next >

  QPushButton* PushButton13;
  ReportList* ListView1;
  QPushButton* PushButton1;
  QPushButton* PushButton4;
  QPushButton* PushButton12;
  QPushButton* PushButton6;
  QPushButton* PushButton8;
  QPushButton* PushButton9;
  QPushButton* PushButton17;
  QPushButton* PushButton11;
  ReportList* ListView2;
  QPushButton* PushButton14;
  QPushButton* PushButton10;
  QPushButton* PushButton7;
  QPushButton* PushButton3;
  QPushButton* PushButton5;
  QPushButton* PushButton2;
  ReportList* ListView3;

  SourceListPanel* sources() const { return sources_; }
  DestinationListPanel* destinations() const { return destinations_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  SourceListPanel* sources_ = nullptr;
  DestinationListPanel* destinations_ = nullptr;
};

}  // namespace pellaro
