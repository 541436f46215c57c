#pragma once
// What the program does when it starts, before anybody logs in: the per-user settings read
// with their defaults, the printer index checked against the installed printers, the
// start-up values of the log-in context and the version note for the launcher.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

namespace core {

// The settings store's names for this program and for the companion launcher.
inline const QString kSettingsApp = QStringLiteral("vbplx");
inline const QString kSettingsSection = QStringLiteral("parsys");
inline const QString kLauncherApp = QStringLiteral("tronvex");

// A text read as a 16-bit whole number: blanks around it allowed, "." as decimal point,
// decimals rounded to the nearest whole number (a half to the even one). No value when it
// is not a number or lies outside -32768 to 32767.
std::optional<int> wholeNumber16(const QString& text);

// The saved printer index as the start-up reads it: -1 when the setting is missing, 0 when
// it cannot be read as a 16-bit whole number.
int savedPrinterIndex(const std::optional<QString>& setting);

// The printer index checked against the installed printers (nullopt: the list could not be
// read): -1 without printers; 0 for -1 or an index past the last printer; else unchanged.
int checkedPrinterIndex(int index, const std::optional<QStringList>& printers);

// Start-up steps 2 to 11: the shared values, the settings, the printer check, the code
// tables and the launcher's version setting.
void loadStartupValues();

// The message that refuses a deployment whose settings would lower a security check (a
// `db_encryption` other than "require" or "strict") or ask for a mode the installed driver
// cannot connect with; empty when the settings are sound.
QString deploymentRefusal();

// Writes a version into the launcher's setting; false when it could not be written.
bool writeLauncherVersion(const QString& version);

// The language of the toolkit's own texts (a box's right-click menu, a calendar's month and
// day names): Spanish. Numbers and dates never follow it: the program writes them itself.
QLocale toolkitLocale();
// Installs the toolkit's Spanish translations (qtbase_es from the toolkit's translations
// folder) on the application, once; false when they are not installed (the toolkit's texts
// then stay English).
bool loadToolkitTranslations();

} // namespace core
