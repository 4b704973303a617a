// The Qt dialogs behind Prompts, the application title and the error box.
#include "ui/common/prompts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

#include "base/error_trap.h"
#include "base/utilities.h"

namespace pellaro {

namespace {

QString& Title() {
  static QString title = QStringLiteral("Pellaro");
  return title;
}

// The window a box belongs to, so that it opens over that window and stays with it: the box
// already open, else the active window, else the one window shown (the others are hidden while
// one is in use). None when no window is shown yet.
QWidget* OwnerWindow() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  QWidget* shown = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Dialogs and menus of a window belong to it: the window is the owner.
    if (!w->isVisible() || w->parentWidget() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) continue;
    if (shown) return nullptr;  // two windows: no guess
    shown = w;
  }
  return shown;
}

class QtPrompts final : public Prompts {
 public:
  Answer Message(const QString& text, const QString& caption, Buttons buttons, Icon icon) override {
    QMessageBox box(OwnerWindow());
    box.setWindowTitle(caption.isEmpty() ? AppTitle() : caption);
    // The platform's boxes show CR as a line break; Qt needs LF.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
    box.setText(shown);
    switch (icon) {
      case Icon::Information: box.setIcon(QMessageBox::Information); break;
      case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
      case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
      case Icon::Question: box.setIcon(QMessageBox::Question); break;
      case Icon::None: break;
    }
    if (buttons == Buttons::YesNo) {
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Answer::Ok;
  }

  std::optional<QString> Input(const QString& prompt, const QString& defaultAnswer) override {
    bool ok = false;
    QString shown = prompt;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
    const QString answer =
        QInputDialog::getText(OwnerWindow(), AppTitle(), shown, QLineEdit::Normal, defaultAnswer, &ok);
    if (!ok) return std::nullopt;
    return answer;
  }

  OpenFilesResult OpenFiles(QWidget* owner, const QString& title, const QString& filter) override {
    OpenFilesResult r;
    for (const QString& f : QFileDialog::getOpenFileNames(owner, title, QString(), filter)) {
      r.paths << QDir::toNativeSeparators(f);
    }
    return r;
  }

  QString SaveFile(QWidget* owner, const QString& title, const QString& filter) override {
    const QString f = QFileDialog::getSaveFileName(owner, title, QString(), filter, nullptr,
                                                   QFileDialog::DontConfirmOverwrite);
    return QDir::toNativeSeparators(f);
  }

  QString BrowseForFolder(QWidget* owner, const QString& title, const QString& startFolder) override {
    const QString f = QFileDialog::getExistingDirectory(owner, title, startFolder);
    if (f.isEmpty()) return {};
    QString native = QDir::toNativeSeparators(f);
    const QChar sep = QDir::separator();
    // No trailing separator, except for a root.
    while (native.size() > 1 && native.endsWith(sep) && !(native.size() == 3 && native[1] == QChar(':'))) {
      native.chop(1);
    }
    return native;
  }

  bool OpenExternal(const QString& urlOrPath) override {
    const QUrl url = urlOrPath.contains(QStringLiteral("://")) ? QUrl(urlOrPath) : QUrl::fromLocalFile(urlOrPath);
    return QDesktopServices::openUrl(url);
  }
};

Prompts*& Current() {
  static Prompts* current = nullptr;
  return current;
}

}  // namespace

Prompts& prompts() {
  static QtPrompts qtPrompts;
  return Current() ? *Current() : qtPrompts;
}

void SetPrompts(Prompts* p) { Current() = p; }

QString AppTitle() { return Title(); }

void SetAppTitle() {
  Title() = QString::fromStdString(ShortAppTitle(kProductName));
  QGuiApplication::setApplicationDisplayName(QString());
}

void ShowApplicationErrorBox(const QString& message) {
  prompts().Message(message, QStringLiteral("Application Error"), Prompts::Buttons::Ok,
                    Prompts::Icon::Warning);
}

}  // namespace pellaro
