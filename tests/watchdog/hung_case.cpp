// A test program for the watchdog's test: the first row of its function ends, the second never
// does.
#include <QEventLoop>
#include <QtTest>

class HungCase : public QObject {
    Q_OBJECT

private slots:
    void waitsForever_data()
    {
        QTest::addColumn<bool>("hangs");
        QTest::newRow("the row that ends") << false;
        QTest::newRow("the row that hangs") << true;
    }
    void waitsForever()
    {
        QFETCH(bool, hangs);
        if (!hangs) return;
        // Nothing ever quits this loop.
        QEventLoop().exec();
        QFAIL("the loop ended");
    }
};

QTEST_GUILESS_MAIN(HungCase)
#include "hung_case.moc"
