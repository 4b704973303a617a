// The per-user settings store: application "Tarvello", section "Pellaro Software".
#pragma once

#include <QString>

namespace pellaro {

// Every read goes to the store; a key never written gives the default's text.
QString ReadSetting(const QString& key, const QString& defaultValue);
QString ReadSetting(const QString& key, int defaultValue);
QString ReadSetting(const QString& key, bool defaultValue);

// Stores the text at once.
void WriteSetting(const QString& key, const QString& value);

// Tests point the store at a private file; the program uses the platform's per-user place
// (the registry on Windows, ~/.config/Tarvello.conf on Linux).
void UseSettingsFile(const QString& iniPath);

}  // namespace pellaro
