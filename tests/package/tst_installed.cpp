// The installed program, unpacked from the package the suite made (tests/package/deb.sh,
// PLEXA_DEB_DIR) under a root of this test's own, started as a user starts it: on an X server
// under openbox, with a home of its own and no settings folder named. It logs in with the
// installation's deployment file of <root>/etc, never the user's own; the demo entry's command
// starts the demo in the user's data folder; and neither writes anywhere but the user's
// folders (every file the program and its children create, write, rename or remove, as strace
// sees it).
#include "core/icon.h"
#include "platform/settings.h"
#include "server/server.h"
#include "support/within.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <csignal>

namespace {

// What a command prints, once it has ended with status 0; empty otherwise.
QString output(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The shown window of a process whose title matches `pattern` (a regular expression); 0 when
// none is.
qulonglong shownWindow(pid_t process, const QString& pattern)
{
    return output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--pid"), QString::number(process), QStringLiteral("--name"),
                                              pattern})
        .section(QLatin1Char('\n'), 0, 0)
        .toULongLong();
}

// The process strace runs `program` as: its child that is that program; 0 until there is one.
pid_t tracedChild(qint64 strace, const QString& program)
{
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(strace));
    if (!children.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& child : children.readAll().trimmed().split(' '))
        if (QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(QString::fromLatin1(child))) == program)
            return pid_t(child.toInt());
    return 0;
}

bool xdotool(const QStringList& arguments) { return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0; }

void writeIni(const QString& path, const QString& section, const QList<QPair<QString, QString>>& values)
{
    QDir().mkpath(QFileInfo(path).path());
    QSettings ini(path, QSettings::IniFormat);
    ini.clear();
    for (const auto& [key, value] : values) ini.setValue(section + QLatin1Char('/') + key, value);
    ini.sync();
}

QString iniValue(const QString& path, const QString& key)
{
    return QSettings(path, QSettings::IniFormat).value(key).toString();
}

// The files a traced process and its children created, wrote, renamed, removed or changed,
// from the lines of `strace -ff -y -z -s 4096` with the calls traced below (one file a process
// or thread, so no call is split over two lines): each path whole.
// A link's new name is written, not what it links to (a file made unnamed, /proc/self/fd/N).
QStringList writtenPaths(const QString& trace, const QString& workingFolder)
{
    static const QRegularExpression call(QStringLiteral(R"(^(?:\d+\s+)?(\w+)\((.*)\)\s+=\s+(.*)$)"));
    static const QRegularExpression opened(QStringLiteral(R"(^\d+<([^>]*)>)"));
    static const QRegularExpression named(
        QStringLiteral("(?:(?:AT_FDCWD|\\d+)<([^>]*)>,\\s*)?\"((?:[^\"\\\\]|\\\\.)*)\""));
    static const QRegularExpression writes(QStringLiteral(R"(\bO_(WRONLY|RDWR|CREAT|TRUNC)\b)"));
    QStringList paths;
    for (const QString& line : trace.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = call.match(line);
        if (!m.hasMatch()) continue;
        const QString name = m.captured(1);
        if (name == QLatin1String("open") || name == QLatin1String("openat")) {
            if (!writes.match(m.captured(2)).hasMatch()) continue;
            paths << opened.match(m.captured(3)).captured(1);
            continue;
        }
        QStringList given;
        auto names = named.globalMatch(m.captured(2));
        while (names.hasNext()) {
            const QRegularExpressionMatch n = names.next();
            const QString path = n.captured(2);
            const QString folder = n.captured(1).isEmpty() ? workingFolder : n.captured(1);
            given << QDir::cleanPath(path.startsWith(QLatin1Char('/')) ? path : folder + QLatin1Char('/') + path);
        }
        if (name == QLatin1String("link") || name == QLatin1String("linkat") || name == QLatin1String("symlink")
            || name == QLatin1String("symlinkat"))
            paths << given.value(given.size() - 1);
        else
            paths << given;
    }
    return paths;
}

const QString kTraced = QStringLiteral("open,openat,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,"
                                       "rmdir,link,linkat,symlink,symlinkat,truncate,chmod,fchmodat,utimensat");
} // namespace

class TestInstalled : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QDir folder(qEnvironmentVariable("PLEXA_DEB_DIR"));
        const QStringList debs = folder.entryList({QStringLiteral("plexa_*.deb")}, QDir::Files);
        QVERIFY2(debs.size() == 1, qPrintable(folder.path() + QStringLiteral(": ") + debs.join(QLatin1Char(' '))));
        deb_ = folder.filePath(debs.constFirst());
    }

    // Where an installed program finds its installation's file, from where it lies: the
    // install rules put it there for any prefix.
    void installationFile_data()
    {
        QTest::addColumn<QString>("programFolder");
        QTest::addColumn<QString>("file");
        QTest::newRow("the prefix /usr") << "/usr/bin" << "/etc/plexa/plexa-deploy.ini";
        QTest::newRow("/usr under a root") << "/srv/root/usr/bin/" << "/srv/root/etc/plexa/plexa-deploy.ini";
        QTest::newRow("/usr/local") << "/usr/local/bin" << "/usr/local/etc/plexa/plexa-deploy.ini";
        QTest::newRow("a prefix of its own") << "/opt/plexa/bin" << "/opt/plexa/etc/plexa/plexa-deploy.ini";
        QTest::newRow("the build folder") << "/home/ana/plexa/build" << "";
        QTest::newRow("a folder named usr") << "/home/usr" << "";
    }
    void installationFile()
    {
        QFETCH(QString, programFolder);
        QFETCH(QString, file);
        QCOMPARE(settings::installationDeploymentFile(programFolder), file);
    }

    // The icon in the theme is the one the windows show.
    void theThemesIconIsTheWindows()
    {
        QTemporaryDir dir;
        const QString root = unpack(dir);
        QFile svg(root + QStringLiteral("/usr/share/icons/hicolor/scalable/apps/example.orvanta.plexa.svg"));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QCOMPARE(svg.readAll(), core::programIconSvg());
    }

    // A user with settings of their own, a deployment file among them: the installed program
    // takes the installation's file. "Actualizar" asks its download host, which does not
    // answer: the program says so and the log-in is active again. The log-in then connects with
    // the installation's bootstrap password, the title shows its web address, the user's own
    // file is left as it was, and the log-in is saved in the user's folder.
    void theInstallationsFileWins()
    {
        QTemporaryDir dir;
        const QString root = unpack(dir);
        QTcpServer probe;  // a port on which nothing listens
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QString deadHost = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        writeIni(root + QStringLiteral("/etc/plexa/plexa-deploy.ini"), QStringLiteral("deploy"),
                 {{QStringLiteral("bootstrap_password"), QString::fromLatin1(server::demo::kPassword)},
                  {QStringLiteral("web_address"), QStringLiteral("www.instalacion.example")},
                  {QStringLiteral("download_host1"), deadHost}});
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString own = home + QStringLiteral("/.config/plexa/plexa-deploy.ini");
        writeIni(own, QStringLiteral("deploy"),
                 {{QStringLiteral("bootstrap_password"), QStringLiteral("0000000000")},
                  {QStringLiteral("web_address"), QStringLiteral("www.usuario.example")}});
        const QString saved = home + QStringLiteral("/.config/plexa/vbplx.ini");
        writeIni(saved, QStringLiteral("parsys"),
                 {{QStringLiteral("cox_serv"), QString::fromLatin1(server::demo::kInstallationAddress)},
                  {QStringLiteral("cox_port"), QString::fromLatin1(server::demo::kPort)}});

        const auto updateFails = [this](pid_t program) {
            // From the user box to "Actualizar", and its question answered OK.
            for (int i = 0; i < 5; ++i) QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
            QVERIFY2(testenv::within(60000, [&] { return shownWindow(program, QStringLiteral("^PLEXA$")) != 0; }), "no question");
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
            const QString failed = QStringLiteral("n Orvanta$");  // "Actualización Orvanta"
            qulonglong box = 0;
            QVERIFY2(testenv::within(60000, [&] { return (box = shownWindow(program, failed)) != 0; }), "no failure said");
            QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(box)}));
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
            QVERIFY(testenv::within(60000, [&] { return shownWindow(program, failed) == 0; }));
            QVERIFY2(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(login_)}),
                     "the log-in is gone after the failed download");
            // Back in the log-in, on "Actualizar": to the user box, for the log-in.
            for (int i = 0; i < 5; ++i) QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("shift+Tab")}));
        };
        runAndLogIn(dir, root, home, {}, {{QStringLiteral("PLEXA_LOCAL_DB"), home + QStringLiteral("/plexa-prueba.db")}},
                    QStringLiteral("www\\.instalacion\\.example"), updateFails);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(iniValue(own, QStringLiteral("deploy/web_address")), QStringLiteral("www.usuario.example"));
        QCOMPARE(iniValue(saved, QStringLiteral("parsys/cox_user")), QStringLiteral("ADMIN"));
    }

    // The demo entry's command, for a user with no file of their own: the demo's database and
    // settings are made in the user's data folder, the README's log-in works, the window is
    // the entry's (StartupWMClass), and the installation's file is not the demo's.
    void theDemoEntryStartsTheDemo_data()
    {
        QTest::addColumn<QString>("dataHome");  // XDG_DATA_HOME below the home; empty: unset
        QTest::newRow("~/.local/share") << "";
        QTest::newRow("XDG_DATA_HOME") << "datos";
    }
    void theDemoEntryStartsTheDemo()
    {
        QFETCH(QString, dataHome);
        QTemporaryDir dir;
        const QString root = unpack(dir);
        writeIni(root + QStringLiteral("/etc/plexa/plexa-deploy.ini"), QStringLiteral("deploy"),
                 {{QStringLiteral("bootstrap_password"), QStringLiteral("0000000000")},
                  {QStringLiteral("web_address"), QStringLiteral("www.instalacion.example")}});
        const QString home = dir.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        QList<QPair<QString, QString>> environment;
        QString data = home + QStringLiteral("/.local/share");
        if (!dataHome.isEmpty()) {
            data = home + QLatin1Char('/') + dataHome;
            environment << qMakePair(QStringLiteral("XDG_DATA_HOME"), data);
        }

        QSettings entry(root + QStringLiteral("/usr/share/applications/example.orvanta.plexa.demo.desktop"),
                        QSettings::IniFormat);
        QStringList exec = entry.value(QStringLiteral("Desktop Entry/Exec")).toString().split(QLatin1Char(' '));
        const QString windowClass = entry.value(QStringLiteral("Desktop Entry/StartupWMClass")).toString();
        QCOMPARE(exec.value(0), QStringLiteral("plexa"));
        const qulonglong window = runAndLogIn(dir, root, home, exec.mid(1), environment,
                                              QStringLiteral("www\\.orvanta\\.example"));
        if (QTest::currentTestFailed()) return;

        const QString demo = data + QStringLiteral("/plexa/demo");
        QVERIFY(QFile::exists(demo + QStringLiteral("/plexa-demo.db")));
        QCOMPARE(iniValue(demo + QStringLiteral("/settings/plexa-deploy.ini"), QStringLiteral("deploy/bootstrap_password")),
                 QString::fromLatin1(server::demo::kPassword));
        QCOMPARE(iniValue(demo + QStringLiteral("/settings/vbplx.ini"), QStringLiteral("parsys/cox_user")),
                 QStringLiteral("ADMIN"));
        QVERIFY(!QFile::exists(home + QStringLiteral("/.config/plexa")));  // the demo keeps to its folder
        QVERIFY2(wmClass_.contains(QStringLiteral("\"") + windowClass + QStringLiteral("\"")),
                 qPrintable(QString::number(window) + QStringLiteral(": ") + wmClass_));
    }

private:
    QString unpack(const QTemporaryDir& dir)
    {
        const QString root = dir.filePath(QStringLiteral("root"));
        if (QProcess::execute(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb_, root}) != 0) return QString();
        return root;
    }

    // Starts <root>/usr/bin/plexa as the user of `home` (traced), does `first` at the log-in
    // (ending in its user box), logs in with the demo's log-in, waits for the main window
    // whose title matches `title`, and ends the program as the system ends it (SIGTERM).
    // Fails when anything was written outside the user's folders: the home, the X session's
    // runtime folder, the temporary folder.
    qulonglong runAndLogIn(const QTemporaryDir& dir, const QString& root, const QString& home, const QStringList& arguments,
                           const QList<QPair<QString, QString>>& extra, const QString& title,
                           const std::function<void(pid_t)>& first = {})
    {
        [&] {
            QVERIFY(!root.isEmpty());
            QVERIFY(QDir().mkpath(home));
            const QString tmp = dir.filePath(QStringLiteral("tmp"));
            QVERIFY(QDir().mkpath(tmp));
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (const char* name : {"PLEXA_SETTINGS_DIR", "PLEXA_LOCAL_DB", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                     "XDG_CACHE_HOME", "LD_LIBRARY_PATH", "PLEXA_FONT_DIR"})
                environment.remove(QString::fromLatin1(name));
            environment.insert(QStringLiteral("HOME"), home);
            environment.insert(QStringLiteral("TMPDIR"), tmp);
            for (const auto& [name, value] : extra) environment.insert(name, value);
            const QString trace = dir.filePath(QStringLiteral("trace"));
            QVERIFY(QDir().mkpath(trace));
            QProcess plexa;
            plexa.setProcessEnvironment(environment);
            plexa.setWorkingDirectory(home);
            plexa.setProcessChannelMode(QProcess::ForwardedChannels);
            plexa.start(QStringLiteral("strace"), QStringList{QStringLiteral("-ff"), QStringLiteral("-qq"),
                                                              QStringLiteral("--seccomp-bpf"), QStringLiteral("-z"),
                                                              QStringLiteral("-y"), QStringLiteral("-s"),
                                                              QStringLiteral("4096"), QStringLiteral("-o"),
                                                              trace + QStringLiteral("/t"),
                                                              QStringLiteral("-e"), QStringLiteral("trace=") + kTraced,
                                                              QStringLiteral("--"), root + QStringLiteral("/usr/bin/plexa")}
                                                      + arguments);
            QVERIFY(plexa.waitForStarted(10000));
            pid_t program = 0;
            // Each look costs a command, so the waits count time, not looks.
            QVERIFY(testenv::within(10000, [&] {
                return (program = tracedChild(plexa.processId(), root + QStringLiteral("/usr/bin/plexa"))) > 0;
            }));
            // A case that fails leaves no program behind: strace would only let it go.
            const auto end = qScopeGuard([&] {
                if (plexa.state() == QProcess::NotRunning) return;
                ::kill(program, SIGKILL);
                plexa.waitForFinished(30000);
            });

            QVERIFY2(testenv::within(60000, [&] { return (login_ = shownWindow(program, QStringLiteral("Plexa v.* - Conexi"))) != 0; }),
                     "no log-in dialog");
            QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(login_)}));
            if (first) {
                first(program);
                if (QTest::currentTestFailed()) return;
                QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(login_)}));
            }
            QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                             QString::fromLatin1(server::demo::kUser)}));
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
            QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                             QString::fromLatin1(server::demo::kUserPassword)}));
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
            QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                             QString::fromLatin1(server::demo::kDataCode)}));
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
            QVERIFY2(testenv::within(60000, [&] { return (main_ = shownWindow(program, title)) != 0; }),
                     qPrintable(QStringLiteral("no main window titled ") + title));
            wmClass_ = output(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(main_), QStringLiteral("WM_CLASS")});

            QCOMPARE(::kill(program, SIGTERM), 0);
            QVERIFY(plexa.waitForFinished(60000));
            QCOMPARE(plexa.exitStatus(), QProcess::NormalExit);
            QCOMPARE(plexa.exitCode(), 0);

            QStringList written;
            for (const QFileInfo& each : QDir(trace).entryInfoList(QDir::Files)) {
                QFile traced(each.filePath());
                QVERIFY(traced.open(QIODevice::ReadOnly));
                written << writtenPaths(QString::fromUtf8(traced.readAll()), home);
            }
            // The trace holds what the log-in saved in the user's settings.
            QVERIFY2(std::any_of(written.begin(), written.end(),
                                 [&](const QString& p) { return p.startsWith(home) && p.endsWith(QLatin1String("/vbplx.ini")); }),
                     qPrintable(written.join(QStringLiteral(", "))));
            QStringList outside;
            for (const QString& path : written) {
                const QStringList allowed{home, tmp, qEnvironmentVariable("XDG_RUNTIME_DIR")};
                bool ours = path == QLatin1String("/dev/null");
                for (const QString& folder : allowed)
                    ours = ours || (!folder.isEmpty() && (path == folder || path.startsWith(folder + QLatin1Char('/'))));
                if (!ours) outside << path;
            }
            QVERIFY2(outside.isEmpty(), qPrintable(QStringLiteral("written outside the user's folders: ")
                                                   + outside.join(QStringLiteral(", "))));
        }();
        return main_;
    }

    QString deb_;
    qulonglong login_ = 0, main_ = 0;
    QString wmClass_;
};

QTEST_MAIN(TestInstalled)
#include "tst_installed.moc"
