// The start window: the choice of copy method and the start-up sequence.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace pellaro {

class Form1 : public QWidget {
  Q_OBJECT
 public:
  explicit Form1(QWidget* parent = nullptr);

  void Form_Load();
  void PushButton1_Click();  // one slot, one drive after another
  void PushButton2_Click();  // several drives at once
  void PushButton3_Click();  // "<- ?"

  QLabel* Label1;  // the invitation to try both methods
  QPushButton* PushButton2;  // several drives at once
  QPushButton* PushButton1;  // one slot, one drive after another
  QPushButton* PushButton3;  // "<- ?" (below the visible area)

  // A draw from [0, 1) for the occasional maker-page visit; tests fix it.
  static void SetRandomSource(std::function<double()> source);

  // True when the load reopened the window recorded at the last close instead of this one.
  bool reopenedAnother() const { return reopenedAnother_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ApplySkin();
  void OpenMakerPageSometimes();
  void RememberLastWindow(class Trap& trap);

  bool reopenedAnother_ = false;
};

inline constexpr const char* kMakerHomePage = "https://www.tarvello.example/pellaro";
inline constexpr const char* kMakerContactPage = "https://www.tarvello.example/contact";

}  // namespace pellaro
