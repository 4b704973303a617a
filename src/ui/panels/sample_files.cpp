// The sample files next to the program: recorded at start, loaded into a source list on demand.
#include "ui/panels/sample_files.h"

#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include "base/utilities.h"
#include "engine/sources/sample_files.h"
#include "platform/file_system.h"
#include "ui/common/prompts.h"
#include "ui/common/report_list.h"
#include "ui/common/settings.h"
#include "ui/common/window.h"

namespace pellaro {

namespace {
const QString kSnapshot = QStringLiteral("Snapshot");
}  // namespace

void RecordSampleFiles() {
  const std::string scrambled = ScrambleText(RecordedSampleList(ProgramFolder().toStdString()), kSampleKey);
  // The scrambled bytes are codes 1 to 255; stored as the characters of those codes.
  WriteSetting(kSnapshot, QString::fromLatin1(scrambled.data(), static_cast<qsizetype>(scrambled.size())));
}

void LoadSampleFiles(ReportList& list) {
  // Never written, the setting reads "False"; like any garbled value it names no existing file.
  const QByteArray stored = ReadSetting(kSnapshot, false).toLatin1();
  const std::string recorded =
      UnscrambleText(std::string_view(stored.constData(), static_cast<size_t>(stored.size())), kSampleKey);
  std::vector<std::string> texts;
  for (const QString& t : list.rows()->texts()) texts.push_back(t.toStdString());
  for (const std::string& entry : SampleEntries(recorded)) {
    if (FileExists(entry) && !ListContainsText(texts, entry)) {
      list.rows()->append({QString::fromStdString(entry)});
      texts.push_back(entry);
    }
  }
  const Prompts::Answer answer = prompts().Message(
      QStringLiteral("Would you like this software to open the folder where these sample files are stored (so "
                     "that you can view them before working with them)?"),
      QString(), Prompts::Buttons::YesNo);
  if (answer == Prompts::Answer::Yes) {
    prompts().OpenExternal(QString::fromStdString(SampleFolder(ProgramFolder().toStdString()) + kSep));
  }
}

}  // namespace pellaro
