// The launcher update against local HTTPS servers on 127.0.0.1, whose test CA the program
// trusts only through the request module's test hook: the question, the download from the
// first or the second host into the user's data folder (XDG_DATA_HOME here), putting the
// launcher in place, the desktop shortcut, the start of the launcher and the end of the
// program, and the failures.
#include "core/update.h"
#include "core/windows.h"
#include "platform/http.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "support/testcerts.h"
#include "support/testenv.h"
#include "support/webhost.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QSslCertificate>
#include <QTimer>

namespace {

using testenv::Answer;

QByteArray launcherBytes(int n, char fill = 'L')
{
    QByteArray b(n, fill);
    b.replace(0, 4, "\x7f" "ELF");
    return b;
}

// A port on which nothing listens.
QString deadHost()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

const QString kQuestion = QStringLiteral("¿Desea actualizar el programa?               ");
const QString kDownloadError = QStringLiteral("     Error en la descarga.          ");
const QString kUpdateError = QStringLiteral("     Error en la actualizacion.          ");
} // namespace

class TestUpdate : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        env_ = std::make_unique<testenv::Env>();
        savedHome_ = qgetenv("HOME");
        savedDataHome_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(env_->dir() + QStringLiteral("/datos")));
        program_ = env_->dir() + QStringLiteral("/datos/plexa");
        desktop_ = env_->dir() + QStringLiteral("/Escritorio");
        QDir().mkpath(program_);
        QDir().mkpath(desktop_);
        shell::test::setDesktopFolder(desktop_);
        started_.clear();
        startWorks_ = true;
        shell::test::setStarter([this](const QString& program, const QStringList& args) {
            started_ << program + (args.isEmpty() ? QString() : QStringLiteral(" ") + args.join(QLatin1Char(' ')));
            return startWorks_;
        });
        http::test::clearTrusted();
        http::test::trustCertificate(QSslCertificate(ca_.certificatePem()));
        settings::set(QStringLiteral("tronvex"), QStringLiteral("PLEXA"), QStringLiteral("version"), QStringLiteral("3.8.2.4"));
        writeFile(launcher(), "old launcher");
    }
    void cleanup()
    {
        qputenv("HOME", savedHome_);
        if (savedDataHome_.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", savedDataHome_);
        shell::test::setDesktopFolder(QString());
        shell::test::setStarter(nullptr);
        http::test::clearTrusted();
        const bool leftOpen = core::existing<core::UpdateWindow>() != nullptr;
        delete core::existing<core::UpdateWindow>();
        env_.reset();
        QVERIFY(!leftOpen);
    }

    // The first host answers: asked twice, the second host never; the launcher is replaced,
    // the shortcut written, the launcher started and the program ended.
    void firstHostGood()
    {
        testenv::WebHost one(&ca_), two(&ca_);
        const QByteArray body = launcherBytes(3000);
        one.queue({200, body});
        two.queue({200, launcherBytes(10, 'X')});
        hosts(one.host(), two.host());
        QVERIFY(runUpdate());

        QCOMPARE(one.requests(), QStringList(2, QStringLiteral("GET /TRONVEX.EX_")));
        QVERIFY(two.requests().isEmpty());
        expectInstalled(body);
    }

    // The first host cannot be reached: the file is asked twice from the second.
    void firstHostDown()
    {
        testenv::WebHost two(&ca_);
        const QByteArray body = launcherBytes(1500, 'B');
        two.queue({200, body});
        hosts(deadHost(), two.host());
        QVERIFY(runUpdate());
        QCOMPARE(two.requests().size(), 2);
        expectInstalled(body);
    }

    // A user who never had a launcher: the download makes the user's data folder,
    // $XDG_DATA_HOME/plexa or ~/.local/share/plexa, and the launcher and its shortcut go there,
    // never beside the program.
    void launcherGoesToTheUsersDataFolder_data()
    {
        QTest::addColumn<bool>("dataHomeSet");
        QTest::newRow("XDG_DATA_HOME") << true;
        QTest::newRow("no XDG_DATA_HOME: ~/.local/share") << false;
    }
    void launcherGoesToTheUsersDataFolder()
    {
        QFETCH(bool, dataHomeSet);
        QVERIFY(QDir(program_).removeRecursively());
        if (!dataHomeSet) {
            qunsetenv("XDG_DATA_HOME");
            qputenv("HOME", QFile::encodeName(env_->dir() + QStringLiteral("/casa")));
            program_ = env_->dir() + QStringLiteral("/casa/.local/share/plexa");
        }
        testenv::WebHost one(&ca_);
        const QByteArray body = launcherBytes(700);
        one.queue({200, body});
        hosts(one.host(), deadHost());
        QVERIFY(runUpdate());
        expectInstalled(body);
        QVERIFY(!QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/TRONVEX.EXE")));
    }

    // The repeated response is written afresh: a shorter one leaves no bytes of the first;
    // a bad repeat leaves the good first download.
    void repeatedResponse_data()
    {
        QTest::addColumn<int>("secondStatus");
        QTest::addColumn<int>("secondSize");
        QTest::addColumn<int>("secondCut");
        QTest::addColumn<QString>("installed");
        QTest::newRow("shorter repeat") << 200 << 400 << -1 << "second";
        QTest::newRow("truncated repeat") << 200 << 4000 << 1000 << "first";
        QTest::newRow("404 repeat") << 404 << 20 << -1 << "first";
    }
    void repeatedResponse()
    {
        QFETCH(int, secondStatus);
        QFETCH(int, secondSize);
        QFETCH(int, secondCut);
        QFETCH(QString, installed);
        testenv::WebHost one(&ca_);
        const QByteArray first = launcherBytes(2000, 'A');
        const QByteArray second = launcherBytes(secondSize, 'S');
        one.queue({200, first});
        Answer again{secondStatus, second};
        again.cutAfter = secondCut;
        one.queue(again);
        hosts(one.host(), deadHost());
        QVERIFY(runUpdate());
        QCOMPARE(one.requests().size(), 2);
        expectInstalled(installed == QLatin1String("first") ? first : second);
    }

    // Nothing usable arrives: the old launcher stays, nothing is started, one message.
    void downloadFails_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("cutAfter");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("configured");
        QTest::newRow("404") << 404 << -1 << true << true;
        QTest::newRow("truncated body") << 200 << 700 << true << true;
        QTest::newRow("certificate not trusted") << 200 << -1 << false << true;
        QTest::newRow("no hosts configured") << 200 << -1 << true << false;
    }
    void downloadFails()
    {
        QFETCH(int, status);
        QFETCH(int, cutAfter);
        QFETCH(bool, trusted);
        QFETCH(bool, configured);
        testenv::WebHost one(&ca_), two(&ca_);
        Answer a{status, launcherBytes(2000)};
        a.cutAfter = cutAfter;
        one.queue(a);
        two.queue(a);
        if (configured) hosts(one.host(), two.host());
        if (!trusted) http::test::clearTrusted();
        writeFile(program_ + QStringLiteral("/TRONVEX.EX_"), "stale download");
        int bar = -1;
        QVERIFY(runUpdate([&](QDialog* d) {
            QObject::connect(d->findChild<QProgressBar*>(QStringLiteral("ProgressBar1")), &QProgressBar::valueChanged, d,
                             [&](int v) { bar = v; });
        }, kDownloadError));

        if (configured && trusted) {  // the first host once, the second twice
            QCOMPARE(one.requests().size(), 1);
            QCOMPARE(two.requests().size(), 2);
        }
        if (!configured) QVERIFY(one.requests().isEmpty() && two.requests().isEmpty());
        expectNothingInstalled();
        QCOMPARE(bar, 0);
        QVERIFY(!QFile::exists(program_ + QStringLiteral("/TRONVEX.EX_")));
    }

    // 1000 bytes in blocks of 250: 0, 25, 50, 75 and 100 % in the status line and the bar.
    // The download holds the program as a synchronous request does: from the first progress
    // shown to the last, no timer of the program runs (the heartbeat could reconnect the
    // database or open a message over the window).
    void progressInBlocks()
    {
        testenv::WebHost one(&ca_);
        Answer a{200, launcherBytes(1000)};
        a.blockSize = 250;
        a.gapMs = 60;
        one.queue(a);
        hosts(one.host(), deadHost());
        QTimer timer;
        int ticks = 0;
        QObject::connect(&timer, &QTimer::timeout, &timer, [&ticks] { ++ticks; });
        timer.start(10);
        QStringList lines;
        QList<int> bars, ticksAtProgress;
        QVERIFY(runUpdate([&](QDialog* d) {
            auto* box = d->findChild<QLineEdit*>(QStringLiteral("TextBox1"));
            auto* bar = d->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
            QObject::connect(box, &QLineEdit::textChanged, d, [&](const QString& t) {
                lines << t;
                ticksAtProgress << ticks;
            });
            QObject::connect(bar, &QProgressBar::valueChanged, d, [&bars](int v) { bars << v; });
        }));
        QStringList expected;
        for (int p : {0, 25, 50, 75, 100}) expected << QStringLiteral(" Descargando: TRONVEX (%1%)").arg(p);
        QCOMPARE(lines.mid(0, 5), expected);
        QCOMPARE(lines.mid(5, 5), expected);  // the repeated request
        QCOMPARE(bars.mid(0, 5), (QList<int>{0, 25, 50, 75, 100}));
        QCOMPARE(bars.mid(5, 5), (QList<int>{0, 25, 50, 75, 100}));
        QCOMPARE(ticksAtProgress, QList<int>(ticksAtProgress.size(), ticksAtProgress.value(0, -1)));
        expectInstalled(a.body);
        const int after = ticks;
        QTRY_VERIFY(ticks > after);  // the timer itself was running all along
    }

    // Without a usable length the line shows 0% until the end; the download still counts.
    void unknownLengthShowsZero_data()
    {
        QTest::addColumn<qint64>("announced");
        QTest::newRow("no Content-Length") << qint64(-1);
        QTest::newRow("Content-Length 0 but a body") << qint64(0);
    }
    void unknownLengthShowsZero()
    {
        QFETCH(qint64, announced);
        testenv::WebHost one(&ca_);
        Answer a{200, launcherBytes(800)};
        a.blockSize = 400;
        a.gapMs = 30;
        a.announced = announced;
        one.queue(a);
        hosts(one.host(), deadHost());
        QList<int> bars;
        const bool installs = announced < 0;  // a 200 announced as empty brings no launcher
        QVERIFY(runUpdate([&](QDialog* d) {
            QObject::connect(d->findChild<QProgressBar*>(QStringLiteral("ProgressBar1")), &QProgressBar::valueChanged, d,
                             [&bars](int v) { bars << v; });
        }, installs ? QString() : kDownloadError));
        QVERIFY(!bars.isEmpty());
        for (int v : bars) QCOMPARE(v, 0);
        if (installs)
            expectInstalled(a.body);
        else
            expectNothingInstalled();
    }

    void percentages_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<QString>("percent");
        QTest::newRow("start") << qint64(0) << qint64(1000) << "0";
        QTest::newRow("quarter") << qint64(250) << qint64(1000) << "25";
        QTest::newRow("half to even, down") << qint64(5) << qint64(1000) << "0";
        QTest::newRow("half to even, up") << qint64(15) << qint64(1000) << "2";
        QTest::newRow("2.5 to 2") << qint64(25) << qint64(1000) << "2";
        QTest::newRow("rounds up") << qint64(996) << qint64(1000) << "100";
        QTest::newRow("more than announced") << qint64(1500) << qint64(1000) << "100";
        QTest::newRow("zero length") << qint64(10) << qint64(0) << "0";
        QTest::newRow("unknown length") << qint64(10) << qint64(-1) << "0";
        QTest::newRow("beyond 32 bits") << qint64(3) * 1024 * 1024 * 1024 << qint64(6) * 1024 * 1024 * 1024 << "50";
    }
    void percentages()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, expected);
        QFETCH(QString, percent);
        QCOMPARE(core::downloadPercent(received, expected), percent);
    }

    // The bar stays within its range whatever percentage it is given.
    void barStaysInRange()
    {
        core::UpdateWindow w;
        w.DownloadFileProgress(QStringLiteral("140"));
        QCOMPARE(w.ProgressBar1->value(), 100);
        QCOMPARE(w.TextBox1->text(), QStringLiteral(" Descargando: TRONVEX (140%)"));
        w.DownloadFileProgress(QStringLiteral("-3"));
        QCOMPARE(w.ProgressBar1->value(), 0);
    }

    // Cancel at the question: no setting written, no window, no request.
    void cancelChangesNothing()
    {
        testenv::WebHost one(&ca_);
        one.queue({200, launcherBytes(100)});
        hosts(one.host(), deadHost());
        ui::test::queueAnswer(ui::Answer::Cancel);
        QVERIFY(core::invokeMenuHandler(QStringLiteral("b_actua")));
        QCOMPARE(testenv::messageTexts(), QStringList{kQuestion});
        QCOMPARE(ui::test::messages().front().title, QStringLiteral("PLEXA"));
        QCOMPARE(int(ui::test::messages().front().icon), int(ui::Icon::Question));
        QCOMPARE(int(ui::test::messages().front().buttons), int(ui::Buttons::OkCancel));
        QCOMPARE(settings::get(QStringLiteral("tronvex"), QStringLiteral("PLEXA"), QStringLiteral("version")),
                 QStringLiteral("3.8.2.4"));
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QTest::qWait(50);
        QVERIFY(one.requests().isEmpty());
        expectNothingInstalled();
    }

    // The old launcher cannot be replaced: the message, nothing started, the old file stays.
    void replacementFails()
    {
        testenv::WebHost one(&ca_);
        one.queue({200, launcherBytes(500)});
        hosts(one.host(), deadHost());
        QFile::remove(launcher());
        QDir().mkpath(launcher() + QStringLiteral("/busy"));  // a folder where the launcher goes
        QVERIFY(runUpdate({}, kUpdateError));
        QVERIFY(started_.isEmpty());
        QCOMPARE(ui::test::endCount(), 0);
        QVERIFY(QFileInfo(launcher()).isDir());
        QVERIFY(!QFile::exists(shell::shortcutPath(desktop_, QStringLiteral("PLEXA"))));
    }

    // The new launcher does not start: the program says so and stays.
    void launcherDoesNotStart()
    {
        testenv::WebHost one(&ca_);
        one.queue({200, launcherBytes(500)});
        hosts(one.host(), deadHost());
        startWorks_ = false;
        QVERIFY(runUpdate({}, kUpdateError));
        QCOMPARE(started_, QStringList{launcher()});
        QCOMPARE(ui::test::endCount(), 0);
    }

    // A shortcut of that name already on the desktop is replaced by one to the new launcher.
    void shortcutReplaced()
    {
        const QString link = shell::shortcutPath(desktop_, QStringLiteral("PLEXA"));
        writeFile(link, "[Desktop Entry]\nType=Application\nName=PLEXA\nExec=/elsewhere/old\n");
        testenv::WebHost one(&ca_);
        one.queue({200, launcherBytes(64)});
        hosts(one.host(), deadHost());
        QVERIFY(runUpdate());
        const QString text = QString::fromUtf8(readFile(link));
        QVERIFY(!text.contains(QStringLiteral("/elsewhere/old")));
        QVERIFY(text.contains(QStringLiteral("Exec=\"") + launcher() + QStringLiteral("\"\n")));
    }

    void desktopExecQuoting_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/opt/plexa/TRONVEX.EXE" << "\"/opt/plexa/TRONVEX.EXE\"";
        QTest::newRow("blank") << "/opt/mi plexa/TRONVEX.EXE" << "\"/opt/mi plexa/TRONVEX.EXE\"";
        QTest::newRow("quote and dollar") << "/opt/a\"b$c/T" << "\"/opt/a\\\\\"b\\\\$c/T\"";
        QTest::newRow("percent") << "/opt/100%/T" << "\"/opt/100%%/T\"";
        QTest::newRow("backslash") << "/opt/a\\b/T" << "\"/opt/a\\\\\\\\b/T\"";
    }
    void desktopExecQuoting()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(shell::desktopExec(program), exec);
    }

    void hostSettings_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("url");
        QTest::newRow("name") << "descargas.example.net" << "https://descargas.example.net/TRONVEX.EX_";
        QTest::newRow("name and port") << "127.0.0.1:8443" << "https://127.0.0.1:8443/TRONVEX.EX_";
        QTest::newRow("blanks around") << "  dl.example.net " << "https://dl.example.net/TRONVEX.EX_";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("a path") << "dl.example.net/otro" << "";
        QTest::newRow("user info") << "user@dl.example.net" << "";
        QTest::newRow("a query") << "dl.example.net?x=1" << "";
        QTest::newRow("a scheme") << "http://dl.example.net" << "";
    }
    void hostSettings()
    {
        QFETCH(QString, host);
        QFETCH(QString, url);
        QCOMPARE(http::httpsUrl(host, QStringLiteral("/TRONVEX.EX_")).toString(), url);
    }

private:
    QString launcher() const { return program_ + QStringLiteral("/TRONVEX.EXE"); }

    static void writeFile(const QString& path, const QByteArray& data)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }

    void hosts(const QString& one, const QString& two)
    {
        settings::setDeployment(QStringLiteral("download_host1"), one);
        settings::setDeployment(QStringLiteral("download_host2"), two);
    }

    // Clicks "Actualizar" through the log-in dialog's menu handler, answers OK, and lets the
    // update window run; `watch` sees the window before its download starts. True when the
    // messages after the question are exactly `failure` (none when empty).
    bool runUpdate(const std::function<void(QDialog*)>& watch = {}, const QString& failure = QString())
    {
        bool opened = false;
        ui::test::queueAnswer(ui::Answer::Ok);
        ui::test::queueDialogAction([&](QDialog* d) {
            opened = d->objectName() == QLatin1String("update") && d->windowTitle() == QStringLiteral("Actualización");
            if (watch) watch(d);
        });
        if (!core::invokeMenuHandler(QStringLiteral("b_actua"))) return false;
        if (!opened) return false;
        if (ui::test::unansweredDialogs() != 0) return false;
        if (settings::get(QStringLiteral("tronvex"), QStringLiteral("PLEXA"), QStringLiteral("version")) != QLatin1String("0.0.0.0"))
            return false;
        QStringList expected{kQuestion};
        if (!failure.isEmpty()) expected << failure;
        if (testenv::messageTexts() != expected) {
            qWarning() << "messages:" << testenv::messageTexts();
            return false;
        }
        const auto& m = ui::test::messages();
        if (!failure.isEmpty()
            && (m.back().title != QStringLiteral("Actualización Orvanta") || m.back().icon != ui::Icon::Warning))
            return false;
        return true;
    }

    void expectInstalled(const QByteArray& body)
    {
        QCOMPARE(readFile(launcher()), body);
        QVERIFY(QFileInfo(launcher()).isExecutable());
        QVERIFY(!QFile::exists(program_ + QStringLiteral("/TRONVEX.EX_")));
        QCOMPARE(QDir(program_).entryList(QDir::Files), QStringList{QStringLiteral("TRONVEX.EXE")});  // no temporary left
        const QString link = shell::shortcutPath(desktop_, QStringLiteral("PLEXA"));
        QVERIFY(QString::fromUtf8(readFile(link)).contains(QStringLiteral("Exec=\"") + launcher() + QStringLiteral("\"\n")));
        QCOMPARE(started_, QStringList{launcher()});
        QCOMPARE(ui::test::endCount(), 1);
    }

    void expectNothingInstalled()
    {
        QCOMPARE(readFile(launcher()), QByteArray("old launcher"));
        QCOMPARE(QDir(program_).entryList(QDir::Files), QStringList{QStringLiteral("TRONVEX.EXE")});
        QVERIFY(!QFile::exists(shell::shortcutPath(desktop_, QStringLiteral("PLEXA"))));
        QVERIFY(started_.isEmpty());
        QCOMPARE(ui::test::endCount(), 0);
    }

    testenv::TestCa ca_;
    std::unique_ptr<testenv::Env> env_;
    QString program_, desktop_;
    QByteArray savedHome_, savedDataHome_;
    QStringList started_;
    bool startWorks_ = true;
};

QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
