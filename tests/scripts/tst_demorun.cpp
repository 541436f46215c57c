// scripts/demo.sh --odbc (what scripts/run.sh --odbc runs once the program is built), its copies
// of the program ones that type their own log-in (tests/fixtures/demo_copy), its server on
// 127.1.1.1 at a port of the test's: the server lives as long as any copy that uses it, the
// program's restart of itself after a mistyped data code and a second run of the same folder
// included, and stops after the last; a port another folder's server answers on is said, and
// the next one taken and saved.
#include "support/rawtds.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {
const QString kAddress = QStringLiteral("127.1.1.1");
// What the run that started the server says once its own copy has ended and others remain.
const QString kRunsOn = QStringLiteral("runs on until every copy of the program using it has ended");
// A bound on waits that end long before it, unless what they wait for never comes.
constexpr int kLong = 120000;

// True once process `pid` has ended: gone, or a zombie its parent has not reaped yet.
bool ended(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return true;
    const QByteArray stat = f.readAll();
    const qsizetype name = stat.lastIndexOf(')');
    return name < 0 || stat.mid(name + 2, 1) == "Z";
}

bool answers(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(kAddress, port);
    return s.waitForConnected(10000);
}

// One run of scripts/demo.sh --odbc in a demo folder: its copies type the data codes given,
// one a copy, each once its gate type-N is open, and end once end-N is.
class DemoRun {
public:
    DemoRun(const QString& folder, const QString& name, quint16 port, const QString& codes)
        : folder_(folder), log_(folder + QLatin1Char('/') + name + QStringLiteral(".log")),
          gates_(folder + QLatin1Char('/') + name + QStringLiteral("-gates"))
    {
        QDir().mkpath(gates_);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PLEXA_LOCAL_DB"), folder + QStringLiteral("/plexa-demo.db"));
        env.insert(QStringLiteral("PLEXA_SETTINGS_DIR"), settings());
        env.insert(QStringLiteral("PLEXA_DEMO_ADDRESS"), kAddress);
        env.insert(QStringLiteral("PLEXA_DEMO_PORT"), QString::number(port));
        env.insert(QStringLiteral("PLEXA_DEMO_PROGRAM"), QStringLiteral(PLEXA_DEMO_COPY));
        env.insert(QStringLiteral("PLEXA_DEMO_STANDIN"), QStringLiteral(PLEXA_STANDIN));
        env.insert(QStringLiteral("PLEXA_DEMO_PLAYS"), QStringLiteral("2000"));
        env.insert(QStringLiteral("PLEXA_COPY_LOG"), log_);
        env.insert(QStringLiteral("PLEXA_COPY_CODES"), codes);
        env.insert(QStringLiteral("PLEXA_COPY_GATES"), gates_);
        script_.setProcessEnvironment(env);
    }
    // Stops what a failed case left: its copies, then the script, whose stop ends its server.
    ~DemoRun()
    {
        for (qint64 pid : copies())
            if (!ended(pid)) ::kill(pid_t(pid), SIGTERM);
        if (script_.state() != QProcess::NotRunning) {
            for (qint64 pid : copies()) (void)QTest::qWaitFor([pid] { return ended(pid); }, kLong);
            script_.terminate();
            script_.waitForFinished(kLong);
        }
    }

    QString settings() const { return folder_ + QStringLiteral("/settings"); }
    void start()
    {
        script_.start(QStringLiteral("bash"), {QStringLiteral(PLEXA_SOURCE_DIR "/scripts/demo.sh"), QStringLiteral("--odbc")});
    }
    void open(const QString& gate)
    {
        QFile f(gates_ + QLatin1Char('/') + gate);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    bool finished() const { return script_.state() == QProcess::NotRunning; }
    bool waitForFinished() { return QTest::qWaitFor([this] { return finished(); }, kLong); }
    int exitCode() const { return script_.exitStatus() == QProcess::NormalExit ? script_.exitCode() : -1; }
    QString output()
    {
        out_ += QString::fromUtf8(script_.readAllStandardOutput());
        return out_;
    }
    QString errors()
    {
        err_ += QString::fromUtf8(script_.readAllStandardError());
        return err_;
    }

    // The copies' log: what each copy started saw and did, without the start lines.
    QStringList seen() const
    {
        QStringList out;
        for (const QString& line : lines())
            if (!line.startsWith(QLatin1String("start "))) out << line;
        return out;
    }
    QList<qint64> copies() const
    {
        QList<qint64> pids;
        for (const QString& line : lines())
            if (line.startsWith(QLatin1String("start "))) pids << line.section(QLatin1Char(' '), 2, 2).toLongLong();
        return pids;
    }

private:
    QStringList lines() const
    {
        QFile f(log_);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString folder_, log_, gates_;
    QProcess script_;
    QString out_, err_;
};
} // namespace

class TestDemoRun : public QObject {
    Q_OBJECT
    // The demo folder of the first two cases: its database is made once.
    QTemporaryDir folder_;

private slots:
    void aMistypedLogInKeepsTheServerForTheRestartedCopy()
    {
        const quint16 port = testenv::freePort();
        DemoRun run(folder_.path(), QStringLiteral("restart"), port, QStringLiteral("NOPE,DEMO"));
        run.open(QStringLiteral("type-1"));
        run.open(QStringLiteral("end-2"));
        run.start();
        // The wrong data code restarted the program: a new copy, the first one ended. The run
        // waits on (its end would take the server, and its output, from the new copy).
        QVERIFY(QTest::qWaitFor([&] { return (run.copies().size() == 2 && ended(run.copies().at(0))) || run.finished(); }, kLong));
        QVERIFY(QTest::qWaitFor([&] { return run.output().contains(kRunsOn) || run.finished(); }, kLong));
        QVERIFY2(!run.finished(), qPrintable(run.output() + run.errors()));
        QVERIFY(answers(port));

        run.open(QStringLiteral("type-2"));
        QVERIFY(run.waitForFinished());
        QCOMPARE(run.exitCode(), 0);
        QCOMPARE(run.seen(), QStringList({QStringLiteral("Datos de conexión no son válidos."), QStringLiteral("logged in")}));
        // The last copy ended before the server, which is gone with the run.
        QVERIFY(ended(run.copies().at(1)));
        QVERIFY(!answers(port));
        QVERIFY(!QFile::exists(run.settings() + QStringLiteral("/demo-server")));
    }

    void aSecondRunOfTheFolderSharesItsServer()
    {
        const quint16 port = testenv::freePort();
        DemoRun first(folder_.path(), QStringLiteral("first"), port, QStringLiteral("DEMO"));
        DemoRun second(folder_.path(), QStringLiteral("second"), port, QStringLiteral("DEMO"));
        first.open(QStringLiteral("type-1"));
        second.open(QStringLiteral("end-1"));
        first.start();
        QVERIFY(QTest::qWaitFor([&] { return first.seen().contains(QStringLiteral("logged in")) || first.finished(); }, kLong));
        second.start();
        QVERIFY(QTest::qWaitFor([&] { return !second.copies().isEmpty() || second.finished(); }, kLong));
        QVERIFY2(second.output().contains(QStringLiteral("already runs on %1:%2: this copy shares it").arg(kAddress).arg(port)),
                 qPrintable(second.output() + second.errors()));

        // The copy of the run that started the server ends; the other copy still uses it.
        first.open(QStringLiteral("end-1"));
        QVERIFY(QTest::qWaitFor([&] { return ended(first.copies().at(0)) || first.finished(); }, kLong));
        QVERIFY(QTest::qWaitFor([&] { return first.output().contains(kRunsOn) || first.finished(); }, kLong));
        QVERIFY2(!first.finished(), qPrintable(first.output() + first.errors()));

        second.open(QStringLiteral("type-1"));
        QVERIFY(second.waitForFinished());
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.seen(), QStringList({QStringLiteral("logged in")}));
        QVERIFY(first.waitForFinished());
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(!answers(port));
    }

    void anotherFoldersServerOnThePortIsSaidAndTheNextPortTaken()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress(kAddress)));
        const quint16 port = other.serverPort();
        const QTemporaryDir clone;
        DemoRun run(clone.path(), QStringLiteral("taken"), port, QStringLiteral("DEMO"));
        run.open(QStringLiteral("type-1"));
        run.open(QStringLiteral("end-1"));
        run.start();
        QVERIFY(run.waitForFinished());
        QCOMPARE(run.exitCode(), 0);
        QCOMPARE(run.seen(), QStringList({QStringLiteral("logged in")}));
        const QString said = run.errors();
        QVERIFY2(said.contains(QStringLiteral("%1:%2 already answers").arg(kAddress).arg(port)), qPrintable(said));
        // The saved server names the port the demo's server took.
        const int taken = QSettings(run.settings() + QStringLiteral("/vbplx.ini"), QSettings::IniFormat)
                              .value(QStringLiteral("parsys/cox_port"))
                              .toInt();
        QVERIFY2(taken > port, qPrintable(QString::number(taken)));
        QVERIFY2(run.output().contains(QStringLiteral("on %1:%2").arg(kAddress).arg(taken)), qPrintable(run.output()));
    }
};

QTEST_MAIN(TestDemoRun)
#include "tst_demorun.moc"
