// The Qt dialogs behind the prompts open over the window they belong to, not at the centre of
// the screen.
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>

#include "support/gui_fixture.h"
#include "ui/common/prompts.h"

using namespace pellaro;
using pellaro::test::GuiTest;

namespace {

class QtPromptsTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    SetPrompts(nullptr);  // the real dialogs
  }
  void TearDown() override {
    SetPrompts(&prompts);
    GuiTest::TearDown();
  }

  // Closes the first dialog of type T that opens, and tells whose child it was.
  template <class T>
  void CloseWhenShown() {
    seen_ = nullptr;
    found_ = false;
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<T*>(w);
        if (!dialog || !dialog->isVisible()) continue;
        seen_ = dialog->parentWidget();
        found_ = true;
        dialog->reject();
        poll->deleteLater();
        return;
      }
    });
    poll->start(5);
  }

  QWidget* seen_ = nullptr;
  bool found_ = false;
};

}  // namespace

TEST_F(QtPromptsTest, BoxesAndInputsBelongToTheWindowThatIsShown) {
  QWidget hidden;  // windows not in use are hidden: never an owner
  QWidget window;
  window.setWindowTitle(QStringLiteral("Owner"));
  window.show();

  CloseWhenShown<QMessageBox>();
  pellaro::prompts().Message(QStringLiteral("Done."));
  ASSERT_TRUE(found_);
  EXPECT_EQ(seen_, &window);

  CloseWhenShown<QInputDialog>();
  EXPECT_FALSE(pellaro::prompts().Input(QStringLiteral("Remove filenames containing:")).has_value());
  ASSERT_TRUE(found_);
  EXPECT_EQ(seen_, &window);
}
