// What the run log needs beyond plain C++: the locale's time stamp, the workbook file, and the
// question whether the desktop has a spreadsheet application.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QObject;

namespace pellaro {

// The general date-and-time text of the user's locale: short date, then the time with seconds.
QString GeneralDateTimeText(const QDateTime& when, const QLocale& locale = QLocale::system());

// Writes the sheet table (row 0 the captions) as a one-sheet .xlsx workbook, every cell as
// text, each column as wide as its longest text. Returns why it failed, empty on success.
std::string WriteSheetWorkbook(const std::string& path, const std::vector<std::vector<std::string>>& sheet);

// Answers, later and on the window's thread, whether an application is registered for .xlsx
// files: on Linux the desktop's default for the spreadsheet MIME type (xdg-mime).
using SpreadsheetProbe = std::function<void(QObject* context, std::function<void(bool)> answer)>;
SpreadsheetProbe& SpreadsheetAppProbe();
void SetSpreadsheetAppProbe(SpreadsheetProbe probe);  // an empty probe restores the desktop's

inline constexpr const char* kXlsxMimeType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

}  // namespace pellaro
