// The plexa-standin server as an operator starts it: its limit of links taken from the
// command line, and a limit that is no number refused before it serves.
#include "server/server.h"
#include "support/rawtds.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace testenv;

namespace {
// A port of loopback free at the moment.
quint16 freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}
} // namespace

class TestStandin : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    QStringList arguments(quint16 port, const QString& maxLinks) const
    {
        return {QStringLiteral("--db"), dir_.filePath(QStringLiteral("standin.db")), QStringLiteral("--listen"),
                QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--max-links"), maxLinks};
    }

private slots:
    void maxLinksFromTheCommandLine()
    {
        const quint16 port = freePort();
        QProcess standin;
        standin.start(QStringLiteral(PLEXA_STANDIN), arguments(port, QStringLiteral("1")));
        QVERIFY(standin.waitForStarted(10000));
        QVERIFY(standin.waitForReadyRead(60000));
        QVERIFY(standin.readAllStandardOutput().contains("serving"));
        {
            RawTds first(port);
            QVERIFY(first.logIn(QString::fromLatin1(server::demo::kLogin), QString::fromLatin1(server::demo::kPassword)));
            RawTds second(port);
            QByteArray reply;
            QVERIFY(second.readMessage(reply));
            QCOMPARE(readReply(reply).errors, QList<int>{17809});
            QVERIFY(second.closedWithin(3000));
        }
        standin.terminate();
        QVERIFY(standin.waitForFinished(10000));
        QCOMPARE(standin.exitCode(), 0);
    }

    void maxLinksNotANumberIsRefused_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("zero") << QStringLiteral("0");
        QTest::newRow("words") << QStringLiteral("many");
        QTest::newRow("negative") << QStringLiteral("-5");
    }
    void maxLinksNotANumberIsRefused()
    {
        QFETCH(QString, value);
        QProcess standin;
        standin.start(QStringLiteral(PLEXA_STANDIN), arguments(freePort(), value));
        QVERIFY(standin.waitForFinished(30000));
        QCOMPARE(standin.exitCode(), 2);
        QVERIFY(standin.readAllStandardError().contains("--max-links"));
    }
};

QTEST_GUILESS_MAIN(TestStandin)
#include "tst_standin.moc"
