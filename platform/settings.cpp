#include "platform/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace settings {

QString folder()
{
    const QString env = qEnvironmentVariable("PLEXA_SETTINGS_DIR");
    if (!env.isEmpty()) return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/plexa");
}

namespace {
QString fileFor(const QString& app)
{
    return folder() + QLatin1Char('/') + app + QStringLiteral(".ini");
}
QString path(const QString& section, const QString& key) { return section + QLatin1Char('/') + key; }
} // namespace

QString get(const QString& app, const QString& section, const QString& key, const QString& defaultValue)
{
    QSettings s(fileFor(app), QSettings::IniFormat);
    const QVariant v = s.value(path(section, key));
    return v.isValid() ? v.toString() : defaultValue;
}

bool set(const QString& app, const QString& section, const QString& key, const QString& value)
{
    QDir().mkpath(folder());
    QSettings s(fileFor(app), QSettings::IniFormat);
    s.setValue(path(section, key), value);
    s.sync();
    return s.status() == QSettings::NoError;
}

bool contains(const QString& app, const QString& section, const QString& key)
{
    QSettings s(fileFor(app), QSettings::IniFormat);
    return s.contains(path(section, key));
}

QString installationDeploymentFile(const QString& programFolder)
{
    const QString bin = QDir::cleanPath(programFolder);
    if (QFileInfo(bin).fileName() != QLatin1String("bin")) return QString();
    const QString prefix = QFileInfo(bin).path();
    // The prefix /usr keeps its settings in /etc, any other prefix in its own etc.
    const QString root = QFileInfo(prefix).fileName() == QLatin1String("usr") ? QFileInfo(prefix).path() : prefix;
    return QDir(root).filePath(QStringLiteral("etc/plexa/plexa-deploy.ini"));
}

namespace {
// The one file deployment() reads (settings.h says which).
QString deploymentFile()
{
    const QString own = fileFor(QStringLiteral("plexa-deploy"));
    if (!qEnvironmentVariableIsEmpty("PLEXA_SETTINGS_DIR")) return own;
    const QString installed = installationDeploymentFile(QCoreApplication::applicationDirPath());
    return !installed.isEmpty() && QFileInfo::exists(installed) ? installed : own;
}
} // namespace

QString deployment(const QString& key, const QString& defaultValue)
{
    QSettings s(deploymentFile(), QSettings::IniFormat);
    const QVariant v = s.value(path(QStringLiteral("deploy"), key));
    return v.isValid() ? v.toString() : defaultValue;
}

bool setDeployment(const QString& key, const QString& value)
{
    return set(QStringLiteral("plexa-deploy"), QStringLiteral("deploy"), key, value);
}

} // namespace settings
