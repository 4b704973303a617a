// The program's windows: each is created once, on first use (which runs its load), and is
// afterwards only hidden and shown. The run window is the exception: closing it discards it.
#pragma once

#include <functional>
#include <memory>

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

}  // namespace pellaro
