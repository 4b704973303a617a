// A Prompts double: answers from queues in order, and records exactly what was shown.
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

#include "ui/common/prompts.h"

namespace pellaro::test {

class ScriptedPrompts : public Prompts {
 public:
  enum class Kind { Message, Input, OpenFiles, SaveFile, BrowseForFolder, OpenExternal };

  struct Shown {
    Kind kind;
    QString text;     // message text, input prompt, dialog title
    QString caption;  // box caption as the user sees it ("Pellaro" for untitled boxes)
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    QString extra;  // input default, dialog filter, folder picker start folder
  };

  // Answers, used in order. When a queue is empty: OK boxes answer Ok, questions No, inputs
  // and dialogs are cancelled.
  std::deque<Answer> messageAnswers;
  std::deque<std::optional<QString>> inputAnswers;
  std::deque<OpenFilesResult> openFilesAnswers;
  std::deque<QString> saveFileAnswers;
  std::deque<QString> folderAnswers;
  bool openExternalResult = true;

  std::vector<Shown> shown;

  // The texts of the message boxes shown so far.
  QStringList messages() const;
  // The message boxes titled "Application Error".
  QStringList errorBoxes() const;
  QStringList externalsOpened() const;

  Answer Message(const QString& text, const QString& caption, Buttons buttons, Icon icon) override;
  std::optional<QString> Input(const QString& prompt, const QString& defaultAnswer) override;
  OpenFilesResult OpenFiles(QWidget* owner, const QString& title, const QString& filter) override;
  QString SaveFile(QWidget* owner, const QString& title, const QString& filter) override;
  QString BrowseForFolder(QWidget* owner, const QString& title, const QString& startFolder) override;
  bool OpenExternal(const QString& urlOrPath) override;
};

}  // namespace pellaro::test
