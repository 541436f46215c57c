// The stand-in answering as a SQL Server on loopback: the program's ODBC provider through
// FreeTDS against the TDS front.
#include "support/tdsfixture.h"

using db::DataType;

namespace {
const server::Registrar reg([] {
    using namespace server;
    registerProcedure(QStringLiteral("tdsecho"), {{in(DataType::Integer), out(DataType::Integer)}}, [](Call& c) {
        c.setOutput(1, c.integer(0) * 2);
        c.setReturn(int(c.integer(0)) + 1);
    });
});
} // namespace

class TestTds : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        env_ = std::make_unique<testenv::Env>();
        tds_ = std::make_unique<testenv::TdsFixture>(*env_);
    }
    void cleanup()
    {
        tds_.reset();
        env_.reset();
    }

    void callWithOutputAndReturn()
    {
        tds_->logIn(QStringLiteral("G01"), QStringLiteral("GRUPO UNO"));
        core::Call c(QStringLiteral("tdsecho"));
        c.ret().in(QStringLiteral("p1"), DataType::Integer, 21).out(QStringLiteral("p2"), DataType::Integer);
        QVERIFY2(c.run(), qPrintable(c.error().text));
        QCOMPARE(c.returnValue().toInt(), 22);
        QCOMPARE(c.output(QStringLiteral("p2")).toInt(), 42);
    }

private:
    std::unique_ptr<testenv::Env> env_;
    std::unique_ptr<testenv::TdsFixture> tds_;
};

QTEST_MAIN(TestTds)
#include "tst_tds.moc"
