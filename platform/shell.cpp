#include "platform/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace shell {

namespace {
struct Overrides {
    QString desktopFolder;
    std::function<bool(const QString&, const QStringList&)> starter;
};
Overrides& ov()
{
    static Overrides o;
    return o;
}

// A value of a desktop entry line may not span lines.
bool hasControlChars(const QString& s)
{
    for (QChar ch : s)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7f) return true;
    return false;
}

// The string-level escapes of a desktop entry value.
QString escapeValue(const QString& s)
{
    QString out;
    for (QChar ch : s) {
        if (ch == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else
            out += ch;
    }
    return out;
}
} // namespace

QString userDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/plexa");
}

QString desktopFolder()
{
    if (!ov().desktopFolder.isEmpty()) return ov().desktopFolder;
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

bool deleteFile(const QString& path)
{
    QFileInfo fi(path);
    if (!fi.exists() && !fi.isSymLink()) return true;
    if (fi.isDir()) return false;
    return QFile::remove(path);
}

QString shortcutPath(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name + QStringLiteral(".desktop"));
}

QString desktopExec(const QString& program)
{
    // Quoted argument: ", `, $ and \ take a backslash; % is doubled as a field code.
    QString quoted;
    for (QChar ch : program) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$') || ch == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (ch == QLatin1Char('%')) quoted += QLatin1Char('%');
        quoted += ch;
    }
    return escapeValue(QLatin1Char('"') + quoted + QLatin1Char('"'));
}

bool createShortcut(const QString& folder, const QString& name, const QString& target, const QString& icon)
{
    if (folder.isEmpty() || name.isEmpty() || hasControlChars(name) || hasControlChars(target) || hasControlChars(icon))
        return false;
    if (name.contains(QLatin1Char('/'))) return false;
    const QString path = shortcutPath(folder, name);
    if (!deleteFile(path)) return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Exec=%2\n"
                                        "Terminal=false\n")
                             .arg(escapeValue(name), desktopExec(target));
    const QString iconLine = icon.isEmpty() ? QString() : QStringLiteral("Icon=") + escapeValue(icon) + QLatin1Char('\n');
    f.write((text + iconLine).toUtf8());
    if (!f.commit()) return false;
    // File managers run only launchers that may be executed.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

bool startProgram(const QString& program, const QStringList& arguments)
{
    if (ov().starter) return ov().starter(program, arguments);
    return QProcess::startDetached(program, arguments);
}

namespace test {
void setDesktopFolder(const QString& folder) { ov().desktopFolder = folder; }
void setStarter(std::function<bool(const QString&, const QStringList&)> starter) { ov().starter = std::move(starter); }
} // namespace test

} // namespace shell
