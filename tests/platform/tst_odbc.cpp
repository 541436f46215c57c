// The ODBC backend through the public data objects: against the SQLite ODBC driver on a file
// in a temporary folder, and against FreeTDS for what must fail before reaching a server. The
// thread the backend runs on, with a scripted backend in the driver's place.

#include "platform/db/command.h"
#include "platform/db/connection.h"
#include "platform/db/ownthread.h"
#include "platform/ui/ui.h"
#include "support/within.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

namespace {

struct Arg {
    db::DataType type;
    QVariant value;
    int size = 0;
};

const QString kPassword = QStringLiteral("Pw-Secret-42");

bool isIntegerType(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt || t == QMetaType::ULongLong;
}

// What a scripted backend does and saw, shared with the case (the backend itself belongs to
// its connection). A command "hold" runs until the case lets it go or a cancel comes.
struct Script {
    std::mutex lock;
    std::condition_variable changed;
    QStringList ran;  // the commands, in the order they started
    bool holding = false, letGo = false, cancelled = false;
    int opens = 0, cancels = 0;
    std::thread::id cancelledOn;
    // An open when `failOpen`, and a command "fail", fail with `error` (none: the driver says
    // nothing), written before `midway` runs.
    bool failOpen = false;
    db::Error error;
    std::function<void()> midway;

    bool isHolding()
    {
        std::lock_guard hold(lock);
        return holding;
    }
    void release()
    {
        std::lock_guard hold(lock);
        letGo = true;
        changed.notify_all();
    }
    QStringList commands()
    {
        std::lock_guard hold(lock);
        return ran;
    }
};

class Scripted final : public db::ProviderConnection {
public:
    explicit Scripted(std::shared_ptr<Script> script) : s_(std::move(script)) {}

    bool open(const db::ConnectionProperties&, db::Error& err) override
    {
        {
            std::lock_guard hold(s_->lock);
            ++s_->opens;
        }
        if (!s_->failOpen) return open_ = true;
        return fail(err);
    }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    bool setCatalog(const QString&, db::Error&) override { return true; }
    bool execute(const QString& text, db::CommandType, db::ParameterList&, int, std::vector<db::RecordsetPtr>&,
                 db::Error& err) override
    {
        if (text == QLatin1String("fail")) return fail(err);
        std::unique_lock hold(s_->lock);
        s_->ran << text;
        if (text != QLatin1String("hold")) return true;
        s_->holding = true;
        s_->changed.notify_all();
        s_->changed.wait(hold, [&] { return s_->letGo || s_->cancelled; });
        s_->holding = false;
        if (!std::exchange(s_->cancelled, false)) return true;
        err = {-1, QStringLiteral("Operation canceled"), QStringLiteral("HY008"), true};
        return false;
    }
    bool beginTrans(db::Error&) override { return true; }
    bool commitTrans(db::Error&) override { return true; }
    bool rollbackTrans(db::Error&) override { return true; }
    void cancel() override
    {
        std::lock_guard hold(s_->lock);
        ++s_->cancels;
        s_->cancelledOn = std::this_thread::get_id();
        s_->cancelled = true;
        s_->changed.notify_all();
    }

private:
    bool fail(db::Error& err)
    {
        err = s_->error;
        if (s_->midway) s_->midway();
        return false;
    }

    std::shared_ptr<Script> s_;
    bool open_ = false;
};

// A command made of `own` from a thread of its own. The thread is left to itself: a request
// never answered keeps it, and the case fails instead of waiting for it.
struct Made {
    std::atomic<bool> answered{false};
    bool ok = false;
};
std::shared_ptr<Made> makeCommand(db::ProviderConnection& own, const QString& text)
{
    auto made = std::make_shared<Made>();
    std::thread([&own, text, made] {
        db::ParameterList params;
        std::vector<db::RecordsetPtr> results;
        db::Error err;
        made->ok = own.execute(text, db::CommandType::Text, params, 0, results, err);
        made->answered.store(true, std::memory_order_release);
    }).detach();
    return made;
}

bool comes(const std::function<bool()>& done) { return testenv::within(60000, done); }

// A connection's own thread over a scripted backend, kept busy by a command "hold" made from a
// thread of its own. Every hold is let go once the case ends, passed or not, so that the
// thread can be stopped.
struct HeldLine {
    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::unique_ptr<db::ProviderConnection> own = db::onItsOwnThread(std::make_unique<Scripted>(script));
    std::shared_ptr<Made> held;

    ~HeldLine() { script->release(); }
    bool hold()
    {
        held = makeCommand(*own, QStringLiteral("hold"));
        return comes([&] { return script->isHolding(); });
    }
    // The command `text`, made from a thread of its own once it waits its turn; null when it
    // never does.
    std::shared_ptr<Made> queue(const QString& text)
    {
        const int ahead = db::test::waitingRequests(*own);
        auto made = makeCommand(*own, text);
        return comes([&] { return db::test::waitingRequests(*own) == ahead + 1; }) ? made : nullptr;
    }
};

} // namespace

class TestOdbc : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensAndClosesSqliteFile();
    void roundTripsEveryType_data();
    void roundTripsEveryType();
    void bindsSeveralParametersAndKeepsRowOrder();
    void recordsSqlErrors_data();
    void recordsSqlErrors();
    void refusesInvalidProcedureName();
    void refusesInvalidDefaultDatabase();
    void endsTransactions_data();
    void endsTransactions();
    void refusesInvalidConnectionValues_data();
    void refusesInvalidConnectionValues();
    void failsAgainstClosedPort();
    void readsBoundedResultsInBlocks_data();
    void readsBoundedResultsInBlocks();
    void refusesAValueLongerThanItsColumn_data();
    void refusesAValueLongerThanItsColumn();
    void readsBlocksOfEveryShapeOnOneConnection();

    void requestsFromSeveralThreadsAreServedInOrder();
    void aCancelReachesTheRequestServedFromAThreadOfItsOwn();
    void aRequestCancelledWhileItWaitsItsTurnIsNeverSent();
    void aRefusalLeavesTheRunningRequestItsOwnError_data();
    void aRefusalLeavesTheRunningRequestItsOwnError();
    void aThreadThatCannotStartIsARecordedError();

private:
    QString dbFile() const { return dir_->filePath(QStringLiteral("odbc.db")); }
    bool openSqlite(db::Connection& c);
    // Opens conn_ again, reading bounded result sets in blocks or not (the SQLite driver's
    // declared sizes are hints: it sends longer values than it declares).
    bool reopenSqlite(bool blocks);
    // Table `b` of `rows` rows: code VARCHAR(4) 'c000'…, n INTEGER 0…, note TEXT 'nota 0'….
    bool makeRows(int rows);
    db::RecordsetPtr run(db::Connection& c, const QString& sql, const std::vector<Arg>& args = {},
                         db::Error* err = nullptr);
    int count(db::Connection& c, const QString& table);

    std::unique_ptr<QTemporaryDir> dir_;
    db::Connection conn_;
};

void TestOdbc::initTestCase()
{
    // These tests are about the ODBC backend whatever another part of the program installed.
    db::setDefaultBackend(&db::createOdbcBackend);
}

void TestOdbc::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY2(openSqlite(conn_), qPrintable(conn_.lastError().text));
}

void TestOdbc::cleanup()
{
    db::test::failThreadStarts(false);
    db::setDefaultBackend(&db::createOdbcBackend);
    db::test::setBlocksWithAnyDriver(false);
    conn_.close();
    dir_.reset();
}

bool TestOdbc::openSqlite(db::Connection& c)
{
    c.properties().driver = QStringLiteral("SQLite3");
    c.properties().initialCatalog = dbFile();
    c.properties().password = kPassword;
    return c.open();
}

bool TestOdbc::reopenSqlite(bool blocks)
{
    db::test::setBlocksWithAnyDriver(blocks);
    conn_.close();
    return openSqlite(conn_);
}

bool TestOdbc::makeRows(int rows)
{
    return run(conn_, QStringLiteral("CREATE TABLE b (code VARCHAR(4), n INTEGER, note TEXT)"))
        && run(conn_, QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < ? - 1) "
                                     "INSERT INTO b SELECT printf('c%03d', i), i, 'nota ' || i FROM s"),
               {{db::DataType::Integer, rows}})
        && count(conn_, QStringLiteral("b")) == rows;
}

db::RecordsetPtr TestOdbc::run(db::Connection& c, const QString& sql, const std::vector<Arg>& args, db::Error* err)
{
    db::Command cmd;
    cmd.activeConnection = &c;
    cmd.commandType = db::CommandType::Text;
    cmd.commandText = sql;
    int i = 0;
    for (const Arg& a : args)
        cmd.append(QStringLiteral("@p%1").arg(++i), a.type, db::Direction::Input, a.size, a.value);
    db::RecordsetPtr rs = cmd.execute();
    if (err) *err = cmd.error();
    if (!rs && !err) qWarning("%s: %s", qPrintable(sql), qPrintable(cmd.error().text));
    return rs;
}

int TestOdbc::count(db::Connection& c, const QString& table)
{
    const auto rs = run(c, QStringLiteral("SELECT COUNT(*) AS n FROM ") + table);
    return rs && !rs->eof() ? rs->field(QStringLiteral("n")).toInt() : -1;
}

void TestOdbc::opensAndClosesSqliteFile()
{
    QVERIFY(conn_.isOpen());
    QVERIFY(run(conn_, QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20))")));
    QVERIFY(QFile::exists(dbFile()));
    const auto rs = run(conn_, QStringLiteral("SELECT id, name FROM t"));
    QVERIFY(rs);
    QCOMPARE(rs->columns(), QStringList({QStringLiteral("id"), QStringLiteral("name")}));
    QVERIFY(rs->eof());
    // A statement that touches no row is not a failure.
    QVERIFY(run(conn_, QStringLiteral("UPDATE t SET name = 'x' WHERE id = 42")));

    conn_.close();
    QVERIFY(!conn_.isOpen());
    conn_.close();
    QVERIFY(!conn_.isOpen());
    db::Error err;
    QVERIFY(!run(conn_, QStringLiteral("SELECT 1"), {}, &err));
    QVERIFY(!err.reachedServer);

    QVERIFY2(conn_.open(), qPrintable(conn_.lastError().text));
    QCOMPARE(count(conn_, QStringLiteral("t")), 0);
}

void TestOdbc::roundTripsEveryType_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("expected");

    using T = db::DataType;
    const QDateTime stamp = db::dateTimeValue(QDate(2024, 3, 5), QTime(14, 30, 15, 250));
    QString longText;
    for (int i = 0; i < 3000; ++i) longText += QStringLiteral("ñá€\U0001D11E-%1;").arg(i % 10);

    QTest::newRow("tinyint top") << "TINYINT" << int(T::TinyInt) << 0 << QVariant(255) << QVariant(255);
    QTest::newRow("integer min") << "INTEGER" << int(T::Integer) << 0
                                 << QVariant(std::numeric_limits<int>::min()) << QVariant(std::numeric_limits<int>::min());
    QTest::newRow("bigint above 2^31") << "BIGINT" << int(T::BigInt) << 0 << QVariant(5000000000LL) << QVariant(5000000000LL);
    QTest::newRow("bigint large negative") << "BIGINT" << int(T::BigInt) << 0
                                           << QVariant(-9000000000000000000LL) << QVariant(-9000000000000000000LL);
    QTest::newRow("single") << "REAL" << int(T::Single) << 0 << QVariant(3.25) << QVariant(3.25);
    QTest::newRow("single inexact") << "REAL" << int(T::Single) << 0 << QVariant(0.1) << QVariant(double(0.1f));
    QTest::newRow("double") << "DOUBLE" << int(T::Double) << 0 << QVariant(-1234567.890123) << QVariant(-1234567.890123);
    QTest::newRow("char") << "CHAR(10)" << int(T::Char) << 10 << QVariant(QStringLiteral("ABC")) << QVariant(QStringLiteral("ABC"));
    QTest::newRow("varchar spanish") << "VARCHAR(40)" << int(T::VarChar) << 40
                                     << QVariant(QStringLiteral("Conexión ñ")) << QVariant(QStringLiteral("Conexión ñ"));
    QTest::newRow("varchar empty") << "VARCHAR(10)" << int(T::VarChar) << 10 << QVariant(QString(QLatin1String("")))
                                   << QVariant(QString(QLatin1String("")));
    QTest::newRow("long text") << "TEXT" << int(T::VarChar) << 0 << QVariant(longText) << QVariant(longText);
    QTest::newRow("date and time") << "TIMESTAMP" << int(T::Date) << 0 << QVariant(stamp) << QVariant(stamp);
    QTest::newRow("date only") << "TIMESTAMP" << int(T::Date) << 0 << QVariant(QDate(1999, 12, 31))
                               << QVariant(db::dateTimeValue(QDate(1999, 12, 31)));
    QTest::newRow("null varchar") << "VARCHAR(10)" << int(T::VarChar) << 10 << QVariant() << QVariant();
    QTest::newRow("null integer") << "INTEGER" << int(T::Integer) << 0 << QVariant() << QVariant();
    QTest::newRow("null date") << "TIMESTAMP" << int(T::Date) << 0 << QVariant() << QVariant();
}

void TestOdbc::roundTripsEveryType()
{
    QFETCH(QString, column);
    QFETCH(int, type);
    QFETCH(int, size);
    QFETCH(QVariant, input);
    QFETCH(QVariant, expected);

    QVERIFY(run(conn_, QStringLiteral("CREATE TABLE v (Valor %1)").arg(column)));
    QVERIFY(run(conn_, QStringLiteral("INSERT INTO v (Valor) VALUES (?)"), {{db::DataType(type), input, size}}));
    const auto rs = run(conn_, QStringLiteral("SELECT Valor FROM v"));
    QVERIFY(rs);
    QCOMPARE(rs->rowCount(), size_t(1));
    const QVariant actual = rs->field(QStringLiteral("VALOR"));
    QCOMPARE(rs->field(QStringLiteral("valor")), actual);

    if (!expected.isValid()) {
        QVERIFY2(actual.isNull(), qPrintable(actual.toString()));
    } else if (isIntegerType(expected)) {
        QVERIFY2(isIntegerType(actual), actual.typeName());
        QCOMPARE(actual.toLongLong(), expected.toLongLong());
    } else if (expected.typeId() == QMetaType::Double) {
        QCOMPARE(actual.typeId(), int(QMetaType::Double));
        // A real keeps single precision only; the driver may print it with fewer digits.
        if (db::DataType(type) == db::DataType::Single)
            QCOMPARE(float(actual.toDouble()), float(expected.toDouble()));
        else
            QCOMPARE(actual.toDouble(), expected.toDouble());
    } else {
        QCOMPARE(actual.typeId(), expected.typeId());
        QCOMPARE(actual, expected);
    }
}

void TestOdbc::bindsSeveralParametersAndKeepsRowOrder()
{
    QVERIFY(run(conn_, QStringLiteral("CREATE TABLE m (id INTEGER, name VARCHAR(30), at TIMESTAMP, amount DOUBLE)")));
    const QDateTime base = db::dateTimeValue(QDate(2023, 1, 31), QTime(8, 0));
    const QList<int> ids = {3, 1, 5, 2, 4};
    for (int id : ids) {
        QVERIFY(run(conn_, QStringLiteral("INSERT INTO m (id, name, at, amount) VALUES (?, ?, ?, ?)"),
                    {{db::DataType::Integer, id},
                     {db::DataType::VarChar, QStringLiteral("Año %1").arg(id), 30},
                     {db::DataType::Date, base.addDays(id)},
                     {db::DataType::Double, id * 1.5}}));
    }
    const auto rs = run(conn_, QStringLiteral("SELECT id, name, at, amount FROM m WHERE id >= ? ORDER BY id DESC"),
                        {{db::DataType::Integer, 2}});
    QVERIFY(rs);
    for (int id = 5; id >= 2; --id) {
        QVERIFY(!rs->eof());
        QCOMPARE(rs->field(QStringLiteral("ID")).toInt(), id);
        QCOMPARE(rs->field(QStringLiteral("Name")).toString(), QStringLiteral("Año %1").arg(id));
        QCOMPARE(rs->field(QStringLiteral("AT")).toDateTime(), base.addDays(id));
        QCOMPARE(rs->field(QStringLiteral("amount")).toDouble(), id * 1.5);
        rs->moveNext();
    }
    QVERIFY(rs->eof());
}

void TestOdbc::recordsSqlErrors_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("unknown table") << "SELECT * FROM no_such_table";
    QTest::newRow("syntax") << "SELEC 1";
    QTest::newRow("constraint") << "INSERT INTO u (id) VALUES (1)";
}

void TestOdbc::recordsSqlErrors()
{
    QFETCH(QString, sql);
    QVERIFY(run(conn_, QStringLiteral("CREATE TABLE u (id INTEGER PRIMARY KEY)")));
    QVERIFY(run(conn_, QStringLiteral("INSERT INTO u (id) VALUES (1)")));

    db::Command cmd;
    cmd.activeConnection = &conn_;
    cmd.commandType = db::CommandType::Text;
    cmd.commandText = sql;
    QVERIFY(!cmd.execute());
    QVERIFY(cmd.error().isSet());
    QVERIFY(!cmd.error().text.isEmpty());
    QCOMPARE(cmd.error().sqlState.size(), 5);
    QVERIFY(cmd.error().reachedServer);

    // The connection stays usable after a failed statement.
    QCOMPARE(count(conn_, QStringLiteral("u")), 1);
}

void TestOdbc::refusesInvalidProcedureName()
{
    QVERIFY(run(conn_, QStringLiteral("CREATE TABLE keep (id INTEGER)")));
    db::Command cmd;
    cmd.activeConnection = &conn_;
    cmd.commandType = db::CommandType::StoredProcedure;
    cmd.commandText = QStringLiteral("p_x; DROP TABLE keep");
    cmd.append(QStringLiteral("@id"), db::DataType::Integer, db::Direction::Input, 0, 1);
    QVERIFY(!cmd.execute());
    QVERIFY(cmd.error().isSet());
    QVERIFY(!cmd.error().reachedServer);
    QCOMPARE(count(conn_, QStringLiteral("keep")), 0);
}

void TestOdbc::refusesInvalidDefaultDatabase()
{
    QVERIFY(!conn_.setDefaultDatabase(QStringLiteral("x]; DROP TABLE y")));
    QVERIFY(conn_.lastError().isSet());
    QVERIFY(!conn_.lastError().reachedServer);
    QCOMPARE(conn_.defaultDatabase(), dbFile());
    QVERIFY(conn_.isOpen());
}

void TestOdbc::endsTransactions_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("rolled back") << "rollback" << QStringList{QStringLiteral("after")};
    QTest::newRow("committed") << "commit" << QStringList{QStringLiteral("after"), QStringLiteral("inside")};
    QTest::newRow("closed while open") << "close" << QStringList{};
}

void TestOdbc::endsTransactions()
{
    QFETCH(QString, ending);
    QFETCH(QStringList, kept);
    QVERIFY(run(conn_, QStringLiteral("CREATE TABLE tx (name VARCHAR(10))")));

    QVERIFY2(conn_.beginTrans(), qPrintable(conn_.lastError().text));
    QVERIFY(run(conn_, QStringLiteral("INSERT INTO tx (name) VALUES (?)"), {{db::DataType::VarChar, QStringLiteral("inside"), 10}}));
    if (ending == QLatin1String("close")) {
        conn_.close();
    } else {
        const bool ok = ending == QLatin1String("commit") ? conn_.commitTrans() : conn_.rollbackTrans();
        QVERIFY2(ok, qPrintable(conn_.lastError().text));
        QCOMPARE(count(conn_, QStringLiteral("tx")), ending == QLatin1String("commit") ? 1 : 0);
        // Back in autocommit: this row survives the reconnection below.
        QVERIFY(run(conn_, QStringLiteral("INSERT INTO tx (name) VALUES ('after')")));
        conn_.close();
    }

    QVERIFY2(openSqlite(conn_), qPrintable(conn_.lastError().text));
    const auto rs = run(conn_, QStringLiteral("SELECT name FROM tx ORDER BY name"));
    QVERIFY(rs);
    QStringList names;
    for (; !rs->eof(); rs->moveNext()) names << rs->field(QStringLiteral("NAME")).toString();
    QCOMPARE(names, kept);
}

void TestOdbc::refusesInvalidConnectionValues_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");  // "@" stands for the listening port
    QTest::addColumn<QString>("catalog");
    QTest::addColumn<QString>("user");

    QTest::newRow("host with separator") << "a;b" << "@" << "plexa" << "sa";
    QTest::newRow("host injecting a key") << "127.0.0.1;PORT=@" << "1" << "plexa" << "sa";
    QTest::newRow("host with a port") << "127.0.0.1,@" << "@" << "plexa" << "sa";
    QTest::newRow("host with an instance") << "127.0.0.1\\inst" << "@" << "plexa" << "sa";
    QTest::newRow("empty host") << "" << "@" << "plexa" << "sa";
    QTest::newRow("port with letters") << "127.0.0.1" << "12x" << "plexa" << "sa";
    QTest::newRow("port with trailing letter") << "127.0.0.1" << "@x" << "plexa" << "sa";
    QTest::newRow("port out of range") << "127.0.0.1" << "70000" << "plexa" << "sa";
    QTest::newRow("port zero") << "127.0.0.1" << "0" << "plexa" << "sa";
    QTest::newRow("catalog with bracket") << "127.0.0.1" << "@" << "x]y" << "sa";
    QTest::newRow("catalog with brace") << "127.0.0.1" << "@" << "x};UID={sa" << "sa";
    QTest::newRow("catalog too long") << "127.0.0.1" << "@" << QString(129, QLatin1Char('c')) << "sa";
    QTest::newRow("user with control character") << "127.0.0.1" << "@" << "plexa" << "sa\x01";
}

void TestOdbc::refusesInvalidConnectionValues()
{
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, catalog);
    QFETCH(QString, user);

    // Had a value slipped through to the driver, it would have connected here.
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    const QString listening = QString::number(listener.serverPort());

    db::Connection c;
    c.properties().server = QString(host).replace(QLatin1Char('@'), listening);
    c.properties().port = QString(port).replace(QLatin1Char('@'), listening);
    c.properties().initialCatalog = catalog;
    c.properties().userId = user;
    c.properties().password = kPassword;
    c.properties().connectionTimeout = 2;

    QVERIFY(!c.open());
    QVERIFY(!c.isOpen());
    QVERIFY(c.lastError().isSet());
    QVERIFY(!c.lastError().reachedServer);
    QVERIFY(!c.lastError().text.contains(kPassword));
    listener.waitForNewConnection(100);
    QVERIFY(!listener.hasPendingConnections());
}

void TestOdbc::failsAgainstClosedPort()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    db::Connection c;
    c.properties().server = QStringLiteral("127.0.0.1");
    c.properties().port = QString::number(port);
    c.properties().initialCatalog = QStringLiteral("plexa");
    c.properties().userId = QStringLiteral("sa");
    c.properties().password = kPassword;
    c.properties().connectionTimeout = 3;

    QVERIFY(!c.open());
    QVERIFY(!c.isOpen());
    const db::Error& err = c.lastError();
    QVERIFY(err.number != 0 || !err.text.isEmpty());
    QVERIFY(!err.reachedServer);
    QVERIFY(!err.text.contains(kPassword));
}

// Which way a result set is read: a block of rows at a time when every column has a bounded
// size and the driver's sizes are trusted, else a row at a time; either way every row whole.
void TestOdbc::readsBoundedResultsInBlocks_data()
{
    QTest::addColumn<bool>("blocks");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<bool>("inBlocks");
    QTest::newRow("bounded columns") << true << "code, n" << true;
    QTest::newRow("a text of no bound") << true << "code, n, note" << false;
    QTest::newRow("the driver's sizes not trusted") << false << "code, n" << false;
}

void TestOdbc::readsBoundedResultsInBlocks()
{
    QFETCH(bool, blocks);
    QFETCH(QString, columns);
    QFETCH(bool, inBlocks);
    const int rows = 600;
    QVERIFY(makeRows(rows));
    QVERIFY2(reopenSqlite(blocks), qPrintable(conn_.lastError().text));

    db::test::resetFetchCounts();
    const auto rs = run(conn_, QStringLiteral("SELECT %1 FROM b ORDER BY n").arg(columns));
    QVERIFY(rs);
    const db::test::FetchCounts counts = db::test::fetchCounts();
    QCOMPARE(counts.blockSets, qint64(inBlocks ? 1 : 0));
    QCOMPARE(counts.blockRows, qint64(inBlocks ? rows : 0));
    QCOMPARE(counts.blocks, qint64(inBlocks ? (rows + db::kOdbcBlockRows - 1) / db::kOdbcBlockRows : 0));
    QCOMPARE(counts.rowSets, qint64(inBlocks ? 0 : 1));
    QCOMPARE(counts.rowRows, qint64(inBlocks ? 0 : rows));

    QCOMPARE(int(rs->rowCount()), rows);
    for (int i = 0; i < rows; ++i, rs->moveNext()) {
        QCOMPARE(rs->field(QStringLiteral("code")).toString(), QStringLiteral("c%1").arg(i, 3, 10, QLatin1Char('0')));
        QCOMPARE(rs->field(QStringLiteral("n")).toInt(), i);
        if (columns.contains(QLatin1String("note")))
            QCOMPARE(rs->field(QStringLiteral("note")).toString(), QStringLiteral("nota %1").arg(i));
    }
}

// A value longer than its column declares comes cut into its block's buffer: the call fails
// with the field named, and no row of it is kept. Read a row at a time it comes whole.
void TestOdbc::refusesAValueLongerThanItsColumn_data()
{
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("value");
    QTest::newRow("first row, one character over") << 0 << "c0000";
    QTest::newRow("last row of the first block") << int(db::kOdbcBlockRows) - 1 << "ABCDEFGHIJ";
    QTest::newRow("in a later block, not ASCII") << 2 * int(db::kOdbcBlockRows) + 7 << "ñandú €€";
}

void TestOdbc::refusesAValueLongerThanItsColumn()
{
    QFETCH(int, at);
    QFETCH(QString, value);
    QVERIFY(makeRows(600));
    QVERIFY(run(conn_, QStringLiteral("UPDATE b SET code = ? WHERE n = ?"),
                {{db::DataType::VarChar, value, 20}, {db::DataType::Integer, at}}));
    QVERIFY2(reopenSqlite(true), qPrintable(conn_.lastError().text));

    db::Command cmd;
    cmd.activeConnection = &conn_;
    cmd.commandType = db::CommandType::Text;
    cmd.commandText = QStringLiteral("SELECT code, n FROM b ORDER BY n");
    db::test::resetFetchCounts();
    QVERIFY(!cmd.execute());
    QVERIFY(db::test::fetchCounts().blocks > 0);
    QCOMPARE(cmd.error().sqlState, QStringLiteral("01004"));
    QCOMPARE(cmd.error().text, QStringLiteral("The field 'code' is longer than its column declares."));
    QVERIFY(cmd.error().reachedServer);
    QVERIFY(cmd.results().empty());

    const auto whole = run(conn_, QStringLiteral("SELECT code, note FROM b WHERE n = ?"), {{db::DataType::Integer, at}});
    QVERIFY(whole);
    QCOMPARE(whole->field(QStringLiteral("code")).toString(), value);
}

// One connection reads result sets of every width in blocks, narrow, then wider, then narrow
// again, and again and again: each reads its own rows whole, whatever the one before it bound.
void TestOdbc::readsBlocksOfEveryShapeOnOneConnection()
{
    const int rows = 600;
    QVERIFY(makeRows(rows));
    QVERIFY(run(conn_, QStringLiteral("CREATE TABLE w (n INTEGER, code VARCHAR(4), wide VARCHAR(250))")));
    QVERIFY(run(conn_, QStringLiteral("INSERT INTO w SELECT n, code, CASE WHEN n % 7 = 3 THEN NULL "
                                      "ELSE printf('%.*c', 100 + n % 140, 'w') || n END FROM b")));
    QVERIFY2(reopenSqlite(true), qPrintable(conn_.lastError().text));

    const QStringList shapes = {QStringLiteral("n"), QStringLiteral("code, wide, n"), QStringLiteral("n, code"),
                                QStringLiteral("wide, wide AS again, code, n"), QStringLiteral("code")};
    for (int round = 0; round < 2; ++round) {
        for (const QString& columns : shapes) {
            db::test::resetFetchCounts();
            const auto rs = run(conn_, QStringLiteral("SELECT %1 FROM w ORDER BY n").arg(columns));
            QVERIFY2(rs, qPrintable(columns));
            QVERIFY2(db::test::fetchCounts().blockSets == 1, qPrintable(columns));
            QCOMPARE(int(rs->rowCount()), rows);
            for (int i = 0; i < rows; ++i, rs->moveNext()) {
                const QString wide = i % 7 == 3 ? QString() : QString(100 + i % 140, QLatin1Char('w')) + QString::number(i);
                if (columns.contains(QLatin1String("n")))
                    QCOMPARE(rs->field(QStringLiteral("n")).toInt(), i);
                if (columns.contains(QLatin1String("code")))
                    QCOMPARE(rs->field(QStringLiteral("code")).toString(), QStringLiteral("c%1").arg(i, 3, 10, QLatin1Char('0')));
                for (const QString& name : {QStringLiteral("wide"), QStringLiteral("again")}) {
                    if (!columns.contains(name)) continue;
                    const QVariant v = rs->field(name);
                    QCOMPARE(v.isNull(), wide.isNull());
                    QCOMPARE(v.toString(), wide);
                }
            }
        }
    }
}

void TestOdbc::requestsFromSeveralThreadsAreServedInOrder()
{
    // The connection's thread busy with one, two more are made from two other threads before
    // it takes either: each waits its turn.
    HeldLine line;
    QVERIFY(line.hold());
    const auto first = line.queue(QStringLiteral("first"));
    QVERIFY(first);
    const auto second = line.queue(QStringLiteral("second"));
    QVERIFY(second);

    line.script->release();
    QVERIFY2(comes([&] { return line.held->answered && first->answered && second->answered; }),
             "a request was never answered");
    QVERIFY(line.held->ok && first->ok && second->ok);
    QCOMPARE(line.script->commands(),
             (QStringList{QStringLiteral("hold"), QStringLiteral("first"), QStringLiteral("second")}));
}

void TestOdbc::aCancelReachesTheRequestServedFromAThreadOfItsOwn()
{
    HeldLine line;
    QVERIFY(line.hold());
    const auto next = line.queue(QStringLiteral("next"));
    QVERIFY(next);
    line.own->cancel();
    QVERIFY2(comes([&] { return line.held->answered.load(); }), "the cancel never reached the request under way");
    QVERIFY(!line.held->ok);
    // The driver's cancel ran on a thread of its own, never the caller's; the request that
    // waited its turn is served as made.
    QVERIFY(comes([&] { return next->answered.load(); }));
    QVERIFY(next->ok);
    Script& script = *line.script;
    std::lock_guard hold(script.lock);
    QCOMPARE(script.cancels, 1);
    QVERIFY(script.cancelledOn != std::this_thread::get_id());
    QCOMPARE(script.ran, (QStringList{QStringLiteral("hold"), QStringLiteral("next")}));
}

// The window thread's request, waiting its turn behind another's, cancelled as a quit cancels
// what the thread waits for: it is answered at once, unsent, and its line goes on with the
// requests made after it.
void TestOdbc::aRequestCancelledWhileItWaitsItsTurnIsNeverSent()
{
    HeldLine line;
    QVERIFY(line.hold());
    std::atomic<bool> answered{false};
    std::thread beside([&] {
        if (comes([&] { return db::test::waitingRequests(*line.own) == 1; }))
            QMetaObject::invokeMethod(qApp, [] { ui::test::cancelWaits(); }, Qt::QueuedConnection);
        // Not answered unsent: let the line go on, so that the case ends (and fails).
        if (!comes([&] { return answered.load(); })) line.script->release();
    });
    db::ParameterList params;
    std::vector<db::RecordsetPtr> results;
    db::Error err;
    const bool ok = line.own->execute(QStringLiteral("cancelled"), db::CommandType::Text, params, 0, results, err);
    answered = true;
    beside.join();
    QVERIFY(!ok);
    QCOMPARE(err.sqlState, QStringLiteral("HY008"));
    line.script->release();
    QVERIFY(comes([&] { return line.held->answered.load(); }));
    const auto after = makeCommand(*line.own, QStringLiteral("after"));
    QVERIFY(comes([&] { return after->answered.load(); }));
    QCOMPARE(line.script->commands(), (QStringList{QStringLiteral("hold"), QStringLiteral("after")}));
}

void TestOdbc::aRefusalLeavesTheRunningRequestItsOwnError_data()
{
    QTest::addColumn<bool>("ownThread");
    QTest::addColumn<QString>("running");
    QTest::addColumn<int>("driverError");
    QTest::addColumn<QString>("recorded");
    const QString login = QStringLiteral("Login failed for user 'xuser'.");
    const QString failed = QStringLiteral("Connection failed.");
    const QString conflict = QStringLiteral("The INSERT statement conflicted with the FOREIGN KEY constraint.");
    for (const bool own : {true, false}) {
        const char* where = own ? "on its own thread" : "on the caller's thread";
        QTest::addRow("%s, an open, the driver's error", where) << own << "open" << 18456 << login;
        QTest::addRow("%s, an open, the driver says nothing", where) << own << "open" << 0 << failed;
        QTest::addRow("%s, a command, the driver's error", where) << own << "command" << 547 << conflict;
    }
}

void TestOdbc::aRefusalLeavesTheRunningRequestItsOwnError()
{
    QFETCH(bool, ownThread);
    QFETCH(QString, running);
    QFETCH(int, driverError);
    QFETCH(QString, recorded);
    const bool command = running == QLatin1String("command");
    auto script = std::make_shared<Script>();
    if (driverError) script->error = {driverError, recorded, QStringLiteral("23000"), true};
    db::setDefaultBackend([script, ownThread]() -> std::unique_ptr<db::ProviderConnection> {
        auto backend = std::make_unique<Scripted>(script);
        if (ownThread) return db::onItsOwnThread(std::move(backend));
        return backend;
    });
    db::Connection c;
    db::Command cmd;
    cmd.activeConnection = &c;
    cmd.commandType = db::CommandType::Text;
    cmd.commandText = QStringLiteral("fail");
    if (command)
        QVERIFY2(c.open(), qPrintable(c.lastError().text));
    else
        script->failOpen = true;

    // Midway through the driver's work, its error written, the window thread asks for a close,
    // an open and (a command running) the same command: each is refused, and says so, while
    // the request is under way.
    std::atomic<bool> askedInside{false};
    bool refused = false;
    db::Error refusal;
    const auto askInside = [&] {
        refused = !c.close() && db::isBusyRefusal(c.lastError());
        refused = !c.open() && db::isBusyRefusal(c.lastError()) && refused;
        refusal = c.lastError();
        if (command) refused = !cmd.execute() && db::isBusyRefusal(cmd.error()) && refused;
        askedInside = true;
    };
    script->midway = [&] {
        if (!ownThread) {
            askInside();  // as the in-process server's wait runs posted work
            return;
        }
        // On the connection's thread: the window thread asks from its wait.
        QMetaObject::invokeMethod(qApp, askInside, Qt::QueuedConnection);
        comes([&] { return askedInside.load(); });
    };
    const bool done = command ? cmd.execute() != nullptr : c.open();
    QVERIFY(!done);
    QVERIFY2(askedInside, "nothing was asked while the request was under way");
    QVERIFY2(refused, qPrintable(QStringLiteral("%1 %2").arg(refusal.number).arg(refusal.text)));

    // The request's own failure, whatever was refused meanwhile; the refusals left nothing
    // in the connection's record.
    const db::Error& err = command ? cmd.error() : c.lastError();
    QCOMPARE(err.number, driverError ? driverError : -1);
    QCOMPARE(err.text, recorded);
    if (command) {
        QVERIFY2(!c.lastError().isSet(), qPrintable(c.lastError().text));
        QVERIFY(c.isOpen());
    } else {
        QCOMPARE(script->opens, 1);
        QVERIFY(!c.isOpen());
    }
}

void TestOdbc::aThreadThatCannotStartIsARecordedError()
{
    auto script = std::make_shared<Script>();
    db::setDefaultBackend([script] { return db::onItsOwnThread(std::make_unique<Scripted>(script)); });

    // The connection's own thread: its open fails as one that reached no server.
    db::test::failThreadStarts(true);
    db::Connection c;
    QVERIFY(!c.open());
    db::test::failThreadStarts(false);
    QVERIFY(!c.isOpen());
    QVERIFY2(c.lastError().text.startsWith(QLatin1String("The connection's thread could not start")),
             qPrintable(c.lastError().text));
    QVERIFY(!c.lastError().reachedServer);
    QCOMPARE(script->opens, 0);
    QVERIFY2(c.open(), qPrintable(c.lastError().text));
    QCOMPARE(script->opens, 1);

    // A cancel's thread: the request under way is not cancelled and runs to its end.
    HeldLine line;
    QVERIFY(line.hold());
    db::test::failThreadStarts(true);
    line.own->cancel();
    db::test::failThreadStarts(false);
    line.script->release();
    QVERIFY(comes([&] { return line.held->answered.load(); }));
    QVERIFY(line.held->ok);
    std::lock_guard hold(line.script->lock);
    QCOMPARE(line.script->cancels, 0);
}

QTEST_MAIN(TestOdbc)
#include "tst_odbc.moc"
