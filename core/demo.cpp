#include "core/demo.h"

#include "core/startup.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "server/server.h"

#include <QDir>
#include <QFile>
#include <utility>

namespace core {

QString demoFolder() { return QDir(shell::userDataFolder()).filePath(QStringLiteral("demo")); }

QString prepareDemo()
{
    const QDir folder(demoFolder());
    const QString settingsFolder = folder.filePath(QStringLiteral("settings"));
    const QString failed = QStringLiteral("No se pudo preparar la demostración en %1.").arg(folder.path());
    if (!QDir().mkpath(settingsFolder)) return failed;
    qputenv("PLEXA_LOCAL_DB", QFile::encodeName(folder.filePath(QStringLiteral("plexa-demo.db"))));
    qputenv("PLEXA_SETTINGS_DIR", QFile::encodeName(settingsFolder));

    // The demo installation's deployment: the stand-in's bootstrap login, the web address of
    // the title, and no discovery hosts or fixed relays (the saved server answers).
    const std::pair<const char*, QString> deployment[] = {
        {"bootstrap_password", QString::fromLatin1(server::demo::kPassword)},
        {"web_address", QStringLiteral("www.orvanta.example")},
        {"discovery_primary", QString()},
        {"discovery_secondary", QString()},
        {"relay1", QString()},
        {"relay2", QString()},
    };
    for (const auto& [key, value] : deployment)
        if (!settings::setDeployment(QString::fromLatin1(key), value)) return failed;
    // The saved server of a first start: the demo installation's, which the stand-in answers
    // for. A later start keeps what the log-in saved.
    const QString server = QStringLiteral("cox_serv");
    if (!settings::contains(kSettingsApp, kSettingsSection, server)
        && !(settings::set(kSettingsApp, kSettingsSection, server, QString::fromLatin1(server::demo::kInstallationAddress))
             && settings::set(kSettingsApp, kSettingsSection, QStringLiteral("cox_port"),
                              QString::fromLatin1(server::demo::kPort))))
        return failed;
    return QString();
}

} // namespace core
