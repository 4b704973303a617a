// Every message box, question, input box, file dialog and folder picker goes through Prompts,
// so tests can script the answers and read exactly what was shown.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace pellaro {

class Prompts {
 public:
  enum class Icon { None, Information, Warning, Critical, Question };
  enum class Buttons { Ok, YesNo };
  enum class Answer { Ok, Yes, No };

  // Result of the open-files dialog: the chosen paths (empty on cancel), or tooMany when the
  // selection did not fit (the command then shows its own message).
  struct OpenFilesResult {
    QStringList paths;
    bool tooMany = false;
  };

  virtual ~Prompts() = default;

  // A modal message box. An empty caption means the application title ("Pellaro").
  virtual Answer Message(const QString& text, const QString& caption = {},
                         Buttons buttons = Buttons::Ok, Icon icon = Icon::None) = 0;

  // The one-line input box; nullopt when cancelled. The caption is the application title.
  virtual std::optional<QString> Input(const QString& prompt, const QString& defaultAnswer = {}) = 0;

  // Open-files dialog with multiple selection; filter in Qt form ("All Files (*)").
  virtual OpenFilesResult OpenFiles(QWidget* owner, const QString& title, const QString& filter) = 0;

  // Save-file dialog; empty when cancelled. The dialog does not ask about overwriting: the
  // caller asks its own question.
  virtual QString SaveFile(QWidget* owner, const QString& title, const QString& filter) = 0;

  // Folder picker with a start folder preselected; empty when cancelled. A chosen folder has no
  // trailing separator, except a root.
  virtual QString BrowseForFolder(QWidget* owner, const QString& title, const QString& startFolder) = 0;

  // Hands a web address or a folder to the desktop (browser, file manager); false on failure.
  virtual bool OpenExternal(const QString& urlOrPath) = 0;
};

// The prompts in use: the Qt dialogs by default, a scripted double in tests.
Prompts& prompts();
void SetPrompts(Prompts* p);  // nullptr restores the Qt dialogs

// The application title of untitled boxes ("Pellaro").
QString AppTitle();
void SetAppTitle();

// Shows the application error box through the prompts.
void ShowApplicationErrorBox(const QString& message);

}  // namespace pellaro
