// A Prompts double: answers from queues in order, and records exactly what was shown.
#include "support/scripted_prompts.h"

namespace pellaro::test {

namespace {
// Take hands out the oldest scripted answer and drops it from the queue, or returns the fallback
// when the test queued none, so an unscripted prompt still gets a default answer.
template <class T>
T Take(std::deque<T>& queue, T fallback) {
  if (queue.empty()) return fallback;
  T v = std::move(queue.front());
  queue.pop_front();
  return v;
}
}  // namespace

// Caption is not checked here, so error boxes also appear in this list, in the order shown.
QStringList ScriptedPrompts::messages() const {
  QStringList out;
  for (const Shown& s : shown) {
    if (s.kind == Kind::Message) out << s.text;
  }
  return out;
}

// Matches the caption as recorded, which is AppTitle() for an empty caption, so only boxes given
// this caption explicitly count.
QStringList ScriptedPrompts::errorBoxes() const {
  QStringList out;
  for (const Shown& s : shown) {
    if (s.kind == Kind::Message && s.caption == QStringLiteral("Application Error")) out << s.text;
  }
  return out;
}

QStringList ScriptedPrompts::externalsOpened() const {
  QStringList out;
  for (const Shown& s : shown) {
    if (s.kind == Kind::OpenExternal) out << s.text;
  }
  return out;
}

// The caption is recorded as the user sees it: an empty one becomes AppTitle(). Unscripted, a
// YesNo box answers No and any other button set answers Ok.
Prompts::Answer ScriptedPrompts::Message(const QString& text, const QString& caption, Buttons buttons, Icon icon) {
  shown.push_back({Kind::Message, text, caption.isEmpty() ? AppTitle() : caption, buttons, icon, {}});
  return Take(messageAnswers, buttons == Buttons::YesNo ? Answer::No : Answer::Ok);
}

// The default answer is kept in `extra`; an empty optional from the queue or the fallback means
// the input was cancelled.
std::optional<QString> ScriptedPrompts::Input(const QString& prompt, const QString& defaultAnswer) {
  shown.push_back({Kind::Input, prompt, AppTitle(), Buttons::Ok, Icon::None, defaultAnswer});
  return Take(inputAnswers, std::optional<QString>());
}

// The owner widget is ignored and no caption is recorded for file dialogs; `extra` keeps the
// filter.
Prompts::OpenFilesResult ScriptedPrompts::OpenFiles(QWidget*, const QString& title, const QString& filter) {
  shown.push_back({Kind::OpenFiles, title, {}, Buttons::Ok, Icon::None, filter});
  return Take(openFilesAnswers, OpenFilesResult{});
}

QString ScriptedPrompts::SaveFile(QWidget*, const QString& title, const QString& filter) {
  shown.push_back({Kind::SaveFile, title, {}, Buttons::Ok, Icon::None, filter});
  return Take(saveFileAnswers, QString());
}

QString ScriptedPrompts::BrowseForFolder(QWidget*, const QString& title, const QString& startFolder) {
  shown.push_back({Kind::BrowseForFolder, title, {}, Buttons::Ok, Icon::None, startFolder});
  return Take(folderAnswers, QString());
}

// OpenExternal uses no queue: every call returns the same openExternalResult and only records the
// target.
bool ScriptedPrompts::OpenExternal(const QString& urlOrPath) {
  shown.push_back({Kind::OpenExternal, urlOrPath, {}, Buttons::Ok, Icon::None, {}});
  return openExternalResult;
}

}  // namespace pellaro::test
