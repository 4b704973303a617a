// The program's windows: each is created once, on first use (which runs its load), and is
// afterwards only hidden and shown. The run window is the exception: closing it discards it.
#pragma once

#include <functional>
#include <memory>

#include "ui/common/shared_models.h"

class QWidget;

namespace pellaro {

class Form1;
class Form2;
class Form3;
class Form4;
class Form5;
class Form6;

class Navigator {
 public:
  Navigator();
  ~Navigator();

  Form1& form1();
  Form2& form2();
  Form3& form3();
  Form4& form4();
  Form5& form5();
  Form6& form6();

  // Shows a window by its number (1 to 6), loading it first when needed; for windows that
  // return to another without knowing its type.
  void Show(int form);

  // What the windows share; made before any window and gone after the last.
  SharedModels& models() { return models_; }

  bool hasForm3() const { return form3_ != nullptr; }
  bool hasForm4() const { return form4_ != nullptr; }
  bool hasForm6() const { return form6_ != nullptr; }

  // The run window closes for good; the next use loads a fresh one.
  void discardForm4();

  // Ends the whole program at once (closing the start window, or one of the windows that
  // record themselves for the next start).
  void EndProgram();
  void SetEndProgram(std::function<void()> end) { end_ = std::move(end); }

 private:
  SharedModels models_;
  std::unique_ptr<Form1> form1_;
  std::unique_ptr<Form2> form2_;
  std::unique_ptr<Form3> form3_;
  std::unique_ptr<Form4> form4_;
  std::unique_ptr<Form5> form5_;
  std::unique_ptr<Form6> form6_;
  std::function<void()> end_;
};

// The one navigator of the program (tests make a fresh one per test).
Navigator& windows();
void SetNavigator(Navigator* navigator);

// Shows `next`, then hides `current`.
void ShowInstead(QWidget* next, QWidget* current);

// Rebuild Form6's (ListDrives) or Form3's (ListDrives3) destination list, then its preview. A
// window that has not been opened yet is left alone: its load lists the drives.
void ListDrives();
void ListDrives3();

// Form6: the preview list and Text4 anew, each drive's Status "Ready" (ticked) or empty, and the
// number of ticked drives into the "drives at a time" box.
void CorrelateListviewsWrapper();
// Form3: its preview list anew and its drives' Status; no count. Untrapped: a failure goes to
// the caller's trap.
void CorrelateListviewsWrapper3();

}  // namespace pellaro
