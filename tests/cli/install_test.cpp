// The installed layout: cmake --install into a fresh prefix, then the program, started from
// another folder, finds the files that belong next to it.
#include <gtest/gtest.h>

#include <QSettings>
#include <QString>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/sources/sample_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace pellaro::test;

namespace {

std::vector<std::string> SampleNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(PELLARO_SOURCE_DIR) / "resources" / "Samples")) {
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// `pellaro plan --samples` run from `folder`: one line per sample file, naming where it was found.
std::vector<std::string> PlannedSamples(const std::string& program, const std::string& folder, const std::string& drive) {
  const ProgramResult r = RunProgram(program, {"plan", "--samples", "--to", drive}, folder,
                                     {{"PELLARO_FOLDER_DRIVES", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  EXPECT_EQ(r.status, 0) << r.err;
  return LinesOf(r.out);
}

std::vector<std::string> Expected(const std::string& appFolder, const std::string& drive) {
  std::vector<std::string> lines;
  for (const std::string& name : SampleNames()) {
    lines.push_back(appFolder + "/Samples/" + name + " will be copied to " + drive + "/" + name);
  }
  return lines;
}

// cmake --install of this build into `prefix`; false (with the log in `log`) when it failed.
bool Install(const TempDir& dir, const std::string& prefix, std::string& log) {
  const std::string command = std::string("\"") + CMAKE_COMMAND + "\" --install \"" + PELLARO_BUILD_DIR +
                              "\" --prefix \"" + prefix + "\" > \"" + (dir / "install.log") + "\" 2>&1";
  const bool ok = std::system(command.c_str()) == 0;
  log = ReadFile(dir / "install.log");
  return ok;
}

}  // namespace

TEST(InstalledProgram, FindsItsFilesNextToItselfWhereverItIsInstalled) {
  TempDir dir;
  const std::string prefix = dir / "prefix";
  std::string log;
  ASSERT_TRUE(Install(dir, prefix, log)) << log;
  ASSERT_FALSE(SampleNames().empty());

  const std::string app = prefix + "/lib/pellaro";
  EXPECT_TRUE(fs::is_symlink(prefix + "/bin/pellaro"));
  EXPECT_TRUE(fs::equivalent(prefix + "/bin/pellaro", app + "/pellaro"));
  for (const std::string name : {"HAND-M.CUR", "drag.ico", "x/o.cjs.example"}) {
    EXPECT_TRUE(fs::is_regular_file(app + "/" + name)) << name;
  }
  for (const std::string& name : SampleNames()) EXPECT_TRUE(fs::is_regular_file(app + "/Samples/" + name)) << name;
  for (const std::string name : {"applications/pellaro.desktop", "icons/hicolor/64x64/apps/pellaro.png",
                                 "icons/hicolor/scalable/apps/pellaro.svg"}) {
    EXPECT_TRUE(fs::is_regular_file(prefix + "/share/" + name)) << name;
  }

  // Started through the link on the PATH, from a folder that has nothing to do with it.
  const std::string drive = dir.MakeDir("stick");
  const std::string elsewhere = dir.MakeDir("elsewhere");
  EXPECT_EQ(PlannedSamples(prefix + "/bin/pellaro", elsewhere, drive), Expected(app, drive));

  // The program's folder moved as a whole still finds its files.
  fs::rename(app, dir / "moved");
  EXPECT_EQ(PlannedSamples(dir / "moved/pellaro", elsewhere, drive), Expected(dir / "moved", drive));
}

TEST(InstalledProgram, TheWindowsRecordTheSampleFilesNextToTheInstalledProgram) {
  TempDir dir;
  const std::string prefix = dir / "prefix";
  std::string log;
  ASSERT_TRUE(Install(dir, prefix, log)) << log;
  ASSERT_FALSE(SampleNames().empty());

  // The start window records the sample files it finds in the user's settings as it loads.
  const std::string settings = dir / "config/Tarvello.conf";
  RunningProgram program(prefix + "/bin/pellaro", {}, dir.MakeDir("elsewhere"),
                         {{"QT_QPA_PLATFORM", "offscreen"}, {"HOME", dir / "home"}, {"XDG_CONFIG_HOME", dir / "config"},
                          {"PELLARO_FOLDER_DRIVES", dir.MakeDir("drives")}, {"DISPLAY", ""}});
  for (int i = 0; i < 600 && ReadFile(settings).find("Snapshot=") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  program.Signal(SIGTERM);
  program.Wait();

  const QByteArray stored = QSettings(QString::fromStdString(settings), QSettings::IniFormat)
                                .value(QStringLiteral("Pellaro Software/Snapshot"))
                                .toString()
                                .toLatin1();
  std::vector<std::string> recorded =
      pellaro::SampleEntries(pellaro::UnscrambleText(std::string(stored.constData(), stored.size()), pellaro::kSampleKey));
  std::sort(recorded.begin(), recorded.end());
  std::vector<std::string> expected;
  for (const std::string& name : SampleNames()) expected.push_back(prefix + "/lib/pellaro/Samples/" + name);
  EXPECT_EQ(recorded, expected) << ReadFile(settings);
}
