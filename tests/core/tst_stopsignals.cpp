// SIGINT and SIGTERM end the program once, on its event loop, however many came together:
// the socket the handler writes to is read empty, never blocks the handler, keeps errno
// for the code the signal interrupted, and is not passed to the programs it starts.
#include "core/stopsignals.h"
#include "platform/ui/ui.h"

#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>

class TestStopSignals : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ui::test::enable();
        QVERIFY(core::endOnStopSignals(*QCoreApplication::instance()));
    }
    void init() { ui::test::reset(); }

    void theSocketNeitherBlocksNorIsInherited()
    {
        const auto [readEnd, writeEnd] = core::stopSignalSocket();
        for (const int fd : {readEnd, writeEnd}) {
            QVERIFY(fd >= 0);
            QVERIFY(::fcntl(fd, F_GETFL) & O_NONBLOCK);
            QVERIFY(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
        }
    }

    void aSignalEndsTheProgramOnce_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("socketFull");
        QTest::newRow("SIGTERM") << SIGTERM << false;
        QTest::newRow("SIGINT") << SIGINT << false;
        // The handler's write fails: what it leaves in errno is the interrupted code's.
        QTest::newRow("SIGTERM after a burst that filled the socket") << SIGTERM << true;
    }
    void aSignalEndsTheProgramOnce()
    {
        QFETCH(int, signal);
        QFETCH(bool, socketFull);
        const auto [readEnd, writeEnd] = core::stopSignalSocket();
        if (socketFull) {
            const QByteArray burst(4096, '\1');
            while (::send(writeEnd, burst.constData(), burst.size(), MSG_DONTWAIT) > 0) {}
            QCOMPARE(errno, EAGAIN);
        }
        errno = EDOM;
        QCOMPARE(::raise(signal), 0);
        QCOMPARE(errno, EDOM);
        QTRY_COMPARE(ui::test::endCount(), 1);
        QCOMPARE(ui::test::lastEndCode(), 0);
        // Nothing is left for the loop to find again.
        char byte = 0;
        QCOMPARE(::recv(readEnd, &byte, 1, MSG_PEEK | MSG_DONTWAIT), ssize_t(-1));
        QCOMPARE(errno, EAGAIN);
    }
};

QTEST_MAIN(TestStopSignals)
#include "tst_stopsignals.moc"
