// Remove Filenames Containing X over a long source list, as the command runs it.
//
//   bench_remove_by_text [ROWS]     (default 100000)
//
// Times the marking alone, and the whole command on a real list (prompt answered at once): the
// rows' texts read, marked and removed in one pass.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include "engine/sources/remove_by_text.h"
#include "ui/common/prompts.h"
#include "ui/common/report_list.h"
#include "ui/panels/source_list.h"

using Clock = std::chrono::steady_clock;

namespace {

// Wall time since `start` in seconds, on the steady clock so a change of the system clock cannot
// skew a timing.
double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Answers every input box with one text; nothing else is asked by the command.
class AnswerAll final : public pellaro::Prompts {
 public:
  explicit AnswerAll(QString text) : text_(std::move(text)) {}
  // Every box is answered Ok and every input box gets the same text, so the command runs straight
  // through without waiting for a click.
  pellaro::Prompts::Answer Message(const QString&, const QString&, Buttons, Icon) override { return pellaro::Prompts::Answer::Ok; }
  std::optional<QString> Input(const QString&, const QString&) override { return text_; }
  OpenFilesResult OpenFiles(QWidget*, const QString&, const QString&) override { return {}; }
  QString SaveFile(QWidget*, const QString&, const QString&) override { return {}; }
  QString BrowseForFolder(QWidget*, const QString&, const QString&) override { return {}; }
  bool OpenExternal(const QString&) override { return false; }

 private:
  QString text_;
};

// Builds `n` paths over 311 clients and 7 seasons, cycling four names. Only rows with i % 4 == 0
// end in Report.DOC, and no other part of any path holds the letters doc in any case. For example,
// i = 4 gives /home/user/Projects/Client 4/Season 4/4 Report.DOC.
QStringList MakeRows(int n) {
  QStringList rows;
  const char* kinds[] = {"Report.DOC", "photo.jpg", "notes.txt", "Budget.xlsx"};
  for (int i = 0; i < n; ++i) {
    rows << QStringLiteral("/home/user/Projects/Client %1/Season %2/%3 %4").arg(i % 311).arg(i % 7).arg(i).arg(
                QString::fromLatin1(kinds[i % 4]));
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  const QStringList rows = MakeRows(n);

  std::vector<std::string> texts;
  // The texts are converted before the clock starts, so the first figure is the marking alone.
  for (const QString& r : rows) texts.push_back(r.toStdString());
  auto t = Clock::now();
  const std::vector<int> marked = pellaro::MarkRows(texts, "doc", pellaro::RemoveWhen::Containing);
  std::printf("rows: %d, marked: %zu\n", n, marked.size());
  std::printf("marking alone:              %7.3f s\n", Seconds(t));

  for (const char* which : {"PushButton17", "PushButton11"}) {
    QWidget window;
    // The list, button and panel are children of `window`, so they are deleted with it at the end
    // of each pass.
    auto* list = new pellaro::ReportList(&window, QStringLiteral("ListView1"));
    list->addColumn(QStringLiteral("Source File(s)"), 7000);
    auto* button = new QPushButton(&window);
    button->setObjectName(QString::fromLatin1(which));
    // The braces zero every button, and only the one being timed is set.
    pellaro::SourceButtons buttons{};
    (std::string_view(which) == "PushButton17" ? buttons.removeContaining : buttons.removeNotContaining) = button;
    new pellaro::SourceListPanel(&window, list, QStringLiteral("Form6"), buttons, [] {});
    list->rows()->appendTexts(rows);
    window.show();
    AnswerAll answer(QStringLiteral("DOC"));
    // The prompts point at a stack object, so they are unset again before `answer` goes out of
    // scope.
    pellaro::SetPrompts(&answer);
    t = Clock::now();
    // Only the work that click() does before it returns falls inside the timing.
    button->click();
    const double s = Seconds(t);
    pellaro::SetPrompts(nullptr);
    std::printf("%-12s whole command:   %7.3f s  (%d rows left)\n", which, s, list->rows()->count());
  }
  return 0;
}
