// The run log's time stamp, the workbook file and the question for a spreadsheet application.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QObject>
#include <QSettings>

#include <optional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/gui_fixture.h"
#include "support/sheet_xml.h"
#include "support/temp_dir.h"
#include "ui/panels/log_export.h"

using namespace pellaro;
using namespace pellaro::test;

TEST(GeneralDateTimeText, IsTheLocalesShortDateAndTheTimeWithSeconds) {
  // The locale's short date comes first, then the time with seconds. German gives
  // day.month.two-digit year and a 24-hour clock.
  const QDateTime when(QDate(2021, 8, 31), QTime(14, 5, 9));
  const QString german = GeneralDateTimeText(when, QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(german, QStringLiteral("31.08.21 14:05:09"));
  const QString us = GeneralDateTimeText(when, QLocale(QLocale::English, QLocale::UnitedStates));
  // For the US locale only the start and the trailing PM are checked. The 12-hour time must be
  // followed by nothing but the AM/PM marker.
  EXPECT_TRUE(us.startsWith(QStringLiteral("8/31/21 2:05:09"))) << us.toStdString();
  EXPECT_TRUE(us.endsWith(QStringLiteral("PM"))) << "no time zone after the time: " << us.toStdString();
}

TEST(WriteSheetWorkbook, HoldsEveryCellAsTextInItsPlace) {
  // Every cell is written as an inline string. "=not a formula" stays text, and "12" is not turned
  // into a number.
  TempDir dir;
  const std::string path = dir / "log.xlsx";
  const std::vector<std::vector<std::string>> sheet = {
      {"Time", "Action"},
      {"=not a formula", "12"},
      {"t2", "<b>&\"quoted\"\tПривет 写真"},
      {"only one cell"},
      {"t4", std::string("bell\x07") + "end"},
  };
  // An empty return means success; otherwise the string says why the write failed.
  ASSERT_EQ(WriteSheetWorkbook(path, sheet), "");
  const QMap<QString, QString> cells = SheetCells(SheetXml(QString::fromStdString(path)));
  // XML-special characters, the tab and non-Latin text round-trip unchanged. The one-cell row
  // leaves B4 out entirely, and the BEL control character comes back as "?".
  const QMap<QString, QString> expected = {
      {"A1", "Time"},          {"B1", "Action"},
      {"A2", "=not a formula"}, {"B2", "12"},
      {"A3", "t2"},            {"B3", QString::fromUtf8("<b>&\"quoted\"\tПривет 写真")},
      {"A4", "only one cell"}, {"A5", "t4"},
      {"B5", "bell?end"},
  };
  EXPECT_EQ(cells, expected);
}

TEST(WriteSheetWorkbook, CopesWithLongLogsAndLongTextsAndSaysWhyItFailed) {
  TempDir dir;
  std::vector<std::vector<std::string>> sheet = {{"Time", "Action"}};
  // The sheet has a header plus 100000 data rows. Data row 100000 therefore lands in sheet row
  // 100001, as checked below.
  for (int i = 1; i <= 100000; ++i) sheet.push_back({"t" + std::to_string(i), "file" + std::to_string(i) + " copied"});
  sheet.push_back({"long", std::string(40000, 'x')});
  const std::string path = dir / "big.xlsx";
  ASSERT_EQ(WriteSheetWorkbook(path, sheet), "");
  const QString xml = SheetXml(QString::fromStdString(path));
  EXPECT_TRUE(xml.contains(QStringLiteral("<c r=\"B100001\" t=\"inlineStr\"><is><t>file100000 copied</t>")));
  // Excel's cell limit: the text is cut, not the workbook spoilt.
  EXPECT_TRUE(xml.contains(QStringLiteral("<t>") + QString(32767, QChar('x')) + QStringLiteral("</t>")));
  EXPECT_FALSE(xml.contains(QString(32768, QChar('x'))));

  // The folder "missing" does not exist, so writing fails and the error text is returned.
  const std::string error = WriteSheetWorkbook(dir / "missing/log.xlsx", {{"Time"}, {"t1"}});
  EXPECT_NE(error.find("Cannot write the workbook"), std::string::npos) << error;
}

#ifdef _WIN32
// Windows keeps the application for .xlsx in the registry: the class named by ".xlsx" in
// HKEY_CLASSES_ROOT, set and taken away here (under Wine; on Windows it takes an administrator).
TEST(SpreadsheetAppProbe, AsksTheRegistryForTheXlsxClass) {
  SetSpreadsheetAppProbe(nullptr);
  // The probe replies through a callback bound to a context object, possibly later. The lambda
  // waits up to 30 s and returns an empty optional if no reply came.
  auto ask = [] {
    std::optional<bool> answer;
    QObject context;
    SpreadsheetAppProbe()(&context, [&](bool found) { answer = found; });
    WaitFor([&] { return answer.has_value(); }, 30000);
    return answer;
  };
  QSettings classes(QStringLiteral("HKEY_CLASSES_ROOT"), QSettings::NativeFormat);
  const QVariant before = classes.value(QStringLiteral(".xlsx/Default"));
  classes.setValue(QStringLiteral(".xlsx/Default"), QStringLiteral("Pellaro.TestSheet"));
  classes.sync();
  EXPECT_EQ(ask(), std::optional<bool>(true));
  classes.remove(QStringLiteral(".xlsx"));
  classes.sync();
  EXPECT_EQ(ask(), std::optional<bool>(before.isValid()));
  // The previous registry value is put back so the machine is left as it was.
  if (before.isValid()) classes.setValue(QStringLiteral(".xlsx/Default"), before);
}
#else
// The desktop is asked through xdg-mime; a stand-in on the PATH answers here.
TEST(SpreadsheetAppProbe, AsksTheDesktopForTheDefaultXlsxApplication) {
  TempDir dir;
  const QByteArray oldPath = qgetenv("PATH");
  SetSpreadsheetAppProbe(nullptr);
  auto ask = [&](const std::string& script) -> std::optional<bool> {
    // Each case writes its own shell script as bin/xdg-mime and makes it executable. bin is placed
    // ahead of the old PATH so this script is the one found.
    const std::string tool = dir.Write("bin/xdg-mime", "#!/bin/sh\n" + script);
    chmod(tool.c_str(), 0755);
    qputenv("PATH", QByteArray::fromStdString(dir / "bin") + ":" + oldPath);
    std::optional<bool> answer;
    QObject context;
    SpreadsheetAppProbe()(&context, [&](bool found) { answer = found; });
    WaitFor([&] { return answer.has_value(); }, 30000);
    return answer;
  };
  struct Case {
    const char* script;
    bool found;
  };
  // An application counts as found only when the exact default-application query prints a name and
  // exits 0. Empty output gives false, and so does a non-zero exit even when something was
  // printed.
  const Case cases[] = {
      {"[ \"$1 $2 $3\" = \"query default application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\" ] "
       "&& echo calc.desktop\n",
       true},
      {"exit 0\n", false},                   // no default application
      {"echo calc.desktop; exit 1\n", false},  // the query failed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(ask(c.script), std::optional<bool>(c.found));
  }
  // No xdg-mime at all.
  qputenv("PATH", QByteArray::fromStdString(dir / "empty"));
  std::optional<bool> answer;
  QObject context;
  SpreadsheetAppProbe()(&context, [&](bool found) { answer = found; });
  WaitFor([&] { return answer.has_value(); }, 30000);
  EXPECT_EQ(answer, std::optional<bool>(false));
  // The original PATH is restored for the tests that follow.
  qputenv("PATH", oldPath);
}
#endif
