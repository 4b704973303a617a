// Helpers the windows share: twips, the busy pointer, the hand cursor, system colours.
#include "ui/common/window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "base/utilities.h"

namespace pellaro {

namespace {
// Empty means no override, so ProgramFolder falls back to the binary's own folder.
QString& FolderOverride() {
  static QString folder;
  return folder;
}
}  // namespace

int Twips(int twips) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
  // Rounded to the nearest pixel: at 96 dpi, 100 twips gives 100 * 96 / 1440 = 6.67, plus 0.5 is
  // 7.17, truncated to 7. With no primary screen, 96 dpi is assumed.
  return static_cast<int>(twips * dpi / 1440.0 + 0.5);
}

QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

QString ProgramFolder() {
  if (!FolderOverride().isEmpty()) return FolderOverride();
  return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

void SetProgramFolder(const QString& folder) { FolderOverride() = folder; }

QString ProgramFile(const QString& name) {
  return QString::fromStdString(
      FixDoubleBackslashes((ProgramFolder() + QDir::separator() + name).toStdString()));
}

bool IsBusy(const QWidget* window) {
  // Only a wait cursor set on this window itself counts: WA_SetCursor is set by setCursor and
  // cleared by unsetCursor, so a cursor inherited from a parent or an application override cursor
  // does not make it busy.
  return window->testAttribute(Qt::WA_SetCursor) && window->cursor().shape() == Qt::WaitCursor;
}

void SetBusy(QWidget* window, bool busy) {
  if (busy) {
    window->setCursor(Qt::WaitCursor);
  } else {
    window->unsetCursor();
  }
  // The hand over buttons shows only while the window is not busy.
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    if (busy) {
      // The button's current cursor (the hand, if UseHandCursor ran) is kept in a dynamic property
      // so that leaving busy can restore it.
      b->setProperty("pellaroCursor", QVariant::fromValue(b->cursor()));
      b->setCursor(Qt::WaitCursor);
    } else if (b->property("pellaroCursor").isValid()) {
      b->setCursor(b->property("pellaroCursor").value<QCursor>());
      // Clearing the property means a second call to leave busy does not touch the button again.
      b->setProperty("pellaroCursor", QVariant());
    }
  }
}

void UseHandCursor(QWidget* window) {
  const QString file = ProgramFile(QStringLiteral("HAND-M.CUR"));
  if (!QFile::exists(file)) return;
  const QPixmap image(file);
  if (image.isNull()) return;
  // The cursor's hot spot is the finger tip, at the top left of the image's drawn part.
  const QCursor hand(image, image.width() / 4, 0);
  for (QPushButton* b : window->findChildren<QPushButton*>()) b->setCursor(hand);
}

void UseSystemColours(QWidget* window) {
  const QColor face = window->palette().color(QPalette::Button);
  // Auto-fill makes the widget draw its own Window colour, so the parent's background does not
  // show through.
  auto paint = [&](QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, face);
    w->setPalette(p);
    w->setAutoFillBackground(true);
  };
  paint(window);
  for (QWidget* w : window->findChildren<QWidget*>()) {
    // Only these kinds of control are painted; buttons, edits and lists keep their own palettes.
    if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QGroupBox*>(w) ||
        qobject_cast<QLabel*>(w)) {
      paint(w);
    }
  }
}

void SetWhiteBackground(QLabel* label) {
  QPalette p = label->palette();
  p.setColor(QPalette::Window, Qt::white);
  label->setPalette(p);
  label->setAutoFillBackground(true);
}

void SetStandardCaption(QWidget* window) {
  window->setWindowTitle(QString::fromUtf8(kProductName.data(), static_cast<int>(kProductName.size())));
  window->setWindowIcon(QIcon(QStringLiteral(":/pellaro/pellaro.png")));
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, int l, int t, int w,
                        int h) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  // The position and size are given in twips and converted to pixels at the screen's current dpi.
  b->setGeometry(TwipsRect(l, t, w, h));
  return b;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& caption, int l, int t, int w, int h) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  label->setGeometry(TwipsRect(l, t, w, h));
  return label;
}

}  // namespace pellaro
