// A TDS client that is not the program's own reads the stand-in as it would a SQL Server:
// Debian's pymssql (over its own FreeTDS library) logs in over TLS, verifying the
// server's certificate against the test CA, calls the user check and an agency list as
// RPCs, and reads the same rows as the stand-in answers in process, at each TDS version the
// stand-in speaks; at an older one its log-in fails with the server's message.
#include "support/standin.h"
#include "support/tdsfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// Prints the return value and the rows of each call as JSON, values as Python reads them.
const char* const kClient = R"(
import datetime, decimal, json, sys
import pymssql
port, user, password, catalog, app_user, app_password, group = sys.argv[1:8]
# The section of FREETDSCONF names the CA; pymssql sends its own port, so it is given too.
# Otherwise pymssql's defaults: its session options at connect, and a transaction.
try:
    conn = pymssql.connect(server='standin', port=port, user=user, password=password, database=catalog)
except pymssql.OperationalError as e:
    # The server's number, and its message before the library's own.
    print(json.dumps({'refused': e.args[0][0], 'message': e.args[0][1].decode('utf-8', 'replace')}))
    sys.exit(0)
def plain(v):
    if isinstance(v, (datetime.datetime, datetime.date)):
        return v.isoformat()
    if isinstance(v, decimal.Decimal):
        return str(v)
    return v
out = []
cur = conn.cursor()
for name, args in (('getuvd', (app_user, app_password, '3.8.2.4', 'DEMO')), ('dspvev', ('', group))):
    cur.callproc(name, args)
    # This pymssql reaches a procedure's first result set through nextset().
    cur.nextset()
    columns = [d[0] for d in cur.description] if cur.description else []
    rows = [[plain(v) for v in row] for row in cur.fetchall()] if cur.description else []
    while cur.nextset():
        pass
    out.append({'name': name, 'columns': columns, 'rows': rows})
conn.close()
print(json.dumps(out))
)";

// The same calls in process, on a session of the stand-in's own.
QJsonArray inProcess(server::Server& srv)
{
    server::Session s;
    db::ConnectionProperties props;
    props.server = QString::fromLatin1(server::demo::kAddress);
    props.port = QString::fromLatin1(server::demo::kPort);
    props.userId = QString::fromLatin1(server::demo::kLogin);
    props.password = QString::fromLatin1(server::demo::kPassword);
    props.initialCatalog = QString::fromLatin1(server::demo::kCatalog);
    db::Error err;
    if (!srv.openSession(props, s, err)) qFatal("the in-process session did not open: %s", qPrintable(err.text));
    QJsonArray out;
    const auto call = [&](const QString& name, const QStringList& args) {
        db::ParameterList params;
        params.push_back({QStringLiteral("r"), db::DataType::Integer, db::Direction::ReturnValue, 0, {}});
        for (const QString& a : args) params.push_back({QStringLiteral("p"), db::DataType::VarChar, db::Direction::Input, 0, a});
        std::vector<db::RecordsetPtr> results;
        if (!srv.execute(s, name, db::CommandType::StoredProcedure, params, results, err, false))
            qFatal("%s failed in process: %s", qPrintable(name), qPrintable(err.text));
        QJsonArray rows;
        for (size_t r = 0; r < results.front()->rowCount(); ++r) {
            QJsonArray row;
            for (const QVariant& v : results.front()->row(r)) row.append(QJsonValue::fromVariant(v));
            rows.append(row);
        }
        out.append(QJsonObject{{QStringLiteral("name"), name},
                               {QStringLiteral("columns"), QJsonArray::fromStringList(results.front()->columns())},
                               {QStringLiteral("rows"), rows}});
    };
    call(QStringLiteral("getuvd"), {QString::fromLatin1(server::demo::kUser), QString::fromLatin1(server::demo::kUserPassword),
                                    QStringLiteral("3.8.2.4"), QString::fromLatin1(server::demo::kDataCode)});
    call(QStringLiteral("dspvev"), {QString(), QString::fromLatin1(server::demo::kGroupCode)});
    return out;
}

// The start of a script that calls as the demo's user, on one link where each call commits:
// pymssql logged in with the demo's log-in (the script's first arguments, see demoLogIn) and
// the user checked; the script's own arguments, after those, are in `given`.
const char* const kAsTheDemosUser = R"(
import datetime, decimal, json, sys
import pymssql
port, user, password, catalog, app_user, app_password = sys.argv[1:7]
given = sys.argv[7:]
conn = pymssql.connect(server='standin', port=port, user=user, password=password, database=catalog,
                       conn_properties='SET TEXTSIZE 2147483647', autocommit=True)
cur = conn.cursor()
cur.callproc('getuvd', (app_user, app_password, '3.8.2.4', 'DEMO'))
while cur.nextset():
    pass
)";

// Calls actpve as the user check's group with a value its parameter's type cannot hold in
// each of three of its places, after one it can, and prints, as JSON, each call's error
// number (0: taken) and message, and the rows of the agency's list read after it.
const char* const kTermsClient = R"(
agency, lottery = given
out = []
# The operation, the agency, the lottery, four floats, ten bigints, the payment mode, stasrt.
for position, value in ((18, 2.7), (18, 5000000000), (7, decimal.Decimal('100000000000000000000')), (3, 1e40)):
    args = ['1', agency, lottery] + [0.25] * 4 + [100] * 10 + ['1', 7]
    args[position] = value
    entry = {'error': 0, 'message': ''}
    try:
        cur.callproc('actpve', tuple(args))
        while cur.nextset():
            pass
    except pymssql.Error as e:
        entry['error'] = e.args[0]
        entry['message'] = e.args[1].decode('utf-8', 'replace') if isinstance(e.args[1], bytes) else str(e.args[1])
    cur.callproc('dsppve', (agency,))
    cur.nextset()
    entry['rows'] = len(cur.fetchall())
    while cur.nextset():
        pass
    out.append(entry)
conn.close()
print(json.dumps(out))
)";

// Calls reptaq, the agency's ticket list, from a day to the next, the first day sent as pymssql
// sends a datetime and as text in each form a server reads, then with texts that are no date or
// out of range; prints, as JSON, the rows of each call and the error numbers of the refused.
const char* const kDatesClient = R"(
agency, day = given
first = datetime.datetime.strptime(day, '%Y-%m-%d')
last = first + datetime.timedelta(days=1)
def plain(v):
    if isinstance(v, (datetime.datetime, datetime.date)):
        return v.isoformat()
    if isinstance(v, decimal.Decimal):
        return str(v)
    return v
def tickets(since):
    cur.callproc('reptaq', (since, last, agency, '  ', 1))
    cur.nextset()
    rows = [[plain(v) for v in row] for row in cur.fetchall()]
    while cur.nextset():
        pass
    return rows
out = {'rows': [], 'refused': []}
for since in (first, first.replace(hour=10, minute=30, second=15, microsecond=250000), first.strftime('%Y%m%d'),
              first.strftime('%Y-%m-%d'), first.strftime('%Y-%m-%d 10:30'), first.strftime('%Y-%m-%dT10:30:15.250')):
    out['rows'].append(tickets(since))
for text in ('31/05/2026', '1752-12-31'):
    try:
        tickets(text)
        out['refused'].append(0)
    except pymssql.Error as e:
        out['refused'].append(e.args[0])
out['after'] = len(tickets(first))
conn.close()
print(json.dumps(out))
)";

// The start of a client script that connects with pymssql's defaults (a transaction begun at
// connect, and again after each commit or rollback), logged in as the demo's user, and writes
// the group's messages; what follows the group among its arguments is `given`.
const char* const kWithItsDefaults = R"(
import json, sys, threading
import pymssql
port, user, password, catalog, app_user, app_password, group = sys.argv[1:8]
given = sys.argv[8:]
def connect():
    conn = pymssql.connect(server='standin', port=port, user=user, password=password, database=catalog)
    cur = conn.cursor()
    cur.callproc('getuvd', (app_user, app_password, '3.8.2.4', 'DEMO'))
    while cur.nextset():
        pass
    conn.commit()
    return conn, cur
def write(cur, text):
    cur.callproc('actmen', ('1', 0, text, group, app_user))
    while cur.nextset():
        pass
)";

// Two links of pymssql with its defaults (its session options at connect, and each in a
// transaction that a commit or a rollback ends and the next begins). A writes a message and
// says "written"; B reads the group's messages and says "waiting" as it writes one of its own
// from another thread. A line from the test then rolls A's write back; B's write goes on. A
// writes and commits a third. B's reads are printed as JSON at the end.
const char* const kTransactionsClient = R"(
rolled, waited, committed = given
def texts(cur):
    cur.callproc('dspmen', (group,))
    cur.nextset()
    rows = [r[3] for r in cur.fetchall()]
    while cur.nextset():
        pass
    return rows
a, ca = connect()
b, cb = connect()
write(ca, rolled)
print('written', flush=True)
sys.stdin.readline()
seen = {'open': rolled in texts(cb)}
b.commit()
def other():
    write(cb, waited)
    b.commit()
writer = threading.Thread(target=other)
writer.start()
print('waiting', flush=True)
sys.stdin.readline()
a.rollback()
writer.join()
write(ca, committed)
a.commit()
seen['after'] = texts(cb)
b.commit()
a.close()
b.close()
print(json.dumps(seen), flush=True)
)";

// pymssql with its defaults (a transaction it begins at connect, and again after each commit or
// rollback): a message written, then a batch of BEGIN TRAN and COMMIT TRAN of its own, then the
// connection's rollback; then a second message, the same batch, and the connection's commit.
// Prints, as JSON, @@TRANCOUNT after the first batch, and after the end.
const char* const kNestedClient = R"(
rolled, committed = given
conn, cur = connect()
def count():
    cur.execute('SELECT @@TRANCOUNT')
    return cur.fetchone()[0]
seen = {}
write(cur, rolled)
cur.execute('BEGIN TRAN; COMMIT TRAN')
seen['inside'] = count()
conn.rollback()
write(cur, committed)
cur.execute('BEGIN TRAN COMMIT TRAN')
conn.commit()
seen['after'] = count()
conn.close()
print(json.dumps(seen), flush=True)
)";

// Runs a client script with Debian's own interpreter (where python3-pymssql is installed),
// its FreeTDS section naming the front and the TDS version: over TLS, verifying the test CA,
// or in clear. The script's standard output, or a failure of the case.
// Writes the FreeTDS section that names the front for a client script, its path in
// FREETDSCONF of `python`'s environment.
bool nameTheFront(testenv::Env& env, const QString& port, bool tls, const QString& version, QProcess& python)
{
    const QString conf = env.dir() + QStringLiteral("/pymssql-freetds.conf");
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write((tls ? QStringLiteral("[standin]\n\thost = 127.0.0.1\n\tport = %1\n\ttds version = %2\n\tencryption = require\n"
                                  "\tca file = %3\n\tcheck certificate hostname = yes\n")
                       .arg(port, version, env.dir() + QStringLiteral("/tds-ca.pem"))
                 : QStringLiteral("[standin]\n\thost = 127.0.0.1\n\tport = %1\n\ttds version = %2\n\tencryption = off\n")
                       .arg(port, version))
                .toUtf8());
    f.close();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("FREETDSCONF"), conf);
    python.setProcessEnvironment(e);
    return true;
}

QByteArray runClient(testenv::Env& env, const QString& port, bool tls, const QString& script, const QStringList& args,
                     const QString& version = QStringLiteral("7.4"))
{
    QProcess python;
    if (!nameTheFront(env, port, tls, version, python)) return QByteArray();
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script, port} + args);
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        qWarning("the client failed: %s", python.readAllStandardError().constData());
        return QByteArray();
    }
    return python.readAllStandardOutput();
}

// The port a test's client connects to, named as the demo's endpoint: the fixture's, over TLS,
// or `plain`'s, a front without a certificate, listening from now on; empty when it cannot.
QString servingPort(testenv::Env& env, testenv::TdsFixture& tds, server::tds::Front& plain, bool tls)
{
    QString why;
    if (!plain.listen(QStringLiteral("127.0.0.1"), 0, why)) {
        qWarning("the front in clear does not listen: %s", qPrintable(why));
        return QString();
    }
    const QString port = tls ? tds.port() : QString::number(plain.port());
    env.server().setEndpoint(QStringLiteral("127.0.0.1"), port, true);
    return port;
}

// A script's first arguments: the demo's log-in, password and database, then its user and the
// user's password.
QStringList demoLogIn()
{
    return {QString::fromLatin1(server::demo::kLogin), QString::fromLatin1(server::demo::kPassword),
            QString::fromLatin1(server::demo::kCatalog), QString::fromLatin1(server::demo::kUser),
            QString::fromLatin1(server::demo::kUserPassword)};
}

// A server with its TLS fixture and a front in clear of its own, without a certificate; `port`
// the one the test's client connects to, by `tls`.
struct Served {
    explicit Served(bool tls) : tls(tls), tds(env), plain(env.server()) { port = servingPort(env, tds, plain, tls); }
    // What `script` says, run as the demo's user (kAsTheDemosUser before it) with `args`,
    // once the front in clear has ended its links; empty when the client failed.
    QByteArray run(const char* script, const QStringList& args)
    {
        const QByteArray said =
            runClient(env, port, tls, QString::fromLatin1(kAsTheDemosUser) + QString::fromLatin1(script), demoLogIn() + args);
        plain.stop();
        return said;
    }
    bool tls;
    testenv::Env env;
    testenv::TdsFixture tds;
    server::tds::Front plain;
    QString port;
};

// The rows of a test run over TLS, then in clear.
void tlsRows()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("over TLS") << true;
    QTest::newRow("in clear") << false;
}

// A value as pymssql reads it against the same value in process: numbers and texts exactly
// (reals are held at single precision on both sides), a date by its text to the second.
bool sameValue(const QJsonValue& wire, const QJsonValue& local)
{
    if (wire == local) return true;
    const QString w = wire.toString(), l = local.toString();
    return wire.isString() && local.isString() && l.size() >= 10 && w.left(19) == l.left(19);
}

} // namespace

class TestTdsPymssql : public QObject {
    Q_OBJECT
private slots:
    void pymssqlOverTlsReadsTheSameRowsOrIsRefused_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("served");
        for (const char* v : {"7.0", "7.1"}) QTest::addRow("TDS %s", v) << QString::fromLatin1(v) << false;
        for (const char* v : {"7.2", "7.3", "7.4"}) QTest::addRow("TDS %s", v) << QString::fromLatin1(v) << true;
    }
    void pymssqlOverTlsReadsTheSameRowsOrIsRefused()
    {
        QFETCH(QString, version);
        QFETCH(bool, served);
        testenv::Env env;
        testenv::TdsFixture tds(env);
        const QByteArray said = runClient(env, tds.port(), true, QString::fromLatin1(kClient),
                                          demoLogIn() + QStringList{QString::fromLatin1(server::demo::kGroupCode)},
                                          version);
        QVERIFY(!said.isEmpty());
        if (!served) {
            const QJsonObject refused = QJsonDocument::fromJson(said).object();
            QCOMPARE(refused[QStringLiteral("refused")].toInt(), 18456);
            const QString message = refused[QStringLiteral("message")].toString();
            QVERIFY2(message.startsWith(QStringLiteral("Login failed: the client speaks TDS %1, and this server speaks TDS 7.2, "
                                                       "7.3 and 7.4 only. Connect with TDS version 7.2 or later.")
                                            .arg(version)),
                     qPrintable(message));
            return;
        }
        const QJsonArray wire = QJsonDocument::fromJson(said).array();
        const QJsonArray local = inProcess(env.server());
        QCOMPARE(wire.size(), 2);
        for (int c = 0; c < 2; ++c) {
            const QJsonObject w = wire[c].toObject(), l = local[c].toObject();
            QCOMPARE(w[QStringLiteral("columns")].toArray(), l[QStringLiteral("columns")].toArray());
            const QJsonArray wr = w[QStringLiteral("rows")].toArray(), lr = l[QStringLiteral("rows")].toArray();
            QVERIFY(!lr.isEmpty());
            QCOMPARE(wr.size(), lr.size());
            for (int r = 0; r < lr.size(); ++r) {
                const QJsonArray a = wr[r].toArray(), b = lr[r].toArray();
                QCOMPARE(a.size(), b.size());
                for (int i = 0; i < b.size(); ++i)
                    QVERIFY2(sameValue(a[i], b[i]), qPrintable(QStringLiteral("%1 row %2 column %3: %4 against %5")
                                                                   .arg(w[QStringLiteral("name")].toString())
                                                                   .arg(r)
                                                                   .arg(i)
                                                                   .arg(QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)),
                                                                        QString::fromUtf8(QJsonDocument(b).toJson(QJsonDocument::Compact)))));
            }
        }
    }

    // pymssql with its defaults, over TLS and in clear: its transactions hold. A message
    // written and rolled back is not stored, and the other link neither sees it while it is
    // open nor writes before it ends (its write waits for the lock); the other's message and
    // one committed are stored once each.
    void pymssqlTransactionsHold_data() { tlsRows(); }
    void pymssqlTransactionsHold()
    {
        QFETCH(bool, tls);
        Served served(tls);
        QVERIFY(!served.port.isEmpty());
        server::Server& s = served.env.server();
        const QString tag = tls ? QStringLiteral("TLS") : QStringLiteral("CLEAR");
        const QString rolled = QStringLiteral("ROLLED BACK ") + tag, waited = QStringLiteral("WAITED ") + tag,
                      committed = QStringLiteral("COMMITTED ") + tag;
        QProcess python;
        QVERIFY(nameTheFront(served.env, served.port, tls, QStringLiteral("7.4"), python));
        python.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{QStringLiteral("-c"), QString::fromLatin1(kWithItsDefaults) + QString::fromLatin1(kTransactionsClient), served.port} + demoLogIn()
                         + QStringList{QString::fromLatin1(server::demo::kGroupCode), rolled, waited, committed});
        // The client's next line, once it has said it.
        auto said = [&](const QByteArray& line) {
            while (!python.canReadLine())
                if (python.state() == QProcess::NotRunning || !python.waitForReadyRead(120000)) return false;
            return python.readLine().trimmed() == line;
        };
        QVERIFY2(said("written"), python.readAllStandardError().constData());
        python.write("\n");
        QVERIFY2(said("waiting"), python.readAllStandardError().constData());
        // B's write waits for the lock A's open transaction holds.
        QTRY_VERIFY(s.clientsWaitToWrite());
        python.write("\n");
        QVERIFY(python.waitForFinished(120000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        served.plain.stop();
        const QJsonObject seen = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        QCOMPARE(seen[QStringLiteral("open")], QJsonValue(false));
        QStringList after;
        for (const QJsonValue& t : seen[QStringLiteral("after")].toArray()) after << t.toString();
        QVERIFY2(!after.contains(rolled) && after.contains(waited) && after.contains(committed), qPrintable(after.join(u'|')));
        auto stored = [&](const QString& text) {
            return testenv::scalar(s, QStringLiteral("SELECT count(*) FROM group_messages WHERE texto = ?"), {text}).toInt();
        };
        QCOMPARE(stored(rolled), 0);
        QCOMPARE(stored(waited), 1);
        QCOMPARE(stored(committed), 1);
    }

    // pymssql with its defaults, over TLS and in clear: a BEGIN TRAN and COMMIT TRAN of the
    // user's own inside the transaction pymssql holds nest in it, and commit nothing. The
    // connection's rollback undoes the write before them; its commit stores the one after.
    void pymssqlInnerTransactionsNest_data() { tlsRows(); }
    void pymssqlInnerTransactionsNest()
    {
        QFETCH(bool, tls);
        Served served(tls);
        QVERIFY(!served.port.isEmpty());
        const QString tag = tls ? QStringLiteral("TLS") : QStringLiteral("CLEAR");
        const QString rolled = QStringLiteral("INNER ROLLED BACK ") + tag, committed = QStringLiteral("INNER COMMITTED ") + tag;
        QProcess python;
        QVERIFY(nameTheFront(served.env, served.port, tls, QStringLiteral("7.4"), python));
        python.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{QStringLiteral("-c"), QString::fromLatin1(kWithItsDefaults) + QString::fromLatin1(kNestedClient), served.port} + demoLogIn()
                         + QStringList{QString::fromLatin1(server::demo::kGroupCode), rolled, committed});
        QVERIFY(python.waitForFinished(120000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        served.plain.stop();
        const QJsonObject seen = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        QCOMPARE(seen[QStringLiteral("inside")].toInt(-1), 1);
        QCOMPARE(seen[QStringLiteral("after")].toInt(-1), 1);  // pymssql's next transaction
        auto stored = [&](const QString& text) {
            return testenv::scalar(served.env.server(), QStringLiteral("SELECT count(*) FROM group_messages WHERE texto = ?"), {text})
                .toInt();
        };
        QCOMPARE(stored(rolled), 0);
        QCOMPARE(stored(committed), 1);
    }

    // pymssql, over TLS and in clear, is refused a value beyond its parameter's type as any
    // client is (8115, class 16) and its link serves on: the agency's list reads after each
    // call, and nothing of the refused calls is stored (stasrt keeps the 2 a float 2.7 before
    // them stored, toward zero).
    void pymssqlIsRefusedValuesBeyondTheirType_data()
    {
        tlsRows();
    }
    void pymssqlIsRefusedValuesBeyondTheirType()
    {
        QFETCH(bool, tls);
        Served served(tls);
        QVERIFY(!served.port.isEmpty());
        server::Server& s = served.env.server();
        const QString agency = testenv::agencyCodes(s).front();
        const QString lottery = testenv::firstLottery(s);
        const QByteArray said = served.run(kTermsClient, {agency, lottery});
        QVERIFY(!said.isEmpty());
        const QJsonArray calls = QJsonDocument::fromJson(said).array();
        QCOMPARE(calls.size(), 4);
        const QStringList types = {QString(), QStringLiteral("int"), QStringLiteral("bigint"), QStringLiteral("real")};
        for (int i = 0; i < calls.size(); ++i) {
            const QJsonObject call = calls[i].toObject();
            const QString message = call[QStringLiteral("message")].toString();
            QCOMPARE(call[QStringLiteral("error")].toInt(), types[i].isEmpty() ? 0 : 8115);
            if (!types[i].isEmpty()) {
                QVERIFY2(message.contains(QStringLiteral("Arithmetic overflow error converting expression to data type %1.").arg(types[i])),
                         qPrintable(message));
                QVERIFY2(message.contains(QStringLiteral("severity 16")), qPrintable(message));
            }
            QVERIFY(call[QStringLiteral("rows")].toInt() > 0);
        }
        QCOMPARE(testenv::scalar(s, QStringLiteral("SELECT stasrt FROM agency_lottery_params WHERE grp = 'B01' AND codven = ? AND codlot = ?"),
                                 {agency, lottery}),
                 QVariant(2));
    }

    // pymssql sends a datetime as text: a report that takes dates reads it, and each form a
    // server reads, as the same day sent typed (the rows in process); a text that is no date
    // is refused with 241, one out of range with 242, and the link serves on. Plain and over TLS.
    void pymssqlCallsAReportWithDatesAsText_data()
    {
        tlsRows();
    }
    void pymssqlCallsAReportWithDatesAsText()
    {
        QFETCH(bool, tls);
        Served served(tls);
        QVERIFY(!served.port.isEmpty());
        server::Server& s = served.env.server();
        const QString agency = testenv::agencyCodes(s).front();
        const QDate day = s.now().date().addDays(-2);
        const QByteArray said = served.run(kDatesClient, {agency, day.toString(Qt::ISODate)});
        QVERIFY(!said.isEmpty());
        const QJsonObject out = QJsonDocument::fromJson(said).object();
        // The same report in process, its dates typed.
        server::Session session;
        db::ConnectionProperties props;
        props.server = QString::fromLatin1(server::demo::kAddress);
        props.port = QString::fromLatin1(server::demo::kPort);
        props.userId = QString::fromLatin1(server::demo::kLogin);
        props.password = QString::fromLatin1(server::demo::kPassword);
        props.initialCatalog = QString::fromLatin1(server::demo::kCatalog);
        db::Error err;
        QVERIFY2(s.openSession(props, session, err), qPrintable(err.text));
        auto run = [&](const QString& name, const std::vector<std::pair<db::DataType, QVariant>>& args) {
            db::ParameterList params{{QStringLiteral("r"), db::DataType::Integer, db::Direction::ReturnValue, 0, {}}};
            for (const auto& [type, value] : args) params.push_back({QStringLiteral("p"), type, db::Direction::Input, 0, value});
            std::vector<db::RecordsetPtr> results;
            if (!s.execute(session, name, db::CommandType::StoredProcedure, params, results, err, false)) return db::RecordsetPtr();
            return results.empty() ? db::RecordsetPtr() : results.front();
        };
        const auto text = db::DataType::VarChar;
        QVERIFY(run(QStringLiteral("getuvd"), {{text, QString::fromLatin1(server::demo::kUser)},
                                               {text, QString::fromLatin1(server::demo::kUserPassword)},
                                               {text, QStringLiteral("3.8.2.4")}, {text, QString::fromLatin1(server::demo::kDataCode)}}));
        const db::RecordsetPtr local = run(QStringLiteral("reptaq"), {{db::DataType::Date, day}, {db::DataType::Date, day.addDays(1)},
                                                                      {text, agency}, {text, QStringLiteral("  ")},
                                                                      {db::DataType::Integer, 1}});
        QVERIFY2(local, qPrintable(err.text));
        QVERIFY(local->rowCount() > 0);
        const QJsonArray calls = out[QStringLiteral("rows")].toArray();
        QCOMPARE(calls.size(), 6);
        for (int c = 0; c < calls.size(); ++c) {
            const QJsonArray rows = calls[c].toArray();
            QCOMPARE(size_t(rows.size()), local->rowCount());
            for (int r = 0; r < rows.size(); ++r) {
                const QJsonArray row = rows[r].toArray();
                QCOMPARE(size_t(row.size()), local->row(size_t(r)).size());
                for (int i = 0; i < row.size(); ++i) {
                    // A date alone reads over the wire as a datetime's midnight.
                    const QVariant v = local->row(size_t(r))[size_t(i)];
                    const QVariant asRead = v.typeId() == QMetaType::QDate ? QVariant(QDateTime(v.toDate(), QTime(0, 0))) : v;
                    QVERIFY2(sameValue(row[i], QJsonValue::fromVariant(asRead)),
                             qPrintable(QStringLiteral("call %1 row %2 column %3").arg(c).arg(r).arg(i)));
                }
            }
        }
        QCOMPARE(out[QStringLiteral("refused")].toArray(), (QJsonArray{241, 242}));
        QCOMPARE(size_t(out[QStringLiteral("after")].toInt()), local->rowCount());
    }
};

QTEST_MAIN(TestTdsPymssql)
#include "tst_tds_pymssql.moc"
