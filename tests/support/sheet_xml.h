// Reads the cells of the first sheet of an .xlsx file, by unzipping it as the user's
// spreadsheet application would.
#pragma once

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

namespace pellaro::test {

// The sheet's XML, or an empty text when the file is not a workbook.
inline QString SheetXml(const QString& xlsx) {
  QProcess unzip;
  unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")});
  if (!unzip.waitForFinished(60000) || unzip.exitCode() != 0) return {};
  return QString::fromUtf8(unzip.readAllStandardOutput());
}

// Cell reference ("A1") to text, for the text cells of the sheet.
inline QMap<QString, QString> SheetCells(const QString& xml) {
  QMap<QString, QString> cells;
  static const QRegularExpression cell(
      QStringLiteral(R"re(<c r="([A-Z]+[0-9]+)"[^>]*t="inlineStr"[^>]*><is><t[^>]*>([^<]*)</t></is></c>)re"));
  for (auto it = cell.globalMatch(xml); it.hasNext();) {
    const auto m = it.next();
    QString text = m.captured(2);
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    cells.insert(m.captured(1), text);
  }
  return cells;
}

}  // namespace pellaro::test
