// What the run log needs beyond plain C++: the locale's time stamp, the workbook file, and the
// question whether the desktop has a spreadsheet application.
#include "ui/panels/log_export.h"

#include <xlsxwriter.h>

#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace pellaro {

namespace {

// Excel's limit on the text of one cell, in characters.
constexpr size_t kMaxCellCharacters = 32767;

bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// A cell's text as the workbook can hold it: control characters that XML cannot carry become
// "?", and an overlong text is cut at the cell limit, on a character boundary.
std::string CellText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!IsContinuationByte(c)) {
      if (characters == kMaxCellCharacters) break;
      ++characters;
    }
    out += (c < 0x20 && c != '\t' && c != '\n' && c != '\r') ? '?' : static_cast<char>(c);
  }
  return out;
}

// Roughly how many character widths a text takes: wide scripts count double.
double DisplayWidth(const std::string& text) {
  double width = 0;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
    char32_t cp = 0;
    if (len == 1) {
      cp = c;
    } else if (len == 2) {
      cp = c & 0x1F;
    } else if (len == 3) {
      cp = c & 0x0F;
    } else {
      cp = c & 0x07;
    }
    for (size_t k = 1; k < len && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
    width += cp >= 0x1100 && cp < 0xFFFF ? 2.0 : 1.0;
    i += len;
  }
  return width;
}

void DesktopSpreadsheetProbe(QObject* context, std::function<void(bool)> answer) {
#ifdef Q_OS_WIN
  // Windows keeps the association in the registry: the class of ".xlsx", if any.
  const QSettings classes(QStringLiteral("HKEY_CLASSES_ROOT\\.xlsx"), QSettings::NativeFormat);
  const bool found = !classes.value(QStringLiteral("Default")).toString().isEmpty();
  QMetaObject::invokeMethod(context, [answer = std::move(answer), found] { answer(found); }, Qt::QueuedConnection);
#else
  auto* process = new QProcess(context);
  auto answered = std::make_shared<bool>(false);
  auto finish = [process, answer = std::move(answer), answered](bool found) {
    if (*answered) return;
    *answered = true;
    process->deleteLater();
    answer(found);
  };
  QObject::connect(process, &QProcess::finished, context, [process, finish](int code, QProcess::ExitStatus status) {
    const QString app = QString::fromLocal8Bit(process->readAllStandardOutput()).trimmed();
    finish(status == QProcess::NormalExit && code == 0 && !app.isEmpty());
  });
  QObject::connect(process, &QProcess::errorOccurred, context, [finish](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) finish(false);
  });
  // A desktop that does not answer within this time has no application to offer either.
  QTimer::singleShot(10000, process, [process, finish] {
    process->kill();
    finish(false);
  });
  process->start(QStringLiteral("xdg-mime"),
                 {QStringLiteral("query"), QStringLiteral("default"), QString::fromLatin1(kXlsxMimeType)});
#endif
}

// The long time format carries the seconds and, at its end, the time zone, which a log does not
// need.
QString GeneralDateTimeFormat(const QLocale& locale) {
  const QString longTime = locale.timeFormat(QLocale::LongFormat);
  QString time;
  bool quoted = false;
  for (const QChar c : longTime) {
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) continue;
    time += c;
  }
  time = time.trimmed();
  time.remove(QRegularExpression(QStringLiteral("\\s*\\(\\s*\\)$")));  // "(t)" leaves "()"
  return locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + time;
}

}  // namespace

QString GeneralDateTimeText(const QDateTime& when, const QLocale& locale) {
  // Worked out once per locale: a long run logs many rows.
  static QLocale cachedLocale(QLocale::c());
  static QString cachedFormat = GeneralDateTimeFormat(cachedLocale);
  if (locale != cachedLocale) {
    cachedLocale = locale;
    cachedFormat = GeneralDateTimeFormat(locale);
  }
  return locale.toString(when, cachedFormat);
}

std::string WriteSheetWorkbook(const std::string& path, const std::vector<std::vector<std::string>>& sheet) {
  if (sheet.size() > LXW_ROW_MAX) {
    return "The log has " + std::to_string(sheet.size() - 1) + " rows, more than a sheet can hold";
  }
  // Constant memory: rows go to disk as they are written, so a long log needs little memory.
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
  if (!workbook) return "Cannot create the workbook " + path;
  lxw_worksheet* worksheet = workbook_add_worksheet(workbook, nullptr);

  std::vector<double> widths;
  lxw_error error = LXW_NO_ERROR;
  for (size_t r = 0; r < sheet.size() && error == LXW_NO_ERROR; ++r) {
    for (size_t c = 0; c < sheet[r].size() && error == LXW_NO_ERROR; ++c) {
      const std::string text = CellText(sheet[r][c]);
      if (widths.size() <= c) widths.resize(c + 1, 0.0);
      widths[c] = std::max(widths[c], DisplayWidth(text));
      if (text.empty()) continue;
      error = worksheet_write_string(worksheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), text.c_str(),
                                     nullptr);
    }
  }
  // The columns fit their content, as the spreadsheet's own autofit would make them.
  for (size_t c = 0; c < widths.size() && error == LXW_NO_ERROR; ++c) {
    const double width = std::min(255.0, std::max(8.43, widths[c] + 2.0));
    error = worksheet_set_column(worksheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, nullptr);
  }
  const lxw_error closed = workbook_close(workbook);
  if (error == LXW_NO_ERROR) error = closed;
  if (error != LXW_NO_ERROR) return "Cannot write the workbook " + path + ": " + lxw_strerror(error);
  return {};
}

SpreadsheetProbe& SpreadsheetAppProbe() {
  static SpreadsheetProbe probe = DesktopSpreadsheetProbe;
  return probe;
}

void SetSpreadsheetAppProbe(SpreadsheetProbe probe) {
  SpreadsheetAppProbe() = probe ? std::move(probe) : SpreadsheetProbe(DesktopSpreadsheetProbe);
}

}  // namespace pellaro
