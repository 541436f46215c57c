// The stand-in answering as a SQL Server on loopback: the program's ODBC provider through
// FreeTDS against the TDS front, for what only the wire can show (types as a server sends
// them, long texts, several result sets, cancels, log-in failures, separate sessions).
#include "support/bareodbc.h"
#include "support/cutpoint.h"
#include "support/delayproxy.h"
#include "support/sockets.h"
#include "support/standin.h"
#include "support/tdsclient.h"
#include "support/tdsfixture.h"
#include "support/zones.h"

#include "platform/db/provider.h"

#include <QElapsedTimer>
#include <QSet>
#include <QThread>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

using db::DataType;

Q_DECLARE_METATYPE(db::DataType)

namespace {
QString longText(int n)
{
    QString s;
    s.reserve(n);
    const QString pattern = QStringLiteral("Año€ñ-0123456789 ");
    while (s.size() < n) s += pattern;
    s.truncate(n);
    return s;
}

// Row i of `tdsblk`: every bounded column type, each with Nulls on its own rows, and a text
// exactly as long as its column's declared size now and then.
std::vector<QVariant> blockRow(int i)
{
    auto unless = [](bool null, const QVariant& v) { return null ? QVariant() : v; };
    return {QString::number(i),
            unless(i % 4 == 1, QStringLiteral("Agencia ñ %1").arg(i)),
            unless(i % 7 == 2, i % 2 ? -i : i),
            unless(i % 11 == 3, qint64(i) << 33),
            unless(i % 5 == 4, i / 8.0),
            unless(i % 3 == 0, db::dateTimeValue(QDate(2026, 1, 1).addDays(i), QTime(i % 24, i % 60, i % 59))),
            unless(i % 6 == 5, QStringLiteral("%1%2.%3").arg(i % 2 ? QStringLiteral("-") : QString()).arg(i * 1000 + 7)
                                   .arg(i % 10000, 4, 10, QLatin1Char('0'))),
            unless(i % 97 == 50, i % 97 == 0 ? longText(4000) : QStringLiteral("b%1").arg(i))};
}
const QStringList kBlockColumns = {"cod", "nombre", "entero", "grande", "real", "fecha", "monto", "borde"};

// The reply of `tdshld`: its first result set's rows, then its second's. The places where it
// may hold, counted as the front asks its ReplyHold: the first set's columns, each of its
// rows and its DONE, then the second's.
constexpr int kHeldRows = 6, kHeldTotals = 2;
// Where the reply of the `tdshld` running on this thread holds (-1: nowhere). The procedure
// sets it, and the front asks its ReplyHold on the same thread, the link's.
thread_local int tHoldAt = -1;

const server::Registrar reg([] {
    using namespace server;
    registerSchema(QStringLiteral("tdstest"), {[](Call& c) {
        c.exec(QStringLiteral("CREATE TABLE tdstest (code TEXT)"));
    }});
    registerProcedure(QStringLiteral("tdsecho"), {{in(DataType::Integer), out(DataType::Integer)}}, [](Call& c) {
        c.setOutput(1, c.integer(0) * 2);
        c.setReturn(int(c.integer(0)) + 1);
    });
    // Returns the int it was given.
    registerProcedure(QStringLiteral("tdsstatus"), {{in(DataType::Integer)}}, [](Call& c) { c.setReturn(int(c.integer(0))); });
    // Every parameter type in and out: each input comes back as its output and in a row.
    const Signature types = {in(DataType::TinyInt), in(DataType::Integer), in(DataType::BigInt), in(DataType::Single),
                             in(DataType::Double),  in(DataType::Date),    in(DataType::Char, 5), in(DataType::VarChar, 20),
                             out(DataType::TinyInt), out(DataType::Integer), out(DataType::BigInt), out(DataType::Single),
                             out(DataType::Double),  out(DataType::Date),    out(DataType::Char, 5), out(DataType::VarChar, 20)};
    registerProcedure(QStringLiteral("tdstyp"), {types}, [](Call& c) {
        std::vector<Column> cols;
        std::vector<QVariant> row;
        for (int i = 0; i < 8; ++i) {
            cols.push_back(col(QStringLiteral("c%1").arg(i)));
            row.push_back(c.arg(i));
            c.setOutput(8 + i, c.arg(i));
        }
        c.result(cols);
        c.addRow(row);
        c.setReturn(3);
    });
    // A text of any length, echoed as output and as a row; the return value is its length.
    registerProcedure(QStringLiteral("tdslng"), {{in(DataType::VarChar), out(DataType::VarChar)}}, [](Call& c) {
        c.setOutput(1, c.arg(0));
        c.result({col(QStringLiteral("texto"))});
        c.addRow({c.arg(0)});
        c.setReturn(int(c.text(0).size()));
    });
    registerProcedure(QStringLiteral("tdsset"), {{out(DataType::Integer)}}, [](Call& c) {
        c.result({chr(QStringLiteral("cod"), 3), col(QStringLiteral("nombre"))});
        c.addRow({QStringLiteral("A"), QStringLiteral("Uno")});
        c.addRow({QStringLiteral("B"), QVariant()});
        c.result({col(QStringLiteral("total"))});
        c.addRow({qint64(2)});
        c.setOutput(0, 9);
        c.setReturn(5);
    });
    registerProcedure(QStringLiteral("tdsdec"), {{}}, [](Call& c) {
        c.result({dec(QStringLiteral("monto2"), 18, 2), dec(QStringLiteral("monto8"), 19, 8), dec(QStringLiteral("entero"), 19, 0),
                  dec(QStringLiteral("negativo"), 10, 2)});
        c.addRow({QStringLiteral("12345678.90"), QStringLiteral("12345678901.12345678"), QStringLiteral("9007199254740993"),
                  QStringLiteral("-0.5")});
        c.addRow({QVariant(), QVariant(), QStringLiteral("9999999999999999999"), 3.25});
    });
    // As many rows as asked, then an empty result set, then one with a text no bounded column
    // holds; the return value is the row count.
    registerProcedure(QStringLiteral("tdsblk"), {{in(DataType::Integer)}}, [](Call& c) {
        const int n = int(c.integer(0));
        c.result({chr(kBlockColumns[0], 5), col(kBlockColumns[1]), col(kBlockColumns[2]), col(kBlockColumns[3]),
                  col(kBlockColumns[4]), col(kBlockColumns[5]), dec(kBlockColumns[6], 19, 4), col(kBlockColumns[7])});
        for (int i = 0; i < n; ++i) c.addRow(blockRow(i));
        c.result({col(QStringLiteral("vacio")), dec(QStringLiteral("cero"), 10, 2)});
        c.result({col(QStringLiteral("largo")), col(QStringLiteral("numero"))});
        c.addRow({longText(4001), n});
        c.setReturn(n);
    });
    // The database the session is in, as the server knows it.
    registerProcedure(QStringLiteral("tdsdb"), {{}}, [](Call& c) {
        c.result({col(QStringLiteral("db"))});
        c.addRow({c.session().catalog});
    });
    // Rows of far more than the packets a reply holds back, without a parameter (a batch's call).
    registerProcedure(QStringLiteral("tdsmany"), {{}}, [](Call& c) {
        c.result({col(QStringLiteral("n")), col(QStringLiteral("t"))});
        for (int i = 0; i < 2000; ++i) c.addRow({i, QStringLiteral("fila %1").arg(i, 30, 10, QLatin1Char('0'))});
    });
    // Runs until its client's cancel reaches it.
    registerProcedure(QStringLiteral("tdshalt"), {{}}, [](Call& c) {
        QElapsedTimer t;
        t.start();
        while (!(c.session().interrupt && c.session().interrupt->requested) && t.elapsed() < 30000) QThread::msleep(5);
    });
    registerProcedure(QStringLiteral("tdserr"), {{}}, [](Call& c) {
        c.result({col(QStringLiteral("cod"))});
        c.addRow({1});
        throw ProcError(50000, QStringLiteral("Error tras las filas."));
    });
    registerProcedure(QStringLiteral("tdsslp"), {{in(DataType::Integer)}}, [](Call& c) {
        QThread::msleep(quint64(c.integer(0)));
        c.setReturn(1);
    });
    registerProcedure(QStringLiteral("tdsput"), {{in(DataType::Char, 3)}}, [](Call& c) {
        c.exec(QStringLiteral("INSERT INTO tdstest (code) VALUES (?)"), {c.key(0)});
    });
    // Stores an int, a tinyint and a real as one code.
    registerProcedure(QStringLiteral("tdsrng"), {{in(DataType::Integer), in(DataType::TinyInt), in(DataType::Single)}}, [](Call& c) {
        c.exec(QStringLiteral("INSERT INTO tdstest (code) VALUES (?)"),
               {QStringLiteral("%1 %2 %3").arg(c.integer(0)).arg(c.integer(1)).arg(c.real(2))});
    });
    // Two result sets, a return value and an output, each telling the call's value apart; the
    // reply holds at the place asked (-1: nowhere) until the client cancels it.
    registerProcedure(QStringLiteral("tdshld"), {{in(DataType::Integer), in(DataType::Integer), out(DataType::Integer)}},
                      [](Call& c) {
        const qint64 v = c.integer(0);
        tHoldAt = int(c.integer(1));
        c.result({col(QStringLiteral("valor")), col(QStringLiteral("fila"))});
        for (int i = 0; i < kHeldRows; ++i) c.addRow({v, i});
        c.result({col(QStringLiteral("total"))});
        for (int i = 0; i < kHeldTotals; ++i) c.addRow({v * 3 + i});
        c.setOutput(2, v * 2);
        c.setReturn(int(v) + 1);
    });
    // Stores the datetime it was given and answers it as a row.
    registerProcedure(QStringLiteral("tdsday"), {{in(DataType::Date)}}, [](Call& c) {
        c.exec(QStringLiteral("INSERT INTO tdstest (code) VALUES (?)"), {c.arg(0).toDateTime().toString(Qt::ISODateWithMs)});
        c.result({dat(QStringLiteral("day"))});
        c.addRow({c.arg(0)});
    });
    registerProcedure(QStringLiteral("tdsmark"), {{}}, [](Call& c) {
        c.exec(QStringLiteral("INSERT INTO tdstest (code) VALUES ('M')"));
    });
    // For a batch: a result set whose reply holds after its columns, until its client cancels it.
    registerProcedure(QStringLiteral("tdsheld"), {{}}, [](Call& c) {
        tHoldAt = 0;
        c.result({col(QStringLiteral("fila"))});
        c.addRow({1});
    });
    // Answers the datetime it was given as a row (the datetime, and its text as the server
    // holds it) and as its output.
    registerProcedure(QStringLiteral("tdszone"), {{in(DataType::Date), out(DataType::Date)}}, [](Call& c) {
        c.result({dat(QStringLiteral("held")), col(QStringLiteral("text"))});
        c.addRow({c.arg(0), db::dateTimeText(c.arg(0).toDateTime())});
        c.setOutput(1, c.arg(0));
    });
    // Stores a code and sets its int output to 300, which a tinyint cannot hold.
    registerProcedure(QStringLiteral("tdsover"), {{out(DataType::Integer)}}, [](Call& c) {
        c.exec(QStringLiteral("INSERT INTO tdstest (code) VALUES ('O')"));
        c.setOutput(0, 300);
    });
    registerProcedure(QStringLiteral("tdscnt"), {{out(DataType::Integer)}}, [](Call& c) {
        QSqlQuery q = c.exec(QStringLiteral("SELECT count(*) FROM tdstest"));
        q.next();
        c.setOutput(0, q.value(0).toInt());
    });
});

// A command on a connection, as the data objects run it.
struct Cmd {
    db::Command cmd;
    explicit Cmd(const QString& name, db::Connection& on = core::dbConnection)
    {
        cmd.activeConnection = &on;
        cmd.commandText = name;
        cmd.commandType = db::CommandType::StoredProcedure;
        cmd.commandTimeout = 0;
    }
    Cmd& ret() { cmd.append(QStringLiteral("r"), DataType::Integer, db::Direction::ReturnValue); return *this; }
    Cmd& in(DataType t, const QVariant& v, int size = 0)
    {
        cmd.append(QStringLiteral("i%1").arg(cmd.count()), t, db::Direction::Input, size, v);
        return *this;
    }
    Cmd& out(DataType t, int size = 0)
    {
        cmd.append(QStringLiteral("o%1").arg(cmd.count()), t, db::Direction::Output, size);
        return *this;
    }
    QVariant value(int position) { return cmd.item(position)->value; }
};

// A test's rows: on a plain link, and over TLS.
void plainAndOverTls()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("plain") << false;
    QTest::newRow("over TLS") << true;
}

// The links of a test's row: over TLS, or plain while it lives (the provider's connections go
// without TLS, and the front offers none).
struct LinksOfTheRow {
    LinksOfTheRow(bool tls, server::tds::Front& front) : plain(!tls)
    {
        db::test::setPlainConnections(plain);
        if (plain) front.setTls(nullptr);
    }
    ~LinksOfTheRow() { db::test::setPlainConnections(false); }
    const bool plain;
};

// Why a call of `tdshld` with `value`, held nowhere, did not answer as that value alone can;
// empty when it did.
QString notItsOwnAnswer(Cmd& c, int value)
{
    if (!c.cmd.execute()) return QStringLiteral("failed: %1 %2").arg(c.cmd.error().sqlState, c.cmd.error().text);
    const auto& sets = c.cmd.results();
    if (sets.size() != 2 || int(sets[0]->rowCount()) != kHeldRows || int(sets[1]->rowCount()) != kHeldTotals)
        return QStringLiteral("%1 result set(s)").arg(sets.size());
    for (int i = 0; i < kHeldRows; ++i)
        if (sets[0]->row(size_t(i))[0].toInt() != value || sets[0]->row(size_t(i))[1].toInt() != i)
            return QStringLiteral("row %1 reads %2").arg(i).arg(sets[0]->row(size_t(i))[0].toString());
    for (int i = 0; i < kHeldTotals; ++i)
        if (sets[1]->row(size_t(i))[0].toInt() != value * 3 + i)
            return QStringLiteral("total %1 reads %2").arg(i).arg(sets[1]->row(size_t(i))[0].toString());
    if (c.value(0).toInt() != value + 1 || c.value(3).toInt() != value * 2)
        return QStringLiteral("return %1, output %2").arg(c.value(0).toString(), c.value(3).toString());
    return QString();
}

// Holds a reply where the call on the link's thread asked (tHoldAt), once.
void holdWhereAsked(server::tds::Front& front)
{
    front.setReplyHold([](int at) {
        if (at != tHoldAt) return false;
        tHoldAt = -1;
        return true;
    });
}

// What a text batch answers through the driver on `link`: its first value, or its error's
// number.
QString answerOf(db::Connection& link, const QString& text)
{
    db::Command c;
    c.activeConnection = &link;
    c.commandText = text;
    c.commandType = db::CommandType::Text;
    db::RecordsetPtr rs = c.execute();
    if (!rs) return QStringLiteral("error %1").arg(c.error().number);
    return rs->eof() ? QString() : rs->field(0).toString();
}

// Why an answer of `tdsblk` for `rows` is not its whole answer, value by value; empty when it is.
QString notTheBlockAnswer(Cmd& c, int rows)
{
    if (c.value(0).toInt() != rows) return QStringLiteral("return value %1").arg(c.value(0).toString());
    if (c.cmd.results().size() != 3) return QStringLiteral("%1 result set(s)").arg(c.cmd.results().size());
    const db::Recordset& set = *c.cmd.results()[0];
    if (int(set.rowCount()) != rows) return QStringLiteral("%1 row(s)").arg(set.rowCount());
    for (int i = 0; i < rows; ++i) {
        const std::vector<QVariant> want = blockRow(i);
        const auto& got = set.row(size_t(i));
        for (int k = 0; k < int(want.size()); ++k) {
            const QVariant& v = got[size_t(k)];
            bool same = v.isNull() == want[size_t(k)].isNull();
            if (same && !v.isNull()) {
                switch (k) {
                case 0: same = v.toString() == want[0].toString().leftJustified(5); break;
                case 2: same = v == want[2]; break;
                case 3: same = v == QVariant(qlonglong(want[3].toLongLong())); break;
                case 4: same = v.toDouble() == want[4].toDouble(); break;
                case 5: same = v.toDateTime() == want[5].toDateTime(); break;
                default: same = v.toString() == want[size_t(k)].toString(); break;
                }
            }
            if (!same) return QStringLiteral("row %1, %2: %3").arg(i).arg(kBlockColumns[k], v.toString());
        }
    }
    const db::Recordset& empty = *c.cmd.results()[1];
    if (empty.rowCount() != 0 || empty.columns() != QStringList{QStringLiteral("vacio"), QStringLiteral("cero")})
        return QStringLiteral("the empty set: %1 row(s), columns %2").arg(empty.rowCount()).arg(empty.columns().join(u','));
    const db::Recordset& last = *c.cmd.results()[2];
    if (last.rowCount() != 1 || last.row(0)[0].toString() != longText(4001) || last.row(0)[1].toInt() != rows)
        return QStringLiteral("the last set is not its long text and count");
    return QString();
}

// The client's end of each of this process's links to `port` (the driver's among them).
QSet<quint16> clientEnds(quint16 port)
{
    QSet<quint16> ends;
    for (const int fd : testenv::openFds())
        if (testenv::portOf(fd, true) == port) ends.insert(testenv::portOf(fd, false));
    return ends;
}

int storedCodes(server::Server& s)
{
    int n = -1;
    s.run([&](server::Call& c) {
        QSqlQuery q = c.exec(QStringLiteral("SELECT count(*) FROM tdstest"));
        q.next();
        n = q.value(0).toInt();
    });
    return n;
}
} // namespace

class TestTds : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        env_ = std::make_unique<testenv::Env>();
        tds_ = std::make_unique<testenv::TdsFixture>(*env_);
        tds_->connect();
    }
    void cleanup()
    {
        tds_.reset();
        env_.reset();
    }

    void everyTypeInAndOut_data()
    {
        QTest::addColumn<QVariantList>("values");
        const QDateTime stamp = db::dateTimeValue(QDate(2024, 2, 29), QTime(23, 59, 58, 250));
        QTest::newRow("values") << QVariantList{7, -123456, qint64(1) << 40, 1.5, 1234567.125, stamp,
                                                QStringLiteral("ab"), QStringLiteral("Conexión €")};
        QTest::newRow("limits") << QVariantList{255, std::numeric_limits<int>::min(), std::numeric_limits<qint64>::max(),
                                                -3.25e30, 1e300, db::dateTimeValue(QDate(1900, 1, 1)),
                                                QStringLiteral("abcde"), QString(20, QChar(u'ñ'))};
        QTest::newRow("nulls") << QVariantList{QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                                               QVariant(), QVariant()};
        QTest::newRow("empty text") << QVariantList{0, 0, 0, 0.0, 0.0, stamp, QString(QLatin1String("")),
                                                    QString(QLatin1String(""))};
    }
    void everyTypeInAndOut()
    {
        QFETCH(QVariantList, values);
        const DataType types[] = {DataType::TinyInt, DataType::Integer, DataType::BigInt, DataType::Single,
                                  DataType::Double,  DataType::Date,    DataType::Char,   DataType::VarChar};
        const int sizes[] = {0, 0, 0, 0, 0, 0, 5, 20};
        Cmd c(QStringLiteral("tdstyp"));
        c.ret();
        for (int i = 0; i < 8; ++i) c.in(types[i], values[i], sizes[i]);
        for (int i = 0; i < 8; ++i) c.out(types[i], sizes[i]);
        db::RecordsetPtr rs = c.cmd.execute();
        QVERIFY2(rs, qPrintable(c.cmd.error().text));
        QCOMPARE(c.value(0).toInt(), 3);
        QVERIFY(!rs->eof());
        for (int i = 0; i < 8; ++i) {
            QVariant expected = values[i];
            // Fixed-length text comes back blank-padded.
            if (types[i] == DataType::Char && !expected.isNull()) expected = expected.toString().leftJustified(5);
            const QVariant output = c.value(9 + i);
            const QVariant field = rs->field(i);
            QVERIFY2(output.isNull() == expected.isNull(), qPrintable(QStringLiteral("output %1").arg(i)));
            QVERIFY2(field.isNull() == values[i].isNull(), qPrintable(QStringLiteral("field %1").arg(i)));
            if (expected.isNull()) continue;
            if (types[i] == DataType::Date) {
                QCOMPARE(output.toDateTime(), expected.toDateTime());
                QCOMPARE(field.toDateTime(), expected.toDateTime());
            } else if (db::isReal(types[i])) {
                const double want = types[i] == DataType::Single ? double(float(expected.toDouble())) : expected.toDouble();
                QCOMPARE(output.toDouble(), want);
                QCOMPARE(field.toDouble(), want);
            } else if (db::isInteger(types[i])) {
                QCOMPARE(output.toLongLong(), expected.toLongLong());
                QCOMPARE(field.toLongLong(), expected.toLongLong());
                QCOMPARE(output.typeId(), types[i] == DataType::BigInt ? int(QMetaType::LongLong) : int(QMetaType::Int));
            } else {
                QCOMPARE(output.toString(), expected.toString());
            }
        }
    }

    void longTextsTravelWhole_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("5,000") << 5000;
        QTest::newRow("100,000") << 100000;
        QTest::newRow("4,001") << 4001;
    }
    void longTextsTravelWhole()
    {
        QFETCH(int, length);
        const QString text = longText(length);
        Cmd c(QStringLiteral("tdslng"));
        c.ret().in(DataType::VarChar, text, length).out(DataType::VarChar);
        db::RecordsetPtr rs = c.cmd.execute();
        QVERIFY2(rs, qPrintable(c.cmd.error().text));
        QCOMPARE(c.value(0).toInt(), length);
        QCOMPARE(rs->field(QStringLiteral("texto")).toString(), text);
        QCOMPARE(c.value(2).toString(), text);
    }

    void severalResultSetsBeforeReturnAndOutputs()
    {
        Cmd c(QStringLiteral("tdsset"));
        c.ret().out(DataType::Integer);
        db::RecordsetPtr rs = c.cmd.execute();
        QVERIFY2(rs, qPrintable(c.cmd.error().text));
        QCOMPARE(int(c.cmd.results().size()), 2);
        const auto& first = *c.cmd.results()[0];
        QCOMPARE(int(first.rowCount()), 2);
        QCOMPARE(first.row(0)[0].toString(), QStringLiteral("A  "));
        QCOMPARE(first.row(1)[0].toString(), QStringLiteral("B  "));
        QVERIFY(first.row(1)[1].isNull());
        QCOMPARE(c.cmd.results()[1]->row(0)[0].toLongLong(), qint64(2));
        QCOMPARE(c.value(0).toInt(), 5);
        QCOMPARE(c.value(1).toInt(), 9);
    }

    // A return status reaches the program whole through the driver: negative ones, and those
    // that need all four of its bytes.
    void returnStatusesComeWhole_data()
    {
        QTest::addColumn<int>("status");
        for (const int status : {-1, std::numeric_limits<int>::min(), 65536, std::numeric_limits<int>::max(), 70000, -70000})
            QTest::addRow("%d", status) << status;
    }
    void returnStatusesComeWhole()
    {
        QFETCH(int, status);
        Cmd c(QStringLiteral("tdsstatus"));
        c.ret().in(DataType::Integer, status);
        QVERIFY2(c.cmd.execute(), qPrintable(c.cmd.error().text));
        QVERIFY(!c.value(0).isNull());
        QCOMPARE(c.value(0).toLongLong(), qint64(status));
    }

    void decimalsReadExactly()
    {
        Cmd c(QStringLiteral("tdsdec"));
        db::RecordsetPtr rs = c.cmd.execute();
        QVERIFY2(rs, qPrintable(c.cmd.error().text));
        QCOMPARE(rs->field(QStringLiteral("monto2")), QVariant(QStringLiteral("12345678.90")));
        QCOMPARE(rs->field(QStringLiteral("monto8")), QVariant(QStringLiteral("12345678901.12345678")));
        QCOMPARE(rs->field(QStringLiteral("entero")), QVariant(qlonglong(9007199254740993LL)));
        QCOMPARE(rs->field(QStringLiteral("negativo")), QVariant(QStringLiteral("-0.50")));
        rs->moveNext();
        QVERIFY(rs->field(QStringLiteral("monto2")).isNull());
        // Wider than a 64-bit integer: the exact digits as text.
        QCOMPARE(rs->field(QStringLiteral("entero")), QVariant(QStringLiteral("9999999999999999999")));
        QCOMPARE(rs->field(QStringLiteral("negativo")), QVariant(QStringLiteral("3.25")));
    }

    // Rows arrive in blocks: a count below, at and across the block size, and not a multiple of
    // it. The sets of bounded columns are read through the row array, the one with a long text
    // a row at a time.
    void rowsReadInBlocksComeWhole_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("255") << 255;
        QTest::newRow("256") << 256;
        QTest::newRow("257") << 257;
        QTest::newRow("1,000") << 1000;
    }
    void rowsReadInBlocksComeWhole()
    {
        QFETCH(int, rows);
        Cmd c(QStringLiteral("tdsblk"));
        c.ret().in(DataType::Integer, rows);
        db::test::resetFetchCounts();
        QVERIFY2(c.cmd.execute(), qPrintable(c.cmd.error().text));
        const db::test::FetchCounts counts = db::test::fetchCounts();
        QCOMPARE(counts.blockSets, qint64(2));
        QCOMPARE(counts.blockRows, qint64(rows));
        QCOMPARE(counts.blocks, qint64((rows + db::kOdbcBlockRows - 1) / db::kOdbcBlockRows));
        QCOMPARE(counts.rowSets, qint64(1));
        QCOMPARE(counts.rowRows, qint64(1));
        const QString why = notTheBlockAnswer(c, rows);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // Calls and batches of every size in turn on one connection, through the driver: each is
    // answered whole, whatever its link served before it (long answers then short ones, rows
    // then none, a text batch between calls), round after round.
    void requestsOfEverySizeInTurnAreAnsweredWhole()
    {
        auto block = [](int rows) {
            Cmd c(QStringLiteral("tdsblk"));
            c.ret().in(DataType::Integer, rows);
            return c.cmd.execute() ? notTheBlockAnswer(c, rows) : c.cmd.error().text;
        };
        auto echo = [](int length) {
            const QString text = longText(length);
            Cmd c(QStringLiteral("tdslng"));
            c.ret().in(DataType::VarChar, text, length).out(DataType::VarChar);
            db::RecordsetPtr rs = c.cmd.execute();
            if (!rs) return c.cmd.error().text;
            const bool whole = c.value(0).toInt() == length && rs->field(QStringLiteral("texto")).toString() == text
                               && c.value(2).toString() == text;
            return whole ? QString() : QStringLiteral("the text of %1 characters came back otherwise").arg(length);
        };
        auto probe = [] {
            const QString got = answerOf(core::dbConnection, QStringLiteral("select 1"));
            return got == QLatin1String("1") ? QString() : QStringLiteral("the probe answered %1").arg(got);
        };
        const std::vector<std::pair<const char*, std::function<QString()>>> requests{
            {"1,000 rows", [&] { return block(1000); }}, {"the probe", probe},
            {"one row", [&] { return block(1); }},       {"a text of 100,000", [&] { return echo(100000); }},
            {"a text of 5", [&] { return echo(5); }},    {"no rows", [&] { return block(0); }},
            {"257 rows", [&] { return block(257); }},    {"a text of 4,001", [&] { return echo(4001); }},
        };
        for (int round = 0; round < 2; ++round)
            for (const auto& [what, why] : requests) {
                const QString wrong = why();
                QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(what), wrong)));
            }
    }

    // A link that has let go of what it kept for its requests, having idled, answers the
    // driver's next call whole: a long text there and back, each call after an idle time; and
    // a call that the driver's own time-out cancels there is cancelled, the link going on.
    void aLinkThatLetGoOfWhatItKeptAnswersWhole_data() { plainAndOverTls(); }
    void aLinkThatLetGoOfWhatItKeptAnswersWhole()
    {
        QFETCH(bool, tls);
        const LinksOfTheRow tlsOrPlain(tls, tds_->front());
        tds_->front().setIdleRelease(std::chrono::milliseconds(1));
        tds_->front().setKeptCounted(true);
        holdWhereAsked(tds_->front());
        const QSet<quint16> before = clientEnds(tds_->front().port());
        db::Connection link;
        link.properties() = core::dbConnection.properties();
        QVERIFY2(link.open(), qPrintable(link.lastError().text));
        const QSet<quint16> opened = clientEnds(tds_->front().port()) - before;
        QCOMPARE(opened.size(), qsizetype(1));
        const quint16 end = *opened.begin();
        const QString text = longText(100000);
        for (int call = 0; call < 2; ++call) {
            Cmd c(QStringLiteral("tdslng"), link);
            c.ret().in(DataType::VarChar, text, int(text.size())).out(DataType::VarChar);
            db::RecordsetPtr rs = c.cmd.execute();
            QVERIFY2(rs, qPrintable(c.cmd.error().text));
            QCOMPARE(rs->field(QStringLiteral("texto")).toString(), text);
            QCOMPARE(c.value(2).toString(), text);
            QTRY_COMPARE_WITH_TIMEOUT(tds_->front().kept(end), qint64(0), 30000);
            // Its reply holds before its first row until the driver cancels it.
            Cmd held(QStringLiteral("tdshld"), link);
            held.cmd.commandTimeout = 1;
            held.ret().in(DataType::Integer, 7).in(DataType::Integer, 0).out(DataType::Integer);
            QVERIFY(!held.cmd.execute());
            QCOMPARE(held.cmd.error().sqlState, QStringLiteral("HYT00"));
            QTRY_COMPARE_WITH_TIMEOUT(tds_->front().kept(end), qint64(0), 30000);
        }
    }

    void errorAfterRowsFailsTheCall()
    {
        Cmd c(QStringLiteral("tdserr"));
        c.ret();
        QVERIFY(!c.cmd.execute());
        QCOMPARE(c.cmd.error().number, 50000);
        QVERIFY(c.cmd.error().text.contains(QStringLiteral("Error tras las filas.")));
        QVERIFY(c.cmd.error().reachedServer);
        QVERIFY(c.value(0).isNull());
        // The connection goes on.
        Cmd ok(QStringLiteral("tdsecho"));
        ok.ret().in(DataType::Integer, 4).out(DataType::Integer);
        QVERIFY(ok.cmd.execute());
        QCOMPARE(ok.value(2).toInt(), 8);
    }

    void serverErrorsKeepTheirNumbers_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<int>("arguments");
        QTest::addColumn<int>("number");
        QTest::newRow("unknown procedure") << "nosuch" << 0 << 2812;
        QTest::newRow("parameter missing") << "tdsecho" << 0 << 201;
        QTest::newRow("too many parameters") << "tdsecho" << 3 << 8144;
    }
    void serverErrorsKeepTheirNumbers()
    {
        QFETCH(QString, procedure);
        QFETCH(int, arguments);
        QFETCH(int, number);
        Cmd c(procedure);
        c.ret();
        for (int i = 0; i < arguments; ++i) c.in(DataType::Integer, i);
        QVERIFY(!c.cmd.execute());
        QCOMPARE(c.cmd.error().number, number);
    }

    // Through the driver, a value beyond its parameter's type is refused with 8115 before
    // anything is stored, and the connection goes on; one within it is stored converted, a
    // float toward zero.
    void valuesBeyondTheirTypeAreRefused_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<DataType>("type");  // as the program declares the value
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("stored");
        QTest::newRow("bigint 5,000,000,000 into an int") << 0 << DataType::BigInt << QVariant(qlonglong(5000000000)) << 8115 << QString();
        QTest::newRow("int 300 into a tinyint") << 1 << DataType::Integer << QVariant(300) << 8115 << QString();
        QTest::newRow("int -1 into a tinyint") << 1 << DataType::Integer << QVariant(-1) << 8115 << QString();
        QTest::newRow("float 1e40 into a real") << 2 << DataType::Double << QVariant(1e40) << 8115 << QString();
        QTest::newRow("float 2.7 into an int") << 0 << DataType::Double << QVariant(2.7) << 0 << QStringLiteral("2 1 0.5");
        QTest::newRow("float -2.7 into an int") << 0 << DataType::Double << QVariant(-2.7) << 0 << QStringLiteral("-2 1 0.5");
    }
    void valuesBeyondTheirTypeAreRefused()
    {
        QFETCH(int, position);
        QFETCH(DataType, type);
        QFETCH(QVariant, value);
        QFETCH(int, error);
        QFETCH(QString, stored);
        const int before = storedCodes(env_->server());
        std::vector<std::pair<DataType, QVariant>> args = {{DataType::Integer, 1}, {DataType::TinyInt, 1}, {DataType::Single, 0.5}};
        args[size_t(position)] = {type, value};
        Cmd c(QStringLiteral("tdsrng"));
        c.ret();
        for (const auto& [t, v] : args) c.in(t, v);
        const bool ran = c.cmd.execute() != nullptr;
        if (error != 0) {
            QVERIFY(!ran);
            QCOMPARE(c.cmd.error().number, error);
            QVERIFY(c.cmd.error().reachedServer);
            QCOMPARE(storedCodes(env_->server()), before);
        } else {
            QVERIFY2(ran, qPrintable(c.cmd.error().text));
            QCOMPARE(storedCodes(env_->server()), before + 1);
            QCOMPARE(testenv::scalar(env_->server(), QStringLiteral("SELECT code FROM tdstest ORDER BY rowid DESC LIMIT 1")).toString(),
                     stored);
        }
        // The connection goes on.
        Cmd ok(QStringLiteral("tdsecho"));
        ok.ret().in(DataType::Integer, 4).out(DataType::Integer);
        QVERIFY(ok.cmd.execute());
        QCOMPARE(ok.value(2).toInt(), 8);
    }

    // Through the driver, an output its procedure set beyond the type the program declared it
    // with fails the call (8115), and what the call stored is undone with it; declared wide
    // enough, it is answered and stored. Plain and over TLS.
    void anOutputBeyondItsDeclaredTypeUndoesTheCall_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<DataType>("type");
        QTest::addColumn<int>("error");
        for (const bool tls : {false, true}) {
            const char* how = tls ? "over TLS" : "plain";
            QTest::addRow("declared tinyint, %s", how) << tls << DataType::TinyInt << 8115;
            QTest::addRow("declared int, %s", how) << tls << DataType::Integer << 0;
        }
    }
    void anOutputBeyondItsDeclaredTypeUndoesTheCall()
    {
        QFETCH(bool, tls);
        QFETCH(DataType, type);
        QFETCH(int, error);
        const LinksOfTheRow tlsOrPlain(tls, tds_->front());
        db::Connection link;
        link.properties() = core::dbConnection.properties();
        QVERIFY2(link.open(), qPrintable(link.lastError().text));
        const int before = storedCodes(env_->server());
        Cmd c(QStringLiteral("tdsover"), link);
        c.ret().out(type);
        const bool ran = c.cmd.execute() != nullptr;
        QCOMPARE(ran, error == 0);
        QCOMPARE(c.cmd.error().number, error);
        if (ran) QCOMPARE(c.value(1).toInt(), 300);
        QCOMPARE(storedCodes(env_->server()), before + (ran ? 1 : 0));
        Cmd ok(QStringLiteral("tdsecho"), link);
        ok.ret().in(DataType::Integer, 4).out(DataType::Integer);
        QVERIFY(ok.cmd.execute());
        QCOMPARE(ok.value(2).toInt(), 8);
    }

    // Through the driver, plain and over TLS, a date sent as text is read as a datetime in the
    // forms a server reads under its default settings, and stored and answered as the same
    // date sent typed; a text that is no date is refused with 241, one out of range with 242,
    // and nothing of either is stored.
    void datesSentAsText_data() { plainAndOverTls(); }
    void datesSentAsText()
    {
        QFETCH(bool, tls);
        const LinksOfTheRow tlsOrPlain(tls, tds_->front());
        db::Connection link;
        link.properties() = core::dbConnection.properties();
        QVERIFY2(link.open(), qPrintable(link.lastError().text));
        // The row a call answers, or its error's number.
        auto call = [&](DataType type, const QVariant& v, QVariant& row) {
            Cmd c(QStringLiteral("tdsday"), link);
            c.ret().in(type, v, type == DataType::VarChar ? 30 : 0);
            db::RecordsetPtr rs = c.cmd.execute();
            if (!rs) return c.cmd.error().number;
            row = rs->eof() ? QVariant() : rs->field(0);
            return 0;
        };
        const struct {
            const char* text;
            QDateTime typed;
        } forms[] = {
            {"20260531", db::dateTimeValue(QDate(2026, 5, 31), QTime(0, 0))},
            {"2026-05-30", db::dateTimeValue(QDate(2026, 5, 30), QTime(0, 0))},
            {"2026-05-29 10:30", db::dateTimeValue(QDate(2026, 5, 29), QTime(10, 30))},
            {"20260528 10:30:15", db::dateTimeValue(QDate(2026, 5, 28), QTime(10, 30, 15))},
            {"2026-05-27 10:30:15.250", db::dateTimeValue(QDate(2026, 5, 27), QTime(10, 30, 15, 250))},
            {"2026-05-26T08:00:01", db::dateTimeValue(QDate(2026, 5, 26), QTime(8, 0, 1))},
            {"2026-05-25T23:59:59.997", db::dateTimeValue(QDate(2026, 5, 25), QTime(23, 59, 59, 997))},
            {"2026-05-24 23:59:59.999", db::dateTimeValue(QDate(2026, 5, 25), QTime(0, 0))},
            {"2024-02-29", db::dateTimeValue(QDate(2024, 2, 29), QTime(0, 0))},
            {"20000229 10:30", db::dateTimeValue(QDate(2000, 2, 29), QTime(10, 30))},
        };
        for (const auto& f : forms) {
            int before = storedCodes(env_->server());
            QVariant asText, asDate;
            QCOMPARE(call(DataType::VarChar, QString::fromLatin1(f.text), asText), 0);
            QCOMPARE(storedCodes(env_->server()), before + 1);
            const QString stored = testenv::scalar(env_->server(), QStringLiteral("SELECT code FROM tdstest ORDER BY rowid DESC LIMIT 1")).toString();
            QCOMPARE(call(DataType::Date, f.typed, asDate), 0);
            QCOMPARE(asText.toDateTime(), f.typed);
            QCOMPARE(asText, asDate);
            QCOMPARE(testenv::scalar(env_->server(), QStringLiteral("SELECT code FROM tdstest ORDER BY rowid DESC LIMIT 1")).toString(),
                     stored);
        }
        const struct {
            const char* text;
            int error;
        } refused[] = {{"31/05/2026", 241}, {"2026-05-31 25:00", 241}, {"1752-12-31", 242}, {"2026-02-30", 242},
                       {"9999-12-31 23:59:59.999", 242}, {"2023-02-29", 242}, {"1900-02-29", 242}};
        for (const auto& r : refused) {
            const int before = storedCodes(env_->server());
            QVariant row;
            QCOMPARE(call(DataType::VarChar, QString::fromLatin1(r.text), row), r.error);
            QCOMPARE(storedCodes(env_->server()), before);
        }
        // The link goes on.
        QVariant row;
        QCOMPARE(call(DataType::VarChar, QStringLiteral("2026-01-02"), row), 0);
        QCOMPARE(row.toDateTime(), db::dateTimeValue(QDate(2026, 1, 2)));
    }

    // Through the driver, plain and over TLS, in a zone with daylight saving: a midnight the
    // zone skips, a time in the hour it skips and one in the hour it repeats are sent, read,
    // answered as a row and as an output exactly as given, typed or as text.
    void datetimesHoldAsGivenInAnyZone_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("shift");  // what the zone does to that wall-clock time
        QTest::addColumn<bool>("text");  // sent as text; else typed
        for (const bool tls : {false, true})
            for (const auto& t : testenv::kZoneTimes)
                for (const bool text : {false, true})
                    QTest::addRow("%s, %s, %s", tls ? "over TLS" : "plain", t.name, text ? "as text" : "typed")
                        << tls << t.zone << t.day << t.time << int(t.shift) << text;
    }
    void datetimesHoldAsGivenInAnyZone()
    {
        QFETCH(bool, tls);
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(QTime, time);
        QFETCH(int, shift);
        QFETCH(bool, text);
        const LinksOfTheRow tlsOrPlain(tls, tds_->front());
        db::Connection link;
        link.properties() = core::dbConnection.properties();
        QVERIFY2(link.open(), qPrintable(link.lastError().text));
        const testenv::InZone inZone(zone);
        // The zone is in effect: the wall-clock time is one it skips or repeats.
        QCOMPARE(int(testenv::shiftOf(day, time)), shift);
        const QDateTime given = db::dateTimeValue(day, time);
        Cmd c(QStringLiteral("tdszone"), link);
        c.ret();
        if (text)
            c.in(DataType::VarChar, given.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), 30);
        else
            c.in(DataType::Date, given);
        c.out(DataType::Date);
        db::RecordsetPtr rs = c.cmd.execute();
        QVERIFY2(rs, qPrintable(c.cmd.error().text));
        QVERIFY(!rs->eof());
        QCOMPARE(rs->field(0).toDateTime().date(), day);
        QCOMPARE(rs->field(0).toDateTime().time(), time);
        QCOMPARE(rs->field(1).toString(), given.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        QCOMPARE(c.value(2).toDateTime().date(), day);
        QCOMPARE(c.value(2).toDateTime().time(), time);
        // The output declared as text comes back as the server holds the datetime, no zone after it.
        Cmd asText(QStringLiteral("tdszone"), link);
        asText.ret().in(DataType::Date, given).out(DataType::VarChar, 30);
        QVERIFY2(asText.cmd.execute(), qPrintable(asText.cmd.error().text));
        QCOMPARE(asText.value(2).toString(), given.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    }

    void wrongPasswordIsRefused()
    {
        db::Connection other;
        other.properties() = core::dbConnection.properties();
        other.properties().password = QStringLiteral("wrong-password");
        QVERIFY(!other.open());
        QCOMPARE(other.lastError().number, 18456);
        QVERIFY(other.lastError().text.contains(QStringLiteral("Login failed for user 'xuser'.")));
        QVERIFY(!other.lastError().text.contains(QStringLiteral("wrong-password")));
        QVERIFY(!other.isOpen());
    }

    // The driver cancels a call that outlasts its time-out and waits for the server's
    // acknowledgement: a call that runs on ends with its reply, a write that waits for
    // another session's transaction is cut short and not stored. Either way the cancel is
    // answered long before the lock time-out, and the connection serves the next call.
    void cancelledByTimeOutThenTheConnectionWorks_data()
    {
        QTest::addColumn<bool>("waiting");
        QTest::newRow("a call that runs on") << false;
        QTest::newRow("a write waiting for another session") << true;
    }
    void cancelledByTimeOutThenTheConnectionWorks()
    {
        QFETCH(bool, waiting);
        db::Connection holder;
        if (waiting) {
            holder.properties() = core::dbConnection.properties();
            QVERIFY2(holder.open(), qPrintable(holder.lastError().text));
            QVERIFY(holder.beginTrans());
            QVERIFY(Cmd(QStringLiteral("tdsput"), holder).in(DataType::Char, QStringLiteral("B1"), 3).cmd.execute());
        }
        Cmd slow(waiting ? QStringLiteral("tdsput") : QStringLiteral("tdsslp"));
        slow.cmd.commandTimeout = 1;
        if (waiting)
            slow.in(DataType::Char, QStringLiteral("A1"), 3);
        else
            slow.ret().in(DataType::Integer, 1500);
        QElapsedTimer t;
        t.start();
        QVERIFY(!slow.cmd.execute());
        qInfo("the call ended %lld ms after it started, its time-out 1 s", t.elapsed());
        QCOMPARE(slow.cmd.error().sqlState, QStringLiteral("HYT00"));
        QVERIFY(t.elapsed() < env_->server().lockTimeout());
        if (waiting) {
            QVERIFY(holder.commitTrans());
            QCOMPARE(storedCodes(env_->server()), 1);
        }
        Cmd ok(QStringLiteral("tdsecho"));
        ok.ret().in(DataType::Integer, 5).out(DataType::Integer);
        QVERIFY2(ok.cmd.execute(), qPrintable(ok.cmd.error().text));
        QCOMPARE(ok.value(0).toInt(), 6);
        QCOMPARE(ok.value(2).toInt(), 10);
    }

    // The program's own cancel: the driver cancels a call that outlasts its time-out from the
    // thread that reads its reply. The reply holds, after all of it before the place has
    // reached the client, before its first row, among its rows, between its result sets or
    // before its outputs, until the cancel comes. Each round fails with the time-out (HYT00),
    // and the next call on the same connection answers with its own value: a link left a
    // reply behind, or out of step, fails. A few connections take their rounds at once, each
    // round a second of time-out.
    void aTimeOutCancelsAReplyWhereverItHolds_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<int>("place");
        for (const bool tls : {false, true}) {
            const char* how = tls ? "over TLS" : "plain";
            QTest::addRow("before the first row, %s", how) << tls << 0;
            QTest::addRow("among the rows, %s", how) << tls << kHeldRows / 2;
            QTest::addRow("between result sets, %s", how) << tls << kHeldRows + 1;
            QTest::addRow("before the outputs, %s", how) << tls << kHeldRows + kHeldTotals + 3;
        }
    }
    void aTimeOutCancelsAReplyWhereverItHolds()
    {
        QFETCH(bool, tls);
        QFETCH(int, place);
        const LinksOfTheRow tlsOrPlain(tls, tds_->front());
        auto holds = std::make_shared<std::atomic<int>>(0);
        tds_->front().setReplyHold([holds](int at) {
            if (at != tHoldAt) return false;
            ++*holds;
            return true;
        });
        constexpr int kLinks = 4, kRoundsEach = 3, kNextCallTimeOut = 20;
        std::atomic<int> values{100};  // each call's own, so no answer passes for another's
        struct Client {
            db::Connection connection;
            QStringList faults;
            int cancelled = 0;
            int answered = 0;
        };
        std::vector<std::unique_ptr<Client>> links;
        for (int i = 0; i < kLinks; ++i) {
            links.push_back(std::make_unique<Client>());
            links.back()->connection.properties() = core::dbConnection.properties();
            QVERIFY2(links.back()->connection.open(), qPrintable(links.back()->connection.lastError().text));
        }
        std::vector<std::thread> threads;
        for (auto& link : links) {
            threads.emplace_back([&values, place, l = link.get()] {
                for (int round = 0; round < kRoundsEach; ++round) {
                    const QString where = QStringLiteral("round %1: ").arg(round);
                    const int held = values += 10;
                    Cmd c(QStringLiteral("tdshld"), l->connection);
                    c.cmd.commandTimeout = 1;
                    c.ret().in(DataType::Integer, held).in(DataType::Integer, place).out(DataType::Integer);
                    if (c.cmd.execute()) {
                        l->faults << where + QStringLiteral("the held call answered");
                    } else if (c.cmd.error().sqlState != QLatin1String("HYT00")) {
                        l->faults << where + QStringLiteral("the held call failed with %1 %2")
                                                 .arg(c.cmd.error().sqlState, c.cmd.error().text);
                    } else {
                        ++l->cancelled;
                    }
                    const int next = values += 10;
                    Cmd n(QStringLiteral("tdshld"), l->connection);
                    // A link out of step can leave this call waiting for good (on a reply that
                    // holds): its own time-out ends it, and the row fails.
                    n.cmd.commandTimeout = kNextCallTimeOut;
                    n.ret().in(DataType::Integer, next).in(DataType::Integer, -1).out(DataType::Integer);
                    const QString why = notItsOwnAnswer(n, next);
                    if (why.isEmpty())
                        ++l->answered;
                    else
                        l->faults << where + QStringLiteral("the next call ") + why;
                    if (!l->faults.isEmpty()) break;  // the row fails; the rounds after would only wait
                }
            });
        }
        for (std::thread& t : threads) t.join();
        for (const auto& link : links) {
            QVERIFY2(link->faults.isEmpty(), qPrintable(link->faults.join(QStringLiteral("; "))));
            QCOMPARE(link->cancelled, kRoundsEach);
            QCOMPARE(link->answered, kRoundsEach);
        }
        // Each cancel came where the reply held.
        QCOMPARE(holds->load(), kLinks * kRoundsEach);
    }

    // Another thread cancels a call whose long reply the program reads (the driver's
    // SQLCancel), at moments from the call's start to deep into its rows: each call ends, with
    // its rows or cancelled, never with its link lost, and the next call on the same connection
    // answers with its own value. Plain and over TLS.
    //
    // The driver's reader can wait for good on a cancel another thread wrote, the whole reply
    // unread in its socket: a call that neither ends after its cancel nor once its link is
    // closed under it is stuck there. Its driver can also mark the link idle while a cancel it
    // wrote as the reply ended is unanswered, and then stays one reply behind. Such a round is
    // counted, a stuck thread left with all it uses, and the rounds go on with a new
    // connection; the row fails when fewer than kLeastCompleted of them completed. (The wait
    // that tells a stuck call is no bound on a call: one that outlasts it only counts among
    // the rounds not completed.)
    void aCancelFromAnotherThreadKeepsTheConnection_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain") << false;
        QTest::newRow("over TLS") << true;
    }
    void aCancelFromAnotherThreadKeepsTheConnection()
    {
        QFETCH(bool, tls);
        const LinksOfTheRow tlsOrPlain(tls, tds_->front());
        auto connect = [] {
            auto c = std::make_shared<db::Connection>();
            c->properties() = core::dbConnection.properties();
            return c->open() ? c : nullptr;
        };
        std::shared_ptr<db::Connection> link = connect();
        QVERIFY(link);
        constexpr int kStuckAfter = 10000;
        using End = testenv::TdsFixture::End;
        auto run = [&](std::function<void()> call,
                       const std::function<void(std::thread::id, const std::atomic<bool>&)>& meanwhile) {
            return tds_->runOnItsThread(std::move(call), meanwhile, kStuckAfter);
        };
        int lastValue = 0;  // each call's own: no answer passes for an earlier call's
        // Behind: the answer of the call just before it, which had failed.
        enum class Answer { Own, Failed, Behind, Other, NotEnded };
        End echoEnd = End::Ended;
        auto echo = [&](QString& why) {
            const int v = ++lastValue;
            auto c = std::make_shared<Cmd>(QStringLiteral("tdsecho"), *link);
            c->ret().in(DataType::Integer, v).out(DataType::Integer);
            auto answered = std::make_shared<bool>(false);
            echoEnd = run([c, answered, link] { *answered = c->cmd.execute() != nullptr; },
                          [](std::thread::id, const std::atomic<bool>&) {});
            if (echoEnd != End::Ended) return Answer::NotEnded;
            why = QStringLiteral("%1 %2 (value %3: return %4, output %5)")
                      .arg(c->cmd.error().sqlState, c->cmd.error().text)
                      .arg(v)
                      .arg(c->value(0).toString(), c->value(2).toString());
            if (!*answered) return Answer::Failed;
            auto answers = [&](int of) { return c->value(0).toInt() == of + 1 && c->value(2).toInt() == 2 * of; };
            return answers(v) ? Answer::Own : answers(v - 1) ? Answer::Behind : Answer::Other;
        };
        constexpr int kRounds = 16, kLeastCompleted = 12, kRows = 20000;
        const int moments[] = {0, 1, 2, 3, 5, 8, 13, 21, 34};  // blocks of rows read before the cancel
        QMap<QString, int> outcomes;
        auto tally = [&] {
            QStringList counts;
            for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it) counts << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
            return counts.join(QStringLiteral(", "));
        };
        int completed = 0;
        // A round not completed: counted, and the next goes on with a new connection.
        auto moveOn = [&](const QString& why) {
            ++outcomes[why];
            link = connect();
            return link != nullptr;
        };
        auto notEnded = [](End end) {
            return end == End::Stuck ? QStringLiteral("stuck inside the driver") : QStringLiteral("ended once its link closed");
        };
        for (int round = 0; round < kRounds; ++round) {
            const int blocks = moments[round % std::size(moments)];
            const int rows = kRows + ++lastValue;  // its own count of rows
            const QString where = QStringLiteral("round %1, after %2 block(s): ").arg(round).arg(blocks);
            const int runs = env_->server().executions(QStringLiteral("tdsblk"));
            const qint64 lateCancels = tds_->front().attentionsAfterReplies();
            db::test::resetFetchCounts();
            auto many = std::make_shared<Cmd>(QStringLiteral("tdsblk"), *link);
            many->ret().in(DataType::Integer, rows);
            auto got = std::make_shared<db::RecordsetPtr>();
            const End end = run([many, got, link] { *got = many->cmd.execute(); },
                                [&](std::thread::id on, const std::atomic<bool>& done) {
                const bool reached = QTest::qWaitFor([&] {
                    return done || (blocks == 0 ? env_->server().executions(QStringLiteral("tdsblk")) > runs
                                                : db::test::fetchCounts().blocks >= blocks);
                }, kStuckAfter);
                if (reached && !done) testenv::cancelRunning(on);
            });
            if (end != End::Ended) {
                QVERIFY2(moveOn(notEnded(end)), qPrintable(where + QStringLiteral("no new connection")));
                continue;
            }
            const db::Error& e = many->cmd.error();
            // Cancelled, the call fails as the driver tells it (HY008 while it runs, 24000 once
            // its rows are being read), or the driver hands the rows it had, of this call.
            if (*got) {
                const qsizetype read = qsizetype((*got)->rowCount());
                QVERIFY2(read <= rows, qPrintable(where + QStringLiteral("%1 rows of %2").arg(read).arg(rows)));
                if (read == rows) QCOMPARE(many->value(0).toInt(), rows);
                ++outcomes[read == rows ? QStringLiteral("whole") : QStringLiteral("rows cut")];
            } else {
                QVERIFY2(e.sqlState != QLatin1String("08S01") && !e.text.contains(QLatin1String("out of sync")),
                         qPrintable(where + e.sqlState + QLatin1Char(' ') + e.text));
                ++outcomes[e.sqlState];
            }
            // A cancel that reached the server as the call ended is answered after its reply:
            // the driver may take that answer for the next call's and fail it. The call after
            // that answers with its own value; an answer of another call fails at once.
            QString why;
            Answer answer = echo(why);
            if (answer == Answer::Failed) {
                ++outcomes[QStringLiteral("next call failed: ") + why];
                answer = echo(why);
                // This driver can mark its link idle while the cancel it sent as the reply
                // ended is still unanswered: it then takes that cancel's acknowledgement, sent
                // alone before the next call's reply, for the next call's answer, and stays a
                // reply behind. Only a cancel the server had after the whole reply explains it.
                if (answer == Answer::Behind && tds_->front().attentionsAfterReplies() > lateCancels) {
                    QVERIFY2(moveOn(QStringLiteral("a reply behind after a late cancel")),
                             qPrintable(where + QStringLiteral("no new connection")));
                    continue;
                }
            }
            if (answer == Answer::NotEnded) {
                QVERIFY2(moveOn(notEnded(echoEnd)), qPrintable(where + QStringLiteral("no new connection")));
                continue;
            }
            QVERIFY2(answer == Answer::Own, qPrintable(where + why + QStringLiteral("; ") + tally()));
            ++completed;
        }
        qInfo("%s; %d of %d rounds completed", qPrintable(tally()), completed, kRounds);
        QVERIFY2(completed >= kLeastCompleted, qPrintable(tally()));
        QVERIFY2(outcomes.value(QStringLiteral("whole")) < completed, qPrintable(tally()));
    }

    // Through the driver, a cancel that stops a call's reading cancels the call, whatever the
    // procedure makes of a read that ended early: the driver is told the DONE of a cut alone,
    // then the acknowledgement, the call fails as cancelled, with none of its rows, neither its
    // return value nor its outputs, what it wrote is undone, and the connection serves the
    // next call. The cancel comes from the driver's own time-out, or from another thread
    // (SQLCancel), a tenth into the reading the call made whole first counts, where the rows
    // read so far would make a reply short enough to be sent whole. (The link is plain, through
    // a proxy that keeps what the server sent: this driver drops what comes before the
    // acknowledgement, so the program alone would not see a cut call answered as a whole one.)
    void aCancelThatStopsTheReadingCancelsTheCall_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<bool>("timeOut");  // else another thread's SQLCancel
        for (const bool timeOut : {true, false}) {
            const char* how = timeOut ? "the driver's time-out" : "another thread's cancel";
            QTest::addRow("a list, %s", how) << QStringLiteral("cutlist") << timeOut;
            QTest::addRow("outputs and a return value from the rows read, %s", how) << QStringLiteral("cutsum") << timeOut;
            QTest::addRow("a copy written of each row read, %s", how) << QStringLiteral("cutcopy") << timeOut;
        }
    }
    void aCancelThatStopsTheReadingCancelsTheCall()
    {
        QFETCH(QString, procedure);
        QFETCH(bool, timeOut);
        constexpr int kRows = 20000, kWait = 30000;
        const LinksOfTheRow plain(false, tds_->front());
        const testenv::DelayProxy proxy(tds_->address(), quint16(tds_->port().toUInt()));
        auto link = std::make_shared<db::Connection>();
        link->properties() = core::dbConnection.properties();
        link->properties().port = proxy.portText();
        QVERIFY2(link->open(), qPrintable(link->lastError().text));
        const auto made = [&] {
            auto c = std::make_shared<Cmd>(procedure, *link);
            c->ret().in(DataType::Integer, kRows);
            if (procedure == QLatin1String("cutsum")) c->out(DataType::Integer).out(DataType::BigInt);
            return c;
        };
        const auto copies = [&] { return testenv::scalar(env_->server(), QStringLiteral("SELECT count(*) FROM cut_copies")).toInt(); };
        qint64 looks = 0;
        {
            const testenv::CutPoint counting(env_->server(), procedure);
            const auto whole = made();
            QVERIFY2(whole->cmd.execute(), qPrintable(whole->cmd.error().text));
            looks = counting.looks();
        }
        QVERIFY2(looks >= 10, qPrintable(QStringLiteral("%1 look(s)").arg(looks)));
        const int copied = copies();
        const qsizetype told = proxy.replied().size();
        const auto cut = made();
        cut->cmd.commandTimeout = timeOut ? 1 : 0;
        const testenv::CutPoint point(env_->server(), procedure, looks / 10);
        const auto end = tds_->runOnItsThread([cut, link] { cut->cmd.execute(); },
                                              [&](std::thread::id on, const std::atomic<bool>& done) {
            if (QTest::qWaitFor([&] { return done || point.reached(); }, kWait) && !done && !timeOut) testenv::cancelRunning(on);
        }, kWait);
        QCOMPARE(end, testenv::TdsFixture::End::Ended);
        QVERIFY(point.reached());
        const std::vector<QByteArray> messages = testenv::messagesOf(proxy.replied().mid(told));
        QCOMPARE(messages.size(), size_t(2));
        const testenv::TdsReply reply = testenv::parseTdsReply(messages[0]), ack = testenv::parseTdsReply(messages[1]);
        QVERIFY2(reply.isCutAlone(), qPrintable(reply.describe()));
        QVERIFY2(ack.dones == std::vector<quint16>{0x20} && ack.doneTokens.size() == 1 && messages[1].size() == 13, qPrintable(ack.describe()));
        QCOMPARE(cut->cmd.error().sqlState, timeOut ? QStringLiteral("HYT00") : QStringLiteral("HY008"));
        QVERIFY2(cut->cmd.results().empty(), qPrintable(QStringLiteral("%1 result set(s)").arg(cut->cmd.results().size())));
        for (int i = 0; i < cut->cmd.count(); ++i)
            if (i != 1) QVERIFY2(cut->value(i).isNull(), qPrintable(QStringLiteral("value %1: %2").arg(i).arg(cut->value(i).toString())));
        QCOMPARE(copies(), copied);
        Cmd next(QStringLiteral("tdsecho"), *link);
        next.ret().in(DataType::Integer, 5).out(DataType::Integer);
        QVERIFY2(next.cmd.execute(), qPrintable(next.cmd.error().text));
        QCOMPARE(next.value(0).toInt(), 6);
        QCOMPARE(next.value(2).toInt(), 10);
    }

    // A batch of writes between long answers sent by a bare ODBC program through the driver at
    // its default settings, which reads nothing past the first rows until the server stands
    // still for it (little on the way between them, as on a slow network), then cancelled by
    // SQLCancel from another thread: the write before the answers stays, the one after them
    // never runs, and the connection serves on.
    void aCancelledBatchRunsNothingPastItsReader()
    {
        const LinksOfTheRow plain(false, tds_->front());
        const quint16 front = tds_->front().port();
        const QSet<quint16> before = clientEnds(front);
        testenv::BareOdbc odbc(tds_->address(), front, QString::fromLatin1(server::demo::kLogin),
                               QString::fromLatin1(server::demo::kPassword), QString::fromLatin1(server::demo::kCatalog));
        QVERIFY2(odbc.connected(), qPrintable(odbc.lastError()));
        const QSet<quint16> opened = clientEnds(front) - before;
        QCOMPARE(opened.size(), qsizetype(1));
        const quint16 end = *opened.begin();
        int client = -1, served = -1;
        for (const int fd : testenv::openFds()) {
            if (testenv::portOf(fd, false) == end) client = fd;
            if (testenv::portOf(fd, false) == front && testenv::portOf(fd, true) == end) served = fd;
        }
        QVERIFY(testenv::littleOnTheWay(client, served));
        const int stored = storedCodes(env_->server());
        QVERIFY2(odbc.execute(QStringLiteral("exec tdsmark; exec tdsmany; exec tdsmany; exec tdsmark")), qPrintable(odbc.lastError()));
        bool cancelled = false;
        std::thread canceller([&] {
            // The server stands still for its reader; one that ran on without it would have
            // written the last mark.
            if (QTest::qWaitFor([&] { return tds_->front().awaitsReader(end) || storedCodes(env_->server()) == stored + 2; }, 30000))
                cancelled = odbc.cancel();
        });
        canceller.join();
        QVERIFY(cancelled);
        const QString ended = odbc.finish();
        QCOMPARE(storedCodes(env_->server()), stored + 1);
        QCOMPARE(odbc.single(QStringLiteral("exec tdsdb")).toString(), QString::fromLatin1(server::demo::kCatalog));
        qInfo("the cancelled batch ended with \"%s\"", qPrintable(ended));
    }

    // A batch of a long list and a write in a transaction of its own, sent by a bare ODBC
    // program through the driver at its default settings while another session's transaction
    // holds the write lock (the list, a procedure the system does not know, takes the lock only
    // at a change): the program reads the list to its last row while the write waits. Then that
    // transaction ends and the write is stored, or the driver's own query time-out cancels the
    // write in its wait: the driver fails it with the time-out, nothing of it is stored, and
    // the connection serves on. Plain and over TLS.
    void aListIsReadWholeWhileTheWriteAfterItWaits_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("timeOut");
        for (const bool tls : {false, true}) {
            const char* how = tls ? "over TLS" : "plain";
            QTest::addRow("the transaction ends, %s", how) << tls << false;
            QTest::addRow("the driver's time-out, %s", how) << tls << true;
        }
    }
    void aListIsReadWholeWhileTheWriteAfterItWaits()
    {
        QFETCH(bool, tls);
        QFETCH(bool, timeOut);
        const LinksOfTheRow tlsOrPlain(tls, tds_->front());
        // Far longer than the list takes: a write that gave up its wait would show as such.
        server::Server& server = env_->server();
        const int lockWait = server.lockTimeout();
        struct Restore {
            server::Server& s;
            int wait;
            ~Restore() { s.setLockTimeout(wait); }
        } restore{server, lockWait};
        server.setLockTimeout(60000);
        const int stored = storedCodes(server);
        db::Connection holder;
        holder.properties() = core::dbConnection.properties();
        QVERIFY2(holder.open(), qPrintable(holder.lastError().text));
        QVERIFY(holder.beginTrans());
        QVERIFY(Cmd(QStringLiteral("tdsput"), holder).in(DataType::Char, QStringLiteral("H1"), 3).cmd.execute());
        testenv::BareOdbc odbc(tds_->address(), tds_->front().port(), QString::fromLatin1(server::demo::kLogin),
                               QString::fromLatin1(server::demo::kPassword), QString::fromLatin1(server::demo::kCatalog), tls);
        QVERIFY2(odbc.connected(), qPrintable(odbc.lastError()));
        if (timeOut) odbc.setQueryTimeout(1);
        QVERIFY2(odbc.execute(QStringLiteral("BEGIN TRAN; exec tdsmany; exec tdsmark; COMMIT TRAN")), qPrintable(odbc.lastError()));
        QCOMPARE(odbc.fetchAll(), 2000);
        // (It may begin to wait once the program has the list.)
        QVERIFY2(QTest::qWaitFor([&] { return server.clientsWaitToWrite(); }, 30000), "the write after the list never waited for the lock");
        if (timeOut) {
            QVERIFY(!odbc.nextResult());
            QCOMPARE(odbc.lastError().left(5), QStringLiteral("HYT00"));
            odbc.finish();
            QVERIFY(holder.rollbackTrans());
            QCOMPARE(storedCodes(server), stored);
        } else {
            QVERIFY(holder.commitTrans());
            QCOMPARE(odbc.finish(), QString());
            QCOMPARE(storedCodes(server), stored + 2);
        }
        QCOMPARE(odbc.single(QStringLiteral("exec tdsdb")).toString(), QString::fromLatin1(server::demo::kCatalog));
    }

    // A batch cancelled by the driver's time-out after its USE ran, behind rows, the reply
    // holding in the call after the USE until the cancel: the driver still knows the database
    // the server is in, into master and back, plain and over TLS.
    void aCancelledBatchKeepsTheDriversDatabase_data() { plainAndOverTls(); }
    void aCancelledBatchKeepsTheDriversDatabase()
    {
        QFETCH(bool, tls);
        const LinksOfTheRow tlsOrPlain(tls, tds_->front());
        holdWhereAsked(tds_->front());
        db::Connection link;
        link.properties() = core::dbConnection.properties();
        QVERIFY2(link.open(), qPrintable(link.lastError().text));
        const QString start = testenv::driverDatabase(link);
        QVERIFY(!start.isEmpty() && start != QLatin1String("master"));
        for (const QString& target : {QStringLiteral("master"), start, QStringLiteral("master"), start}) {
            Cmd batch(QStringLiteral("exec tdsmany; USE %1; exec tdsheld").arg(target), link);
            batch.cmd.commandType = db::CommandType::Text;
            batch.cmd.commandTimeout = 1;
            QVERIFY(!batch.cmd.execute());
            QCOMPARE(batch.cmd.error().sqlState, QStringLiteral("HYT00"));
            db::RecordsetPtr where = Cmd(QStringLiteral("tdsdb"), link).cmd.execute();
            QVERIFY(where && !where->eof());
            QCOMPARE(where->field(0).toString(), target);
            QCOMPARE(testenv::driverDatabase(link), target);
        }
    }

    // A batch whose transaction statements ran, cancelled by the driver's time-out while the
    // reply holds in the call after them: the driver and the server agree on the transaction
    // (@@TRANCOUNT, and which of COMMIT and ROLLBACK finds one), the write is stored only when
    // committed, and the link serves on, plain and over TLS.
    void aCancelledBatchKeepsTheDriversTransaction_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("statements");
        QTest::addColumn<bool>("open");     // a transaction is open after the cancel
        QTest::addColumn<int>("stored");    // the write is stored in the end
        for (const bool tls : {false, true}) {
            const char* how = tls ? "over TLS" : "plain";
            QTest::addRow("committed, %s", how) << tls << QStringLiteral("BEGIN TRAN; exec tdsmark; COMMIT TRAN") << false << 1;
            QTest::addRow("rolled back, %s", how) << tls << QStringLiteral("BEGIN TRAN; exec tdsmark; ROLLBACK TRAN") << false << 0;
            QTest::addRow("begun, %s", how) << tls << QStringLiteral("BEGIN TRAN; exec tdsmark") << true << 1;
            QTest::addRow("an inner commit, %s", how)
                << tls << QStringLiteral("BEGIN TRAN; BEGIN TRAN; exec tdsmark; COMMIT TRAN") << true << 1;
        }
    }
    void aCancelledBatchKeepsTheDriversTransaction()
    {
        QFETCH(bool, tls);
        QFETCH(QString, statements);
        QFETCH(bool, open);
        QFETCH(int, stored);
        const LinksOfTheRow tlsOrPlain(tls, tds_->front());
        holdWhereAsked(tds_->front());
        db::Connection link;
        link.properties() = core::dbConnection.properties();
        QVERIFY2(link.open(), qPrintable(link.lastError().text));
        Cmd batch(statements + QStringLiteral("; exec tdsheld"), link);
        batch.cmd.commandType = db::CommandType::Text;
        batch.cmd.commandTimeout = 1;
        QVERIFY(!batch.cmd.execute());
        QCOMPARE(batch.cmd.error().sqlState, QStringLiteral("HYT00"));
        QCOMPARE(answerOf(link, QStringLiteral("SELECT @@TRANCOUNT")), open ? QStringLiteral("1") : QStringLiteral("0"));
        // The transaction the driver carries is the one the server ends; with none, the end is
        // refused.
        QCOMPARE(answerOf(link, QStringLiteral("COMMIT TRAN")), open ? QString() : QStringLiteral("error 3902"));
        QCOMPARE(answerOf(link, QStringLiteral("SELECT @@TRANCOUNT")), QStringLiteral("0"));
        QCOMPARE(storedCodes(env_->server()), stored);
        Cmd ok(QStringLiteral("tdsecho"), link);
        ok.ret().in(DataType::Integer, 5).out(DataType::Integer);
        QVERIFY2(ok.cmd.execute(), qPrintable(ok.cmd.error().text));
        QCOMPARE(ok.value(0).toInt(), 6);
    }

    void overlappingTransactionsStayApart()
    {
        db::Connection b;
        b.properties() = core::dbConnection.properties();
        QVERIFY2(b.open(), qPrintable(b.lastError().text));
        db::Connection& a = core::dbConnection;

        QVERIFY(a.beginTrans());
        QVERIFY(Cmd(QStringLiteral("tdsput"), a).in(DataType::Char, QStringLiteral("A1"), 3).cmd.execute());
        // The other session neither sees the open write nor ends it with its own transaction.
        QVERIFY(b.beginTrans());
        Cmd count(QStringLiteral("tdscnt"), b);
        count.out(DataType::Integer);
        QVERIFY(count.cmd.execute());
        QCOMPARE(count.value(0).toInt(), 0);
        QVERIFY(b.commitTrans());
        QVERIFY(a.rollbackTrans());
        QCOMPARE(storedCodes(env_->server()), 0);

        // Committed on one, seen by the other.
        QVERIFY(a.beginTrans());
        QVERIFY(Cmd(QStringLiteral("tdsput"), a).in(DataType::Char, QStringLiteral("A2"), 3).cmd.execute());
        QVERIFY(a.commitTrans());
        QVERIFY(count.cmd.execute());
        QCOMPARE(count.value(0).toInt(), 1);
        b.close();
    }

    void droppedLinkIsACommunicationFailure()
    {
        env_->server().restart();
        Cmd c(QStringLiteral("tdsecho"));
        c.ret().in(DataType::Integer, 1).out(DataType::Integer);
        QVERIFY(!c.cmd.execute());
        QCOMPARE(c.cmd.error().sqlState, QStringLiteral("08S01"));
        QVERIFY(!core::dbConnection.linkAlive());
        // A write checked before it is sent: known not to have reached the server.
        Cmd w(QStringLiteral("tdsput"));
        w.cmd.checkLinkFirst = true;
        w.in(DataType::Char, QStringLiteral("X"), 3);
        QVERIFY(!w.cmd.execute());
        QVERIFY(!w.cmd.error().reachedServer);
        QCOMPARE(storedCodes(env_->server()), 0);
    }

    void endpointDownRefusesConnections()
    {
        tds_->setUp(false);
        QVERIFY(!core::dbConnection.linkAlive());
        core::abrir_cox();
        QVERIFY(!core::dbConnection.isOpen());
        QVERIFY(core::lastError.isSet());
        tds_->setUp(true);
        core::abrir_cox();
        QVERIFY2(core::dbConnection.isOpen(), qPrintable(core::lastError.text));
    }

private:
    std::unique_ptr<testenv::Env> env_;
    std::unique_ptr<testenv::TdsFixture> tds_;
};

QTEST_MAIN(TestTds)
#include "tst_tds.moc"
