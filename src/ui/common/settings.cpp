// The per-user settings store on QSettings: application "Tarvello", group "Pellaro Software".
#include "ui/common/settings.h"

#include <QSettings>

#include <memory>

#include "base/setting_values.h"
#include "base/utilities.h"

namespace pellaro {

namespace {

QString& IniPath() {
  static QString path;
  return path;
}

// A fresh QSettings per call: every read goes to the store and every write lands at once.
std::unique_ptr<QSettings> Open() {
  std::unique_ptr<QSettings> s;
  if (IniPath().isEmpty()) {
    s = std::make_unique<QSettings>(QSettings::UserScope, QString::fromUtf8(kCompanyName.data(), kCompanyName.size()));
  } else {
    s = std::make_unique<QSettings>(IniPath(), QSettings::IniFormat);
  }
  s->beginGroup(QString::fromUtf8(kProductName.data(), kProductName.size()));
  return s;
}

}  // namespace

QString ReadSetting(const QString& key, const QString& defaultValue) {
  auto s = Open();
  // An unreadable or corrupt store reads as never written: the program still starts.
  const QVariant v = s->value(key);
  if (!v.isValid()) return defaultValue;
  return v.toString();
}

QString ReadSetting(const QString& key, int defaultValue) {
  return ReadSetting(key, QString::number(defaultValue));
}

QString ReadSetting(const QString& key, bool defaultValue) {
  return ReadSetting(key, QString::fromStdString(SettingText(defaultValue)));
}

void WriteSetting(const QString& key, const QString& value) {
  auto s = Open();
  s->setValue(key, value);
  s->sync();
}

void UseSettingsFile(const QString& iniPath) { IniPath() = iniPath; }

}  // namespace pellaro
