// Load Sample/Example Files: recorded at start, added once, and the offer to open the folder.
#include <QDir>
#include <QFile>
#include <QPushButton>

#include "support/panel_fixture.h"
#include "ui/common/settings.h"
#include "ui/common/window.h"
#include "ui/panels/sample_files.h"
#include "ui/windows/app.h"
#include "ui/windows/form6.h"

using namespace pellaro;
using pellaro::test::Native;
using pellaro::test::PanelTest;

namespace {
// The exact question the panel asks on every click; the tests compare each shown message against
// it, whether or not any files were added.
const QString kQuestion = QStringLiteral("Would you like this software to open the folder where these sample files "
                                         "are stored (so that you can view them before working with them)?");
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TEST_F(PanelTest, SampleFilesAreAddedOnceAndTheFolderIsOffered) {
  const QString a = Q(dir.Write("program/Samples/a.txt", "x"));
  const QString b = Q(dir.Write("program/Samples/b.png", "x"));
  // The snapshot must be taken before the click: the button adds what was recorded here, not what
  // the folder holds now.
  RecordSampleFiles();
  Click("PushButton9");
  // Only the second click has a Yes queued, so only that click opens the folder, yet the rows
  // still hold a and b once each: the second click adds no duplicates.
  prompts.messageAnswers.push_back(Prompts::Answer::Yes);
  Click("PushButton9");
  EXPECT_EQ(Rows(), (QStringList{a, b}));
  EXPECT_EQ(prompts.messages(), (QStringList{kQuestion, kQuestion}));
  EXPECT_EQ(prompts.shown[0].buttons, Prompts::Buttons::YesNo);
  EXPECT_EQ(prompts.shown[0].caption, QStringLiteral("Pellaro"));
  EXPECT_EQ(prompts.externalsOpened(), QStringList{programFolder + Q(Native("/Samples/"))});
  EXPECT_EQ(rebuilds, 2);
  // The setting holds the list scrambled, not as plain text.
  EXPECT_FALSE(ReadSetting(QStringLiteral("Snapshot"), QString()).contains(QStringLiteral("Samples")));
}

TEST_F(PanelTest, SampleListIsTheOneRecordedAtStart) {
  const QString a = Q(dir.Write("program/Samples/a.txt", "x"));
  const QString gone = Q(dir.Write("program/Samples/gone.txt", "x"));
  RecordSampleFiles();
  // After recording, gone is deleted and later is created; the click adds only a, so a file that
  // vanished is dropped and a file that was never recorded is never picked up.
  QFile::remove(gone);
  dir.Write("program/Samples/later.txt", "x");
  Click("PushButton9");
  EXPECT_EQ(Rows(), QStringList{a});

  // Never recorded, or no sample folder: nothing is added, the question is still asked.
  UseSettingsFile(Q(dir / "fresh.ini"));
  list->rows()->clear();
  Click("PushButton9");
  QDir(programFolder + QStringLiteral("/Samples")).removeRecursively();
  RecordSampleFiles();
  // With the Samples folder removed, recording leaves the snapshot empty.
  EXPECT_EQ(ReadSetting(QStringLiteral("Snapshot"), false), QString());
  Click("PushButton9");
  EXPECT_TRUE(Rows().isEmpty());
  // One question per click, three clicks in this test, though only the first click added a row.
  EXPECT_EQ(prompts.messages().size(), 3);
}

TEST_F(PanelTest, SampleListSurvivesTheSettingsStoreWithAnyLetters) {
  // The folder name holds non-ASCII letters, given as escaped UTF-8 bytes, and spaces; the path
  // must come back from the settings store unchanged.
  const QString folder = Q(dir.MakeDir("pr\xC3\xB6gram \xE2\x82\xAC \xE6\x9D\xB1"));
  SetProgramFolder(folder);
  const QString file = Q(dir.Write("pr\xC3\xB6gram \xE2\x82\xAC \xE6\x9D\xB1/Samples/caf\xC3\xA9.txt", "x"));
  RecordSampleFiles();
  Click("PushButton9");
  EXPECT_EQ(Rows(), QStringList{file});
}

TEST_F(PanelTest, StartUpRecordsTheSamplesForTheMainWindow) {
  const QString a = Q(dir.Write("program/Samples/Welcome.txt", "x"));
  StartWindows();
  windows().form6().findChild<QPushButton*>(QStringLiteral("PushButton9"))->click();
  EXPECT_EQ(windows().form6().ListView1->rows()->texts(), QStringList{a});
}
