// The test programs' watchdog: a program whose function hangs after others have run is stopped
// at its deadline, before ctest's limit, with the function and row that hung named.
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

class TestWatchdog : public QObject {
    Q_OBJECT

private slots:
    void aHangIsNamedAtTheDeadline()
    {
        constexpr int kDeadline = 3;
        QProcess hung;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PLEXA_TEST_DEADLINE"), QString::number(kDeadline));
        hung.setProcessEnvironment(env);
        hung.setProgram(QStringLiteral(PLEXA_HUNG_CASE));
        QElapsedTimer ran;
        ran.start();
        hung.start();
        QVERIFY2(hung.waitForStarted(), qPrintable(hung.errorString()));
        // Far within ctest's limit, however loaded the machine.
        const bool ended = hung.waitForFinished(150000);
        if (!ended) {
            hung.kill();
            hung.waitForFinished();
        }
        const QString out = QString::fromLocal8Bit(hung.readAllStandardOutput() + hung.readAllStandardError());
        QVERIFY2(ended, qPrintable(out));
        QVERIFY2(ran.elapsed() >= kDeadline * 1000, qPrintable(QString::number(ran.elapsed())));
        QVERIFY(hung.exitStatus() == QProcess::CrashExit || hung.exitCode() != 0);
        QVERIFY2(out.contains(QStringLiteral("PASS   : HungCase::waitsForever(the row that ends)")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("FAIL!  : waitsForever(the row that hangs) still running 3 s")),
                 qPrintable(out));
    }
};

QTEST_GUILESS_MAIN(TestWatchdog)
#include "tst_watchdog.moc"
