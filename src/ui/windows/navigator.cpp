// The program's windows, created once on first use.
#include "ui/windows/navigator.h"

#include <type_traits>

#include <QCoreApplication>
#include <QWidget>

#include "ui/panels/destination_list.h"
#include "ui/panels/preview.h"
#include "ui/windows/form1.h"
#include "ui/windows/form2.h"
#include "ui/windows/form3.h"
#include "ui/windows/form4.h"
#include "ui/windows/form5.h"
#include "ui/windows/form6.h"

namespace pellaro {

namespace {
// One pointer in a function-local static, shared by windows(), SetNavigator and the destructor; it
// starts null and is only set by windows() or SetNavigator.
Navigator*& Current() {
  static Navigator* current = nullptr;
  return current;
}

// Creates the window and runs its load once; the window is reachable from the navigator
// before its load runs, since loads refer to other windows.
template <class F>
F& Ensure(std::unique_ptr<F>& slot, SharedModels& models) {
  if (!slot) {
    // Chosen at compile time: a window that takes the shared models is given them, and any other
    // window is default-constructed.
    if constexpr (std::is_constructible_v<F, SharedModels&>) {
      slot = std::make_unique<F>(models);
    } else {
      slot = std::make_unique<F>();
    }
    // The slot is already filled here, so a nested call for the same window during Form_Load
    // returns it without loading it a second time.
    slot->Form_Load();
  }
  return *slot;
}
}  // namespace

Navigator::Navigator() = default;
Navigator::~Navigator() {
  // The slot is cleared only if it still names this navigator, so a navigator already replaced
  // through SetNavigator does not null out its successor.
  if (Current() == this) Current() = nullptr;
}

Form1& Navigator::form1() { return Ensure(form1_, models_); }
Form2& Navigator::form2() { return Ensure(form2_, models_); }
Form3& Navigator::form3() { return Ensure(form3_, models_); }
Form4& Navigator::form4() { return Ensure(form4_, models_); }
Form5& Navigator::form5() { return Ensure(form5_, models_); }
Form6& Navigator::form6() { return Ensure(form6_, models_); }

// A number outside 1 to 6 does nothing.
void Navigator::Show(int form) {
  switch (form) {
    case 1: form1().show(); break;
    case 2: form2().show(); break;
    case 3: form3().show(); break;
    case 4: form4().show(); break;
    case 5: form5().show(); break;
    case 6: form6().show(); break;
    default: break;
  }
}

void Navigator::discardForm4() {
  if (form4_) {
    form4_->hide();
    // release() empties the slot at once, so hasForm4() turns false and the next form4() loads a
    // fresh window. deleteLater leaves the widget alive until control returns to the event loop,
    // so the window's own code that led here is not left running on a deleted object.
    form4_.release()->deleteLater();
  }
}

// A hook set through SetEndProgram replaces the exit. Otherwise the application's event loop
// returns with status 0.
void Navigator::EndProgram() {
  if (end_) {
    end_();
    return;
  }
  QCoreApplication::exit(0);
}

Navigator& windows() {
  // The navigator is made on first use with new, and only if SetNavigator has not already supplied
  // one.
  if (!Current()) Current() = new Navigator();
  return *Current();
}

void SetNavigator(Navigator* navigator) { Current() = navigator; }

void ShowInstead(QWidget* next, QWidget* current) {
  next->show();
  current->hide();
}

void ListDrives() {
  // The check comes first because form6() would create and load the window just to list its
  // drives.
  if (windows().hasForm6()) windows().form6().destinations()->BuildList();
}

void ListDrives3() {
  if (windows().hasForm3()) windows().form3().destinations()->BuildList();
}

// With no check, this creates and loads Form6 if it has not been opened yet.
void CorrelateListviewsWrapper() { windows().form6().RebuildPreview(); }

void CorrelateListviewsWrapper3() { windows().form3().preview()->Rebuild(); }

}  // namespace pellaro
