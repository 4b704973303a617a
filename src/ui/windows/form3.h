// The single-slot list window: source list, destination drives, then "Next >" to the run.
#pragma once

#include <memory>

#include <QWidget>

class QPushButton;

namespace pellaro {

class ReportList;
class SourceListPanel;
class DestinationListPanel;
class PreviewPanel;
struct SharedModels;

class Form3 : public QWidget {
  Q_OBJECT
 public:
  // The source and drive lists are the application's (the run window copies from them).
  explicit Form3(SharedModels& models, QWidget* parent = nullptr);
  ~Form3() override;

  void Form_Load();
  void PushButton13_Click();  // < Back
  void PushButton2_Click();   // Next >

  QPushButton* PushButton13;  // "< Back"
  ReportList* ListView1;  // source files
  QPushButton* PushButton1;  // "Add Files"
  QPushButton* PushButton4;  // "Add All Files In Folder"
  QPushButton* PushButton12;  // "Add Folder"
  QPushButton* PushButton6;  // "Clear List" (sources)
  QPushButton* PushButton8;  // "Load List Of Files From Text File"
  QPushButton* PushButton9;  // "Load Sample/Example Files"
  QPushButton* PushButton17;  // "Remove Filenames Containing X"
  QPushButton* PushButton11;  // "Remove Filenames Not Contain.X"
  ReportList* ListView2;  // destination drives, ticked to be written
  QPushButton* PushButton14;  // "I Don't See My Drive"
  QPushButton* PushButton10;  // "Refresh List" (drives)
  QPushButton* PushButton7;  // "Clear List" (drives)
  QPushButton* PushButton3;  // "Check All"
  QPushButton* PushButton5;  // "Uncheck All"
  QPushButton* PushButton2;  // "Next >"
  ReportList* ListView3;  // preview lines (off-screen)

  SourceListPanel* sources() const { return sources_; }
  DestinationListPanel* destinations() const { return destinations_; }
  PreviewPanel* preview() const { return preview_.get(); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  SourceListPanel* sources_ = nullptr;
  DestinationListPanel* destinations_ = nullptr;
  std::unique_ptr<PreviewPanel> preview_;
};

}  // namespace pellaro
