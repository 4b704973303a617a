// The program's windows, created once on first use.
#include "ui/common/navigator.h"

#include <QCoreApplication>
#include <QWidget>

#include "ui/windows/form1.h"
#include "ui/windows/form2.h"
#include "ui/windows/form3.h"
#include "ui/windows/form4.h"
#include "ui/windows/form5.h"
#include "ui/windows/form6.h"

namespace pellaro {

namespace {
Navigator*& Current() {
  static Navigator* current = nullptr;
  return current;
}

// Creates the window and runs its load once; the window is reachable from the navigator
// before its load runs, since loads refer to other windows.
template <class F>
F& Ensure(std::unique_ptr<F>& slot) {
  if (!slot) {
    slot = std::make_unique<F>();
    slot->Form_Load();
  }
  return *slot;
}
}  // namespace

Navigator::Navigator() = default;
Navigator::~Navigator() {
  if (Current() == this) Current() = nullptr;
}

Form1& Navigator::form1() { return Ensure(form1_); }
Form2& Navigator::form2() { return Ensure(form2_); }
Form3& Navigator::form3() { return Ensure(form3_); }
Form4& Navigator::form4() { return Ensure(form4_); }
Form5& Navigator::form5() { return Ensure(form5_); }
Form6& Navigator::form6() { return Ensure(form6_); }

void Navigator::discardForm4() {
  if (form4_) {
    form4_->hide();
    form4_.release()->deleteLater();
  }
}

void Navigator::EndProgram() {
  if (end_) {
    end_();
    return;
  }
  QCoreApplication::exit(0);
}

Navigator& windows() {
  if (!Current()) Current() = new Navigator();
  return *Current();
}

void SetNavigator(Navigator* navigator) { Current() = navigator; }

void ShowInstead(QWidget* next, QWidget* current) {
  next->show();
  current->hide();
}

}  // namespace pellaro
