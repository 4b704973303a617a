// Base fixture of GUI tests: private settings file and program folder, scripted prompts, a
// fresh set of windows, and a recorded (not real) end of the program.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <ostream>

#include <memory>

#include "support/scripted_prompts.h"
#include "support/temp_dir.h"
#include "ui/windows/navigator.h"

// Failures print a QString as its text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace pellaro::test {

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Finds a control of a window by its name; fails the test when it is missing.
  template <class T>
  T* Control(QWidget* window, const char* name) {
    T* c = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << "no control " << name;
    return c;
  }

  TempDir dir;                      // scratch space
  QString programFolder;            // a private program folder (dir/program)
  ScriptedPrompts prompts;
  std::unique_ptr<Navigator> navigator;
  int programEnded = 0;             // how often the program asked to end
};

// Processes pending events until `done` holds or the timeout passes; returns done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000);

// Presses and releases one key on a widget as the keyboard does (a spontaneous press, then a
// release), so the widget's own key handling runs: the space bar clicks a button on release.
void KeyClick(QWidget* widget, int key);

// Performs one of a control's accessibility actions (QAccessibleActionInterface's names, such as
// toggleAction()) as a screen reader would; false when the control does not offer it.
bool DoAccessibleAction(QWidget* widget, const QString& action);

// Saves a picture of a window (for looking at it, not for comparing).
void Grab(QWidget* window, const QString& pngPath);

}  // namespace pellaro::test
