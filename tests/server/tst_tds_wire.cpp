// The stand-in's TDS front as a client that is not the program's own sees it: requests
// written byte by byte, the reply's tokens read back (declared column types, errors,
// return values, transaction and cancel acknowledgements).
#include "support/tdsclient.h"
#include "support/testenv.h"
#include "server/tds/front.h"
#include "server/tds/tokens.h"

#include <QElapsedTimer>

using namespace server::tds;
using testenv::TdsReply;
using testenv::TdsClient;
using testenv::tdsInt;
using testenv::tdsText;

namespace {

using db::DataType;

const server::Registrar reg([] {
    using namespace server;
    // Doubles its input into its output.
    registerProcedure(QStringLiteral("wireout"), {{in(DataType::Integer), out(DataType::Integer)}}, [](Call& c) {
        c.setOutput(1, c.integer(0) * 2);
        c.setReturn(7);
    });
    // Echoes a time or date value into its output.
    registerProcedure(QStringLiteral("wiretim"), {{in(DataType::Date), out(DataType::Date)}}, [](Call& c) {
        c.setOutput(1, c.arg(0));
    });
    // Seconds of work inside SQLite: ten million rows counted.
    registerProcedure(QStringLiteral("wirelng"), {{}}, [](Call& c) {
        QSqlQuery q = c.exec(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                                            "SELECT count(*) FROM (SELECT x FROM n LIMIT 10000000)"));
        q.next();
        c.setReturn(1);
    });
    // Gives its text back in its output.
    registerProcedure(QStringLiteral("wiretxo"), {{in(DataType::VarChar, 100), out(DataType::VarChar, 100)}}, [](Call& c) {
        c.setOutput(1, c.text(0));
    });
    registerProcedure(QStringLiteral("wireuid"), {{out(DataType::VarChar, 40)}}, [](Call& c) {
        c.setOutput(0, QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    });
    // Its text in a varchar(4) and a char(4) column: a row added, then a row read.
    registerProcedure(QStringLiteral("wirecol"), {{in(DataType::VarChar, 100)}}, [](Call& c) {
        c.result({vchr(QStringLiteral("v"), 4), chr(QStringLiteral("c"), 4)});
        c.addRow({c.text(0), c.text(0)});
        c.resultFromQuery({vchr(QStringLiteral("v"), 4), chr(QStringLiteral("c"), 4)}, QStringLiteral("SELECT ?, ?"),
                          {c.text(0), c.text(0)});
    });
});

// How a test's text reaches the stand-in.
enum TextPath { NVarCharOverTds, PlpOverTds, InProcess };

testenv::TdsParam param(const QString& name, quint8 type, quint32 length, const QVariant& value, bool output = false)
{
    TypeInfo t;
    t.type = type;
    t.maxLength = length;
    return {name, t, value, output};
}

int storedMovements(server::Server& s)
{
    int n = -1;
    s.run([&](server::Call& c) {
        QSqlQuery q = c.exec(QStringLiteral("SELECT count(*) FROM account_movements"));
        q.next();
        n = q.value(0).toInt();
    });
    return n;
}

class Wire {
public:
    explicit Wire(testenv::Env& env) : env_(env), front_(env.server())
    {
        QString why;
        if (!front_.listen(QStringLiteral("127.0.0.1"), 0, why)) qFatal("the TDS front cannot listen: %s", qPrintable(why));
        env_.server().setEndpoint(QStringLiteral("127.0.0.1"), QString::number(front_.port()), true);
    }
    Front& front() { return front_; }

    // A link logged in with the bootstrap login and bound to the demo group by the user check;
    // `workDate` is the date the log-in answers.
    std::unique_ptr<TdsClient> open(QString* workDate = nullptr)
    {
        auto link = std::make_unique<TdsClient>();
        if (!link->connect(QStringLiteral("127.0.0.1"), front_.port())) return nullptr;
        if (!link->logIn(QString::fromLatin1(server::demo::kLogin), QString::fromLatin1(server::demo::kPassword),
                         QString::fromLatin1(server::demo::kCatalog)))
            return nullptr;
        const TdsReply r = link->rpc(QStringLiteral("getuvd"),
                                     {tdsText(QStringLiteral("@p1"), QString::fromLatin1(server::demo::kUser), 10),
                                      tdsText(QStringLiteral("@p2"), QString::fromLatin1(server::demo::kUserPassword), 10),
                                      tdsText(QStringLiteral("@p3"), QStringLiteral("3.8.2.4"), 8),
                                      tdsText(QStringLiteral("@p4"), QString::fromLatin1(server::demo::kDataCode), 15)});
        if (r.status != 0 || r.sets.empty()) return nullptr;
        for (const auto& row : r.sets[0].rows)
            if (workDate && row[0].toString() == QLatin1String("FECHAX_SYS")) *workDate = row[1].toString().left(10);
        return link;
    }

private:
    testenv::Env& env_;
    Front front_;
};

QString typeText(const TypeInfo& t)
{
    return QStringLiteral("%1/%2/%3/%4").arg(t.type).arg(t.maxLength).arg(t.precision).arg(t.scale);
}

} // namespace

class TestTdsWire : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        env_ = std::make_unique<testenv::Env>();
        wire_ = std::make_unique<Wire>(*env_);
    }
    void cleanup()
    {
        wire_.reset();
        env_.reset();
    }

    void columnTypesAreTheSameWithAndWithoutRows()
    {
        QString day;
        auto link = wire_->open(&day);
        QVERIFY(link);
        const auto movements = [&](const QString& agency) {
            return link->rpc(QStringLiteral("dspmlp"), {tdsText(QStringLiteral("@p1"), day, 10), tdsText(QStringLiteral("@p2"), agency, 3),
                                                        tdsText(QStringLiteral("@p3"), QString::fromLatin1(server::demo::kGroupCode), 3)});
        };
        const TdsReply full = movements(QStringLiteral("001"));
        const TdsReply empty = movements(QStringLiteral("999"));
        QCOMPARE(int(full.sets.size()), 1);
        QCOMPARE(int(empty.sets.size()), 1);
        QVERIFY(!full.sets[0].rows.empty());
        QVERIFY(empty.sets[0].rows.empty());
        QCOMPARE(full.sets[0].names, (QStringList{"idmov", "tipmov", "concep", "monto"}));
        QCOMPARE(empty.sets[0].names, full.sets[0].names);
        // int, int, nvarchar(50), bigint: the amount a whole number in units of the amount scale.
        const QStringList expected = {typeText({IntN, 4}), typeText({IntN, 4}), typeText({NVarChar, 100}), typeText({IntN, 8})};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(typeText(full.sets[0].types[size_t(i)]), expected[i]);
            QCOMPARE(typeText(empty.sets[0].types[size_t(i)]), expected[i]);
        }
        QCOMPARE(full.sets[0].rows[0][3].toLongLong(), qint64(-1050000000));
    }

    void aWriteWaitsForAnotherSessionsCommit()
    {
        HeldWrite held;
        QVERIFY(holdWrite(held));
        auto& [a, b, day, before] = held;
        // The second session's write waits for the first's transaction...
        QVERIFY(b->startRpc(QStringLiteral("actmlp"), movement(day, QStringLiteral("SEGUNDO"))));
        QVERIFY(b->read(400).lost);
        // ...and goes through once it commits.
        QVERIFY(a->transaction(7).errors.empty());
        const TdsReply second = b->read(testenv::kReplyWait);
        QVERIFY(!second.lost);
        QCOMPARE(second.errorNumber(), 0);
        QCOMPARE(storedMovements(env_->server()), before + 2);
    }

    void aLockWaitTimesOutAsSqlServerDoes()
    {
        env_->server().setLockTimeout(300);
        HeldWrite held;
        QVERIFY(holdWrite(held));
        auto& [a, b, day, before] = held;
        QElapsedTimer waited;
        waited.start();
        const TdsReply refused = b->rpc(QStringLiteral("actmlp"), movement(day, QStringLiteral("SEGUNDO")));
        QVERIFY(!refused.lost);
        QCOMPARE(refused.errorNumber(), 1222);
        QCOMPARE(refused.errors.front().second, QStringLiteral("Lock request time out period exceeded."));
        QVERIFY(waited.elapsed() >= 250);
        // The link stays, and the write goes through once the lock is free.
        QVERIFY(a->transaction(7).errors.empty());
        QCOMPARE(b->rpc(QStringLiteral("actmlp"), movement(day, QStringLiteral("SEGUNDO"))).errorNumber(), 0);
        QCOMPARE(storedMovements(env_->server()), before + 2);
    }

    void aNamedTransactionCommits()
    {
        QString day;
        auto link = wire_->open(&day);
        QVERIFY(link);
        const int before = storedMovements(env_->server());
        const TdsReply begun = link->transaction(5, QStringLiteral("guardar_movimiento"));
        QVERIFY(!begun.lost);
        QVERIFY(begun.errors.empty());
        QCOMPARE(link->rpc(QStringLiteral("actmlp"), movement(day, QStringLiteral("NOMBRADA"))).errorNumber(), 0);
        const TdsReply committed = link->transaction(7, QStringLiteral("guardar_movimiento"));
        QVERIFY(!committed.lost);
        QVERIFY(committed.errors.empty());
        QCOMPARE(storedMovements(env_->server()), before + 1);
        // Rolled back by name, nothing stays; the link goes on.
        QVERIFY(link->transaction(5, QStringLiteral("otra")).errors.empty());
        QCOMPARE(link->rpc(QStringLiteral("actmlp"), movement(day, QStringLiteral("DESHECHA"))).errorNumber(), 0);
        const TdsReply undone = link->transaction(8, QStringLiteral("otra"));
        QVERIFY(!undone.lost);
        QVERIFY(undone.errors.empty());
        QCOMPARE(storedMovements(env_->server()), before + 1);
    }

    // A cancel stops a statement at work and a write waiting for another session's lock
    // alike: the request's reply is a DONE marked as an error, with no return status and
    // no error, and the acknowledgement comes as the next message.
    void aCancelStopsTheRunningRequest_data()
    {
        QTest::addColumn<bool>("waiting");
        QTest::newRow("a statement at work") << false;
        QTest::newRow("a write waiting for another session") << true;
    }
    void aCancelStopsTheRunningRequest()
    {
        QFETCH(bool, waiting);
        HeldWrite held;
        std::unique_ptr<TdsClient> own;
        TdsClient* link = nullptr;
        QString procedure;
        if (waiting) {
            QVERIFY(holdWrite(held));
            link = held.other.get();
            procedure = QStringLiteral("actmlp");
            QVERIFY(link->startRpc(procedure, movement(held.day, QStringLiteral("SEGUNDO"))));
        } else {
            own = wire_->open();
            QVERIFY(own);
            link = own.get();
            procedure = QStringLiteral("wirelng");
            QVERIFY(link->startRpc(procedure, {}));
        }
        // The request has started: it runs for seconds, or until the lock time-out.
        QVERIFY(QTest::qWaitFor([&] { return env_->server().executions(procedure) == (waiting ? 2 : 1); }, 10000));
        QElapsedTimer sinceCancel;
        sinceCancel.start();
        QVERIFY(link->sendAttention());
        const TdsReply cut = link->read(testenv::kReplyWait);
        QVERIFY(!cut.lost);
        QCOMPARE(cut.dones, std::vector<quint16>{0x02});
        QVERIFY(!cut.status);
        QVERIFY(cut.errors.empty());
        const TdsReply ack = link->read(testenv::kReplyWait);
        qInfo("acknowledged %lld ms after the cancel", sinceCancel.elapsed());
        QVERIFY(!ack.lost);
        QCOMPARE(ack.dones, std::vector<quint16>{0x20});
        if (waiting) {
            // Of the two writes only the first session's is stored.
            QVERIFY(held.holder->transaction(7).errors.empty());
            QCOMPARE(storedMovements(env_->server()), held.before + 1);
        }
        // The link serves the next request (a procedure the system does not know takes the
        // write lock, so it comes after the other session's commit).
        QCOMPARE(link->rpc(QStringLiteral("wireout"), {tdsInt(QStringLiteral("@a"), 2), tdsInt(QStringLiteral("@b"), 0, true)}).status,
                 std::optional<int>(7));
    }

    void errorsAsSqlServerAnswers()
    {
        QString day;
        auto link = wire_->open(&day);
        QVERIFY(link);
        const TdsReply rollback = link->transaction(8);
        QCOMPARE(rollback.errorNumber(), 3903);
        QCOMPARE(rollback.errors.front().second,
                 QStringLiteral("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."));
        QCOMPARE(link->transaction(7).errorNumber(), 3902);

        // Eight arguments are one of the procedure's forms: the error is the argument's type.
        auto wrongType = movement(day, QStringLiteral("X"));
        wrongType[4] = tdsText(QStringLiteral("@p5"), QStringLiteral("uno"), 3);
        QCOMPARE(link->rpc(QStringLiteral("actmlp"), wrongType).errorNumber(), 206);
        auto tooMany = movement(day, QStringLiteral("X"));
        tooMany.push_back(tdsInt(QStringLiteral("@p9"), 1));
        QCOMPARE(link->rpc(QStringLiteral("actmlp"), tooMany).errorNumber(), 8144);

        // An output formal passed as input: the call runs, no value comes back.
        const TdsReply asInput = link->rpc(QStringLiteral("wireout"), {tdsInt(QStringLiteral("@a"), 4), tdsInt(QStringLiteral("@b"), 0)});
        QVERIFY(asInput.errors.empty());
        QCOMPARE(asInput.status, std::optional<int>(7));
        QVERIFY(asInput.outputs.empty());
        const TdsReply asOutput = link->rpc(QStringLiteral("wireout"), {tdsInt(QStringLiteral("@a"), 4), tdsInt(QStringLiteral("@b"), 0, true)});
        QCOMPARE(int(asOutput.outputs.size()), 1);
        QCOMPARE(asOutput.outputs[0].value.toInt(), 8);

        // A text batch names the token it could not read.
        const TdsReply batch = link->batch(QStringLiteral("SELECT name FROM sys.databases"));
        QCOMPARE(batch.errorNumber(), 102);
        QCOMPARE(batch.errors.front().second, QStringLiteral("Incorrect syntax near 'name'."));
    }

    // The calls of one RPC message each run, in order: each write is stored, and a call that
    // fails is answered with its error between the others' answers.
    void callsOfOneMessageEachStoreTheirRow_data()
    {
        QTest::addColumn<QStringList>("texts");  // one `actmen` write each; "?" a call that fails
        QTest::addColumn<QList<int>>("errors");
        QTest::newRow("two messages") << QStringList{QStringLiteral("UNO"), QStringLiteral("DOS")} << QList<int>{};
        QTest::newRow("three messages") << QStringList{QStringLiteral("UNO"), QStringLiteral("DOS"), QStringLiteral("TRES")}
                                        << QList<int>{};
        QTest::newRow("three calls, the second failing") << QStringList{QStringLiteral("UNO"), QStringLiteral("?"), QStringLiteral("TRES")}
                                                         << QList<int>{8144};
        QTest::newRow("two calls, the first failing") << QStringList{QStringLiteral("?"), QStringLiteral("DOS")} << QList<int>{8144};
    }
    void callsOfOneMessageEachStoreTheirRow()
    {
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, errors);
        auto link = wire_->open();
        QVERIFY(link);
        auto stored = [&] {
            QStringList out;
            env_->server().run([&](server::Call& c) {
                QSqlQuery q = c.exec(QStringLiteral("SELECT texto FROM group_messages ORDER BY nummen"));
                while (q.next()) out << q.value(0).toString();
            });
            return out;
        };
        const QStringList before = stored();
        QByteArrayList calls;
        QStringList written;
        for (const QString& text : texts) {
            std::vector<testenv::TdsParam> params{tdsText(QStringLiteral("@p1"), QStringLiteral("1"), 1), tdsInt(QStringLiteral("@p2"), 0),
                                                  tdsText(QStringLiteral("@p3"), text, 500),
                                                  tdsText(QStringLiteral("@p4"), QString::fromLatin1(server::demo::kGroupCode), 3),
                                                  tdsText(QStringLiteral("@p5"), QStringLiteral("ADMIN"), 10)};
            if (text == QLatin1String("?"))
                params.push_back(tdsInt(QStringLiteral("@p6"), 1));  // one argument too many
            else
                written << text;
            calls << testenv::tdsCall(QStringLiteral("actmen"), params);
        }
        const TdsReply r = link->rpcs(calls);
        QVERIFY(!r.lost);
        QList<int> got;
        for (const auto& e : r.errors) got << e.first;
        QCOMPARE(got, errors);
        int procs = 0;
        for (quint8 t : r.doneTokens) procs += t == kDoneProc;
        QCOMPARE(procs, int(texts.size()));
        QCOMPARE(stored(), before + written);
    }

    // A text longer than its parameter (actmen's message, of 500 characters) is cut to its
    // size before a character the cut would split: 499 letters, then U+1F600 across the
    // limit, then more, are stored as the 499 letters, however the text came, and dspmen
    // answers them.
    void aTextCutToItsSizeKeepsWholeCharacters_data()
    {
        QTest::addColumn<int>("path");
        QTest::newRow("nvarchar over TDS") << int(NVarCharOverTds);
        QTest::newRow("nvarchar(max) over TDS, in chunks") << int(PlpOverTds);
        QTest::newRow("in process, cut by the program and the stand-in") << int(InProcess);
    }
    void aTextCutToItsSizeKeepsWholeCharacters()
    {
        QFETCH(int, path);
        const QString letters = QStringLiteral("x").repeated(499);
        const QString text = letters + QChar(0xD83D) + QChar(0xDE00) + QStringLiteral("tail");
        const QString group = QString::fromLatin1(server::demo::kGroupCode);
        QString answered;  // the newest message as dspmen answers it
        if (path == InProcess) {
            env_->connect();
            env_->bindSession(group);
            core::Call write(QStringLiteral("actmen"));
            write.in(QStringLiteral("p1"), DataType::VarChar, 1, QStringLiteral("1"))
                .in(QStringLiteral("p2"), DataType::BigInt, 0)
                .in(QStringLiteral("p3"), DataType::VarChar, 500, text)
                .in(QStringLiteral("p4"), DataType::VarChar, 3, group)
                .in(QStringLiteral("p5"), DataType::VarChar, 10, QStringLiteral("ADMIN"));
            QVERIFY(write.run());
            core::Call read(QStringLiteral("dspmen"));
            read.in(QStringLiteral("p1"), DataType::Char, 3, group);
            QVERIFY(read.run());
            QVERIFY(read.next());
            answered = read.text(QStringLiteral("texto"));
        } else {
            auto link = wire_->open();
            QVERIFY(link);
            const testenv::TdsParam message = path == PlpOverTds ? param(QStringLiteral("@p3"), NVarChar, 0xFFFF, text)
                                                                 : tdsText(QStringLiteral("@p3"), text, 600);
            const TdsReply written = link->rpc(QStringLiteral("actmen"),
                                               {tdsText(QStringLiteral("@p1"), QStringLiteral("1"), 1), tdsInt(QStringLiteral("@p2"), 0),
                                                message, tdsText(QStringLiteral("@p4"), group, 3),
                                                tdsText(QStringLiteral("@p5"), QStringLiteral("ADMIN"), 10)});
            QVERIFY2(!written.lost, qPrintable(written.malformed));
            QVERIFY(written.errors.empty());
            const TdsReply read = link->rpc(QStringLiteral("dspmen"), {tdsText(QStringLiteral("@p1"), group, 3)});
            QVERIFY2(!read.lost, qPrintable(read.malformed));
            QCOMPARE(int(read.sets.size()), 1);
            QVERIFY(!read.sets[0].rows.empty());
            answered = read.sets[0].rows[0][3].toString();
        }
        QCOMPARE(answered, letters);
        // The file holds the letters alone, in UTF-8: no half of the pair (ED A0 BD).
        QString stored;
        env_->server().run([&](server::Call& c) {
            QSqlQuery q = c.exec(QStringLiteral("SELECT hex(texto) FROM group_messages ORDER BY nummen DESC LIMIT 1"));
            if (q.next()) stored = q.value(0).toString();
        });
        QCOMPARE(stored, QStringLiteral("78").repeated(499));
    }

    // An output text longer than the client declared it is cut to that size before a
    // character the cut would split.
    // (In a varchar a character beyond the first plane takes the two bytes of its halves.)
    void anOutputCutToItsDeclaredSizeKeepsWholeCharacters_data()
    {
        QTest::addColumn<quint8>("type");
        QTest::addColumn<int>("declared");  // characters
        QTest::addColumn<QString>("output");
        const QString pair = QString(QChar(0xD83D)) + QChar(0xDE00);
        QTest::newRow("nvarchar, a pair across the size") << quint8(NVarChar) << 4 << QStringLiteral("abc");
        QTest::newRow("nvarchar, a pair just within it") << quint8(NVarChar) << 5 << QStringLiteral("abc") + pair;
        QTest::newRow("nchar, a pair across the size") << quint8(NChar) << 4 << QStringLiteral("abc ");
        QTest::newRow("nchar, a pair just within it") << quint8(NChar) << 5 << QStringLiteral("abc") + pair;
        QTest::newRow("varchar, a character across the size") << quint8(BigVarChr) << 4 << QStringLiteral("abc");
        QTest::newRow("char, a character across the size") << quint8(BigChar) << 4 << QStringLiteral("abc ");
        QTest::newRow("varchar, shorter than the text") << quint8(BigVarChr) << 2 << QStringLiteral("ab");
    }
    void anOutputCutToItsDeclaredSizeKeepsWholeCharacters()
    {
        QFETCH(quint8, type);
        QFETCH(int, declared);
        QFETCH(QString, output);
        auto link = wire_->open();
        QVERIFY(link);
        const QString text = QStringLiteral("abc") + QChar(0xD83D) + QChar(0xDE00) + QStringLiteral("def");
        const bool wide = type == NVarChar || type == NChar;
        const TdsReply r = link->rpc(QStringLiteral("wiretxo"), {tdsText(QStringLiteral("@t"), text, 100),
                                                                 param(QStringLiteral("@o"), type, quint32(wide ? declared * 2 : declared),
                                                                       QVariant(), true)});
        QVERIFY2(!r.lost, qPrintable(r.malformed));
        QVERIFY(r.errors.empty());
        QCOMPARE(int(r.outputs.size()), 1);
        QCOMPARE(r.outputs[0].value.toString(), output);
    }

    // A text travels in varchar and char in the collation's code page, 1252: stored from a
    // varchar input as the client meant it (read back in an nvarchar), and sent in a varchar
    // or char output as the code page's bytes, a character it lacks as '?'.
    void varcharsTravelInTheCodePage_data()
    {
        QTest::addColumn<quint8>("in");
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint8>("out");
        QTest::addColumn<int>("declared");      // characters
        QTest::addColumn<QString>("output");
        QTest::addColumn<QByteArray>("bytes");  // of a varchar or char output
        const QString quoted = QStringLiteral("precio 5€ ‘ok’ “sí” – —");
        const QByteArray quotedBytes("precio 5\x80 \x91ok\x92 \x93s\xED\x94 \x96 \x97");
        const QString pair = QString(QChar(0xD83D)) + QChar(0xDE00);
        QTest::newRow("varchar in, nvarchar out") << quint8(BigVarChr) << quoted << quint8(NVarChar) << 100 << quoted << QByteArray();
        QTest::newRow("varchar in, varchar out") << quint8(BigVarChr) << quoted << quint8(BigVarChr) << 100 << quoted << quotedBytes;
        QTest::newRow("nvarchar in, char out, omega and CJK")
            << quint8(NVarChar) << QStringLiteral("€ Ω 价") << quint8(BigChar) << 8 << QStringLiteral("€ ? ?   ") << QByteArray("\x80 ? ?   ");
        QTest::newRow("nvarchar in, varchar out, a pair")
            << quint8(NVarChar) << QStringLiteral("a") + pair + QStringLiteral("b") << quint8(BigVarChr) << 100 << QStringLiteral("a??b")
            << QByteArray("a??b");
    }
    void varcharsTravelInTheCodePage()
    {
        QFETCH(quint8, in);
        QFETCH(QString, text);
        QFETCH(quint8, out);
        QFETCH(int, declared);
        QFETCH(QString, output);
        QFETCH(QByteArray, bytes);
        auto link = wire_->open();
        QVERIFY(link);
        const auto size = [](quint8 type, int chars) { return quint32(type == NVarChar ? chars * 2 : chars); };
        const TdsReply r = link->rpc(QStringLiteral("wiretxo"), {param(QStringLiteral("@t"), in, size(in, 100), text),
                                                                 param(QStringLiteral("@o"), out, size(out, declared), QVariant(), true)});
        QVERIFY2(!r.lost, qPrintable(r.malformed));
        QVERIFY(r.errors.empty());
        QCOMPARE(int(r.outputs.size()), 1);
        QCOMPARE(int(r.outputs[0].type.type), int(out));
        QCOMPARE(r.outputs[0].value.toString(), output);
        if (out != NVarChar) {
            const char length[2] = {char(bytes.size()), 0};
            QCOMPARE(r.outputs[0].bytes.toHex(' '), (QByteArray(length, 2) + bytes).toHex(' '));
        }
    }

    // The demo's system message (getmen's text output) in the type and size the client
    // declares: cut to a size shorter than it, whole in one longer (a fixed-length type padded
    // to it), in every text type; never Null.
    void theSystemMessageInEachDeclaredType_data()
    {
        QTest::addColumn<quint8>("type");
        QTest::addColumn<int>("size");  // characters
        for (const auto& [type, name] : {std::pair{NVarChar, "nvarchar"}, {NChar, "nchar"}, {BigVarChr, "varchar"}, {BigChar, "char"}})
            for (const int size : {10, 200}) QTest::addRow("%s(%d)", name, size) << quint8(type) << size;
    }
    void theSystemMessageInEachDeclaredType()
    {
        QFETCH(quint8, type);
        QFETCH(int, size);
        auto link = wire_->open();
        QVERIFY(link);
        const QString group = QString::fromLatin1(server::demo::kGroupCode);
        QString message;
        env_->server().run([&](server::Call& c) {
            QSqlQuery q = c.exec(QStringLiteral("SELECT text FROM system_messages WHERE grp = ? ORDER BY posted DESC, id DESC LIMIT 1"),
                                 {group});
            if (q.next()) message = q.value(0).toString();
        });
        QVERIFY(message.size() > 10 && message.size() < 200);
        const bool wide = type == NVarChar || type == NChar;
        const TdsReply r = link->rpc(QStringLiteral("getmen"),
                                     {param(QStringLiteral("@m1"), IntN, 8, QVariant(), true), tdsText(QStringLiteral("@m2"), QString(), 10, true),
                                      tdsText(QStringLiteral("@m3"), QString(), 5, true),
                                      param(QStringLiteral("@m4"), type, quint32(wide ? size * 2 : size), QVariant(), true),
                                      tdsText(QStringLiteral("@m5"), group, 3)});
        QVERIFY2(!r.lost, qPrintable(r.malformed));
        QVERIFY(r.errors.empty());
        QCOMPARE(int(r.outputs.size()), 4);
        const TdsReply::Output& text = r.outputs[3];
        QCOMPARE(text.name, QStringLiteral("@m4"));
        QCOMPARE(int(text.type.type), int(type));
        QVERIFY(!text.value.isNull());
        QString expected = message.left(size);
        if (type == NChar || type == BigChar) expected += QString(size - expected.size(), QLatin1Char(' '));
        QCOMPARE(text.value.toString(), expected);
    }

    // A text in a declared varchar(4) or char(4) result column is cut to its width before a
    // character the cut would split, whether the procedure added the row or read it.
    void aColumnCutToItsWidthKeepsWholeCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cut");
        const QString pair = QString(QChar(0xD83D)) + QChar(0xDE00);
        QTest::newRow("a pair across the width") << QStringLiteral("abc") + pair + QStringLiteral("def") << QStringLiteral("abc");
        QTest::newRow("a pair within it") << QStringLiteral("ab") + pair + QStringLiteral("def") << QStringLiteral("ab") + pair;
        QTest::newRow("shorter than it") << QStringLiteral("ab") << QStringLiteral("ab");
    }
    void aColumnCutToItsWidthKeepsWholeCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, cut);
        auto link = wire_->open();
        QVERIFY(link);
        const TdsReply r = link->rpc(QStringLiteral("wirecol"), {tdsText(QStringLiteral("@t"), text, 100)});
        QVERIFY2(!r.lost, qPrintable(r.malformed));
        QVERIFY(r.errors.empty());
        QCOMPARE(int(r.sets.size()), 2);
        const QString padded = cut + QString(4 - cut.size(), QLatin1Char(' '));
        for (const TdsReply::Set& set : r.sets) {
            QCOMPARE(int(set.rows.size()), 1);
            QCOMPARE(set.rows[0][0].toString(), cut);
            QCOMPARE(set.rows[0][1].toString(), padded);
        }
    }

    void timeOffsetAndGuidOutputsArriveAsValues_data()
    {
        QTest::addColumn<quint8>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        // The procedure's output is a datetime: .789 comes back at its 1/300 s, .790.
        QTest::newRow("time(7)") << quint8(TimeN) << QVariant(QTime(12, 34, 56, 789)) << QVariant(QTime(12, 34, 56, 790));
        QTest::newRow("datetimeoffset(7)") << quint8(DateTimeOffsetN)
                                           << QVariant(db::dateTimeValue(QDate(2024, 2, 29), QTime(23, 59, 58, 250)))
                                           << QVariant(db::dateTimeValue(QDate(2024, 2, 29), QTime(23, 59, 58, 250)));
        QTest::newRow("datetime2(7)") << quint8(DateTime2N) << QVariant(db::dateTimeValue(QDate(2026, 1, 2), QTime(3, 4, 5)))
                                      << QVariant(db::dateTimeValue(QDate(2026, 1, 2), QTime(3, 4, 5)));
    }
    void timeOffsetAndGuidOutputsArriveAsValues()
    {
        QFETCH(quint8, type);
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        auto link = wire_->open();
        QVERIFY(link);
        testenv::TdsParam input = testenv::tdsTime(QStringLiteral("@v"), type, 7, false);
        input.value = value;
        const TdsReply r = link->rpc(QStringLiteral("wiretim"), {input, testenv::tdsTime(QStringLiteral("@o"), type, 7, true)});
        QVERIFY(!r.lost);
        QVERIFY(r.errors.empty());
        QCOMPARE(int(r.outputs.size()), 1);
        QCOMPARE(r.outputs[0].type.type, type);
        QCOMPARE(r.outputs[0].value, expected);
        // The link still answers: the reply was whole.
        QCOMPARE(link->rpc(QStringLiteral("wireout"), {tdsInt(QStringLiteral("@a"), 1), tdsInt(QStringLiteral("@b"), 0, true)}).status,
                 std::optional<int>(7));

        // A GUID output, its first three groups little-endian on the wire.
        const TdsReply id = link->rpc(QStringLiteral("wireuid"), {param(QStringLiteral("@g"), Guid, 16, QVariant(), true)});
        QVERIFY(id.errors.empty());
        QCOMPARE(int(id.outputs.size()), 1);
        QCOMPARE(id.outputs[0].value.toByteArray().toHex(), QByteArray("ff19966f868b11d0b42d00c04fc964ff"));
    }

private:
    // Two links; the first has begun a transaction and written one movement in it.
    struct HeldWrite {
        std::unique_ptr<TdsClient> holder, other;
        QString day;
        int before = 0;
    };
    bool holdWrite(HeldWrite& w)
    {
        w.holder = wire_->open(&w.day);
        w.other = wire_->open();
        if (!w.holder || !w.other) return false;
        w.before = storedMovements(env_->server());
        return w.holder->transaction(5).errors.empty()
            && w.holder->rpc(QStringLiteral("actmlp"), movement(w.day, QStringLiteral("PRIMERO"))).errorNumber() == 0;
    }

    // actmlp's insert of a difference of 1.00 for agency 001 on `day`.
    static std::vector<testenv::TdsParam> movement(const QString& day, const QString& text)
    {
        return {tdsText(QStringLiteral("@p1"), QStringLiteral("1"), 1),
                tdsText(QStringLiteral("@p2"), QString::fromLatin1(server::demo::kGroupCode), 3),
                tdsText(QStringLiteral("@p3"), QStringLiteral("001"), 3),
                tdsText(QStringLiteral("@p4"), day, 10),
                tdsInt(QStringLiteral("@p5"), 0),
                tdsInt(QStringLiteral("@p6"), 1),
                tdsText(QStringLiteral("@p7"), text, 50),
                param(QStringLiteral("@p8"), FltN, 8, 100000000.0)};
    }

    std::unique_ptr<testenv::Env> env_;
    std::unique_ptr<Wire> wire_;
};

QTEST_MAIN(TestTdsWire)
#include "tst_tds_wire.moc"
