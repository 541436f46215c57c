#include "core/startup.h"

#include "core/dbcall.h"
#include "core/globals.h"
#include "core/signos.h"
#include "platform/db/provider.h"
#include "platform/printing.h"
#include "platform/settings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cmath>

namespace core {

std::optional<int> wholeNumber16(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    for (const QChar c : t)
        if (!(c.isDigit() || c == u'.' || c == u'-' || c == u'+')) return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    const double r = std::nearbyint(v);  // the default rounding mode: a half to the even neighbour
    if (r < -32768 || r > 32767) return std::nullopt;
    return int(r);
}

int savedPrinterIndex(const std::optional<QString>& setting)
{
    if (!setting) return -1;
    return wholeNumber16(*setting).value_or(0);
}

int checkedPrinterIndex(int index, const std::optional<QStringList>& printers)
{
    if (!printers || printers->isEmpty()) return -1;
    if (index == -1 || index > printers->size() - 1) return 0;
    return index;
}

QString deploymentRefusal()
{
    if (dbEncryption()) return QString();
    // The value as written, without what a message box could not show plainly.
    QString value = settings::deployment(QStringLiteral("db_encryption")).trimmed().left(40);
    for (QChar& c : value)
        if (!c.isPrint()) c = u'?';
    if (db::isRequiredEncryption(value.toLower()))
        return QStringLiteral("La configuración db_encryption = \"%1\" no se puede usar: el controlador ODBC instalado "
                              "no admite ese modo de cifrado. Use require. El programa no se inicia.")
            .arg(value);
    return QStringLiteral("La configuración db_encryption = \"%1\" no es válida: la conexión con el servidor "
                          "solo admite require o strict. El programa no se inicia.")
        .arg(value);
}

bool writeLauncherVersion(const QString& version)
{
    return settings::set(kLauncherApp, productName, QStringLiteral("version"), version);
}

namespace {
QString setting(const QString& key)
{
    return settings::get(kSettingsApp, kSettingsSection, key, QString());
}
} // namespace

void loadStartupValues()
{
    groupCode.clear();

    cox_serv = setting(QStringLiteral("cox_serv"));
    cox_port = setting(QStringLiteral("cox_port"));
    loginUser = setting(QStringLiteral("cox_user"));
    cox_dtbs = setting(QStringLiteral("cox_dtbs"));
    cox_dtb1 = setting(QStringLiteral("cox_dtb1"));
    cox_dtb2 = setting(QStringLiteral("cox_dtb2"));
    cox_dtb3 = setting(QStringLiteral("cox_dtb3"));
    const bool haveIndex = settings::contains(kSettingsApp, kSettingsSection, QStringLiteral("rep_nprn"));
    printerIndex = savedPrinterIndex(haveIndex ? std::optional<QString>(setting(QStringLiteral("rep_nprn"))) : std::nullopt);
    printMode = settings::get(kSettingsApp, kSettingsSection, QStringLiteral("rep_modp"), QStringLiteral("NORMAL"));

    printerIndex = checkedPrinterIndex(printerIndex, printing::printerNames());

    SYSTEM_MOD = 100000000.0;
    JUGADA_SYS = SYSTEM_MOD;
    ZORDER_SYS = 0;
    // The vendor's web address is a deployment value; without one the title shows no brand.
    const QString web = settings::deployment(QStringLiteral("web_address")).trimmed();
    brandText = web.isEmpty() ? QString() : QStringLiteral("   ") + web;
    workDate = QDate::currentDate();
    pollCounter = 10;
    cargar_signos();
    applicationName = versionNumber + versionBuild;
    writeLauncherVersion(applicationName);  // a failure here is of no consequence
}

QLocale toolkitLocale() { return QLocale(QLocale::Spanish, QLocale::Spain); }

bool loadToolkitTranslations()
{
    static bool loaded = false;
    if (loaded) return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(toolkitLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    loaded = true;
    return true;
}

} // namespace core
