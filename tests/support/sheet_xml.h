// Reads the cells of the first sheet of an .xlsx file, by unzipping it as the user's
// spreadsheet application would.
#pragma once

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#ifdef _WIN32
#include <QFile>
#include <QtEndian>
#include <QtZlib/zlib.h>
#endif

namespace pellaro::test {

// The sheet's XML, or an empty text when the file is not a workbook.
#ifdef _WIN32
// Windows has no unzip program: the workbook's central directory gives the sheet's place, and
// Qt's zlib inflates it.
inline QString SheetXml(const QString& xlsx) {
  QFile file(xlsx);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray zip = file.readAll();
  const auto u16 = [&zip](qsizetype at) {
    return at + 2 <= zip.size() ? qFromLittleEndian<quint16>(zip.constData() + at) : quint16{0};
  };
  const auto u32 = [&zip](qsizetype at) {
    return at + 4 <= zip.size() ? qFromLittleEndian<quint32>(zip.constData() + at) : quint32{0};
  };
  const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
  if (end < 0) return {};
  qsizetype entry = u32(end + 16);
  for (int i = 0; i < u16(end + 10) && u32(entry) == 0x02014b50u; ++i) {
    const quint16 nameLength = u16(entry + 28);
    if (zip.mid(entry + 46, nameLength) == "xl/worksheets/sheet1.xml") {
      const quint32 header = u32(entry + 42);
      const qsizetype data = header + 30 + u16(header + 26) + u16(header + 28);
      const QByteArray packed = zip.mid(data, u32(entry + 20));
      if (u16(entry + 10) == 0) return QString::fromUtf8(packed);  // stored
      QByteArray xml(static_cast<qsizetype>(u32(entry + 24)), '\0');
      z_stream stream{};
      if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return {};
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
      stream.avail_in = static_cast<uInt>(packed.size());
      stream.next_out = reinterpret_cast<Bytef*>(xml.data());
      stream.avail_out = static_cast<uInt>(xml.size());
      const int result = inflate(&stream, Z_FINISH);
      inflateEnd(&stream);
      return result == Z_STREAM_END ? QString::fromUtf8(xml) : QString();
    }
    entry += 46 + nameLength + u16(entry + 30) + u16(entry + 32);
  }
  return {};
}
#else
inline QString SheetXml(const QString& xlsx) {
  QProcess unzip;
  unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")});
  if (!unzip.waitForFinished(60000) || unzip.exitCode() != 0) return {};
  return QString::fromUtf8(unzip.readAllStandardOutput());
}
#endif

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
