// Procedure calls over the front: every call of a message runs but one the client marks not to
// run, texts that are not UTF-16 and names too long for their tokens are refused, values
// convert between their types or are refused, none outside its type is stored, and the link
// serves on.
#include "support/frontcase.h"
#include "support/zones.h"

#include <cstring>
#include <limits>

using namespace frontcase;
using db::DataType;
using server::tds::BigVarBin;
using server::tds::DateN;
using server::tds::DateTimN;
using server::tds::DecimalN;
using server::tds::FltN;
using server::tds::IntN;
using server::tds::MoneyN;
using server::tds::NumericN;

namespace {

const server::Registrar reg([] {
    using namespace server;
    // Answers its text output, whatever the client named it.
    registerProcedure(QStringLiteral("wirename"), {{out(DataType::VarChar, 20)}}, [](Call& c) {
        c.setOutput(0, QStringLiteral("named"));
    });
    // Answers its bigint output: 5,000,000,000.
    registerProcedure(QStringLiteral("wirebig"), {{out(DataType::BigInt)}}, [](Call& c) {
        c.setOutput(0, qlonglong(5000000000));
    });
    // Returns the bigint it was given.
    registerProcedure(QStringLiteral("wirewhole"), {{in(DataType::BigInt)}}, [](Call& c) {
        c.setReturn(int(c.integer(0)));
    });
    // Answers a datetime in the last 1.5 ms of 2024-02-29.
    registerProcedure(QStringLiteral("wirelate"), {{out(DataType::Date)}}, [](Call& c) {
        c.setOutput(0, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)));
    });
    // Marks a row and answers the datetime it was given.
    registerProcedure(QStringLiteral("wireheld"), {{in(DataType::Date), out(DataType::Date)}}, [](Call& c) {
        c.exec(QStringLiteral("INSERT INTO wire_marks (n) VALUES (1)"));
        c.setOutput(1, c.arg(0));
    });
    // Marks a row and sets its int output beyond the int: to 2^40 for "2^40", else to the
    // float the text reads as.
    registerProcedure(QStringLiteral("wireset"), {{in(DataType::VarChar, 20), out(DataType::Integer)}}, [](Call& c) {
        c.exec(QStringLiteral("INSERT INTO wire_marks (n) VALUES (1)"));
        const QString text = c.text(0).trimmed();
        c.setOutput(1, text == QLatin1String("2^40") ? QVariant(qlonglong(1) << 40) : QVariant(text.toDouble()));
    });
    // Leaves its float output as the client sent it.
    registerProcedure(QStringLiteral("wireunset"), {{out(DataType::Double)}}, [](Call&) {});
    // Marks a row and answers the datetime it was given as a row (the datetime, and its text
    // as the server holds it) and as its output.
    registerProcedure(QStringLiteral("wirezone"), {{in(DataType::Date), out(DataType::Date)}}, [](Call& c) {
        c.exec(QStringLiteral("INSERT INTO wire_marks (n) VALUES (1)"));
        c.result({dat(QStringLiteral("held")), col(QStringLiteral("text"))});
        c.addRow({c.arg(0), db::dateTimeText(c.arg(0).toDateTime())});
        c.setOutput(1, c.arg(0));
    });
    // Each marks a row and sets its real or float output to the number the text reads as,
    // or to the text after a quote as it is.
    const auto setNumber = [](Call& c) {
        c.exec(QStringLiteral("INSERT INTO wire_marks (n) VALUES (1)"));
        const QString text = c.text(0).trimmed();
        c.setOutput(1, text.startsWith(QLatin1Char('\'')) ? QVariant(text.mid(1)) : QVariant(text.toDouble()));
    };
    registerProcedure(QStringLiteral("wirereal"), {{in(DataType::VarChar, 20), out(DataType::Single)}}, setNumber);
    registerProcedure(QStringLiteral("wirefloat"), {{in(DataType::VarChar, 20), out(DataType::Double)}}, setNumber);
});

// A session of the server's own, logged in as the demo installation's program.
bool openInProcess(server::Server& s, server::Session& session, db::Error& err)
{
    db::ConnectionProperties props;
    props.server = QString::fromLatin1(server::demo::kAddress);
    props.port = QString::fromLatin1(server::demo::kPort);
    props.userId = kLogin;
    props.password = kPassword;
    props.initialCatalog = QString::fromLatin1(server::demo::kCatalog);
    return s.openSession(props, session, err);
}

// A call in process, on a session of the server's own (`userChecked`: bound to the demo user's
// group first): its error number (0: it ran) and its last parameter's value after it.
std::pair<int, QVariant> inProcess(server::Server& s, const QString& procedure, const db::ParameterList& args,
                                   bool userChecked = false, std::vector<db::RecordsetPtr>* sets = nullptr)
{
    server::Session session;
    db::Error err;
    if (!openInProcess(s, session, err)) return {-1, QVariant()};
    std::vector<db::RecordsetPtr> results;
    auto run = [&](const QString& name, db::ParameterList params) {
        params.insert(params.begin(), {QStringLiteral("@r"), DataType::Integer, db::Direction::ReturnValue, 0, {}});
        const bool ran = s.execute(session, name, db::CommandType::StoredProcedure, params, results, err, false);
        if (sets) *sets = results;
        return std::make_pair(ran ? 0 : err.number, ran ? params.back().value : QVariant());
    };
    if (userChecked) {
        const auto text = [](const char* t) {
            return db::Parameter{QStringLiteral("@p"), DataType::VarChar, db::Direction::Input, 0, QString::fromLatin1(t)};
        };
        const auto user = run(QStringLiteral("getuvd"), {text(server::demo::kUser), text(server::demo::kUserPassword),
                                                         text("3.8.2.4"), text(server::demo::kDataCode)});
        if (user.first != 0) return user;
    }
    return run(procedure, args);
}

// A parameter of the type, as a client declares it.
TdsParam typed(quint8 type, quint32 length, const QVariant& value, bool output, quint8 precision = 0, quint8 scale = 0)
{
    TdsParam p{QStringLiteral("@p"), {}, value, output};
    p.type.type = type;
    p.type.maxLength = length;
    p.type.precision = precision;
    p.type.scale = scale;
    return p;
}

// Parameters as a client encodes them (name, status, type, value each): a call's without its
// procedure's name (none) and option flags.
QByteArray encoded(const std::vector<TdsParam>& params) { return tdsCall(QString(), params).mid(4); }

// A float parameter's bytes whatever its value, NaN and the infinities included, which the
// client's own writer refuses.
QByteArray floatParameter(double value)
{
    server::tds::Writer w;
    w.bVarchar(QStringLiteral("@p"));
    w.u8(0);
    w.u8(FltN);
    w.u8(8);
    w.u8(8);
    quint64 bits = 0;
    std::memcpy(&bits, &value, 8);
    w.u64(bits);
    return w.data();
}

// The demo agency whose terms the calls change.
QString termsAgency(server::Server& s) { return agencyCodes(s).front(); }

// A call's parameters with the one at `position` replaced by `value`, already encoded.
QByteArray replaced(std::vector<TdsParam> params, int position, const QByteArray& value)
{
    const std::vector<TdsParam> after(params.begin() + position + 1, params.end());
    params.resize(size_t(position));
    return encoded(params) + value + encoded(after);
}
// The agency's stored terms, every lottery's, as one text.
QString storedTerms(server::Server& s)
{
    return scalar(s, QStringLiteral("SELECT group_concat(quote(codlot) || quote(stasrt) || quote(comtpl) || quote(comter) || "
                                    "quote(cuptpl) || quote(pretpl) || quote(pagven), ';') FROM "
                                    "(SELECT * FROM agency_lottery_params WHERE grp = 'B01' AND codven = ? ORDER BY codlot)"),
                  {termsAgency(s)})
        .toString();
}

QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// A client logged in with the TDS version given; its LOGINACK must name that version back.
bool loggedInAs(TdsClient& c, quint16 port, quint32 version)
{
    if (!c.connect(QStringLiteral("127.0.0.1"), port)) return false;
    QByteArray reply;
    if (!c.raw().sendLogIn(login7Payload(kLogin, kPassword, QString(), version), false, reply)) return false;
    // The token, its length (38), the interface, then the version, most significant byte first.
    QByteArray ack = hex("AD 2600 01");
    for (int shift = 24; shift >= 0; shift -= 8) ack.append(char(quint8(version >> shift)));
    const bool acknowledged = readReply(reply).loginAck && reply.contains(ack);
    if (!acknowledged) qWarning("the log-in of 0x%08x was not acknowledged in its version: %s", version, reply.toHex().constData());
    return acknowledged;
}

// The first token of a reply, an ERROR: its number and class.
bool firstError(const QByteArray& reply, int& number, int& severity)
{
    if (reply.size() < 9 || quint8(reply[0]) != server::tds::kError) return false;
    server::tds::Reader r(reply, 3);
    number = r.i32();
    r.u8();  // state
    severity = r.u8();
    return true;
}

} // namespace

Q_DECLARE_METATYPE(testenv::TdsParam)

class TestCalls : public FrontCase {
    Q_OBJECT

private slots:
    // A text parameter that is not valid UTF-16 (a lone surrogate, or bytes that are not whole
    // characters), whichever way it travels, is refused with the call, and the procedure does
    // not run; a character beyond the first plane (a surrogate pair) is kept as sent. A
    // varchar's or a text's bytes are read in the collation's code page, 1252.
    void textParametersAreValidUtf16_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("firstChunk");  // of a text in chunks
        QTest::addColumn<QString>("fault");   // why it is refused; empty: stored as `stored`
        QTest::addColumn<QString>("stored");
        const QString lone = QStringLiteral("it holds a lone surrogate");
        const QString oddLength = QStringLiteral("its length is an odd number of bytes");
        const QByteArray odd = utf16(QStringLiteral("ODD"));
        const QString pair = QString(QChar(0xD83D)) + QChar(0xDE00) + QLatin1Char('X');
        QTest::newRow("a lone high surrogate, then X")
            << int(NVarCharText) << utf16(QString(QChar(0xD800)) + QLatin1Char('X')) << 3 << lone << QString();
        QTest::newRow("a lone low surrogate")
            << int(NVarCharText) << utf16(QStringLiteral("a") + QChar(0xDC00) + QLatin1Char('b')) << 3 << lone << QString();
        QTest::newRow("a high surrogate at the end")
            << int(NVarCharText) << utf16(QStringLiteral("ab") + QChar(0xDBFF)) << 3 << lone << QString();
        QTest::newRow("two high surrogates")
            << int(NVarCharText) << utf16(QString(QChar(0xD800)) + QChar(0xD800)) << 3 << lone << QString();
        QTest::newRow("nvarchar(max), a lone surrogate split across chunks")
            << int(ChunkedText) << utf16(QStringLiteral("a") + QChar(0xD800) + QLatin1Char('b')) << 3 << lone << QString();
        QTest::newRow("a surrogate pair, then X") << int(NVarCharText) << utf16(pair) << 3 << QString() << pair;
        QTest::newRow("nvarchar(max), a surrogate pair split across chunks") << int(ChunkedText) << utf16(pair) << 3 << QString() << pair;
        QTest::newRow("nvarchar of 7 bytes") << int(NVarCharText) << odd + 'X' << 3 << oddLength << QString();
        QTest::newRow("nvarchar of 1 byte") << int(NVarCharText) << QByteArray("X") << 3 << oddLength << QString();
        QTest::newRow("nchar of 7 bytes") << int(NCharText) << odd + 'X' << 3 << oddLength << QString();
        QTest::newRow("ntext of 7 bytes") << int(NTextText) << odd + 'X' << 3 << oddLength << QString();
        QTest::newRow("nvarchar(max) in chunks of 3 and 4 bytes") << int(ChunkedText) << odd + 'X' << 3 << oddLength << QString();
        QTest::newRow("nvarchar(max) in chunks of 6 and 1 bytes") << int(ChunkedText) << odd + 'X' << 6 << oddLength << QString();
        QTest::newRow("nvarchar of 6 bytes") << int(NVarCharText) << odd << 3 << QString() << QStringLiteral("ODD");
        QTest::newRow("nchar of 6 bytes") << int(NCharText) << odd << 3 << QString() << QStringLiteral("ODD");
        QTest::newRow("ntext of 6 bytes") << int(NTextText) << odd << 3 << QString() << QStringLiteral("ODD");
        QTest::newRow("nvarchar(max) in chunks of 3 and 3 bytes") << int(ChunkedText) << odd << 3 << QString() << QStringLiteral("ODD");
        QTest::newRow("varchar, a euro and single quotes")
            << int(VarCharText) << QByteArray("precio 5\x80 \x91ok\x92") << 3 << QString() << QStringLiteral("precio 5€ ‘ok’");
        QTest::newRow("text, double quotes and dashes")
            << int(TextText) << QByteArray("\x93s\xED\x94 \x96 \x97") << 3 << QString() << QStringLiteral("“sí” – —");
        QTest::newRow("varchar, the bytes 1252 leaves undefined") << int(VarCharText) << QByteArray("\x81\x8D\x8F\x90\x9D") << 3
                                                                   << QString() << QString(QChar(0x81)) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D);
    }
    void textParametersAreValidUtf16()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(int, firstChunk);
        QFETCH(QString, fault);
        QFETCH(QString, stored);
        TdsClient c;
        QVERIFY(connected(c));
        const int runs = server_->executions(QStringLiteral("wiretext"));
        const int before = texts(*server_);
        const TdsReply r = c.rpcs({callWith(QStringLiteral("wiretext"), textParameter(QStringLiteral("@t"), TextKind(kind), bytes, firstChunk))});
        QVERIFY(!r.lost);
        if (!fault.isEmpty()) {
            QCOMPARE(int(r.errors.size()), 1);
            QCOMPARE(r.errors.front().first, 8016);
            QCOMPARE(r.errors.front().second,
                     QStringLiteral("The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream is "
                                    "incorrect. Parameter 1 (\"@t\"): the text is not valid UTF-16 (%1).").arg(fault));
            QCOMPARE(server_->executions(QStringLiteral("wiretext")), runs);
            QCOMPARE(texts(*server_), before);
            QVERIFY(r.sets.empty());
        } else {
            QVERIFY(r.errors.empty());
            QCOMPARE(int(r.sets.size()), 1);
            QCOMPARE(r.sets[0].rows[0][0].toString().trimmed(), stored);
            QCOMPARE(texts(*server_), before + 1);
        }
        QVERIFY(serves(c.raw()));
    }

    // Every request of an RPC message runs, in order, each answered up to its own DONEPROC,
    // all but the last of them marked as followed by more; a request that fails or is
    // refused gets its error and the next one still runs.
    void everyCallOfAMessageRuns_data()
    {
        QTest::addColumn<quint32>("version");  // the client's TDS version
        QTest::addColumn<QByteArrayList>("calls");
        QTest::addColumn<int>("separator");
        QTest::addColumn<bool>("trailing");  // a separator after the last request
        QTest::addColumn<int>("marks");      // the rows stored by the calls
        QTest::addColumn<int>("texts");
        QTest::addColumn<QList<int>>("errors");
        QTest::addColumn<QList<int>>("statuses");   // the return statuses, in order
        QTest::addColumn<QList<int>>("procDones");  // the DONEPROC statuses, in order
        const QByteArray mark = tdsCall(QStringLiteral("wiremark"), {});
        auto echo = [](int n) { return tdsCall(QStringLiteral("wireecho"), {tdsInt(QStringLiteral("@a"), n)}); };
        const QByteArray text = tdsCall(QStringLiteral("wiretext"), {tdsText(QStringLiteral("@t"), QStringLiteral("kept"), 20)});
        const QByteArray oddText = callWith(QStringLiteral("wiretext"), textParameter(QStringLiteral("@t"), NVarCharText, utf16(QStringLiteral("ODD")) + 'X'));
        const QByteArray loneText = tdsCall(QStringLiteral("wiretext"), {tdsText(QStringLiteral("@t"), QString(QChar(0xD800)), 20)});
        const QByteArray unknown = tdsCall(QStringLiteral("wirenone"), {});
        const QByteArray byNumber = QByteArray("\xFF\xFF\x0A\x00\x00\x00", 6);
        const QByteArray fail = tdsCall(QStringLiteral("wirefail"), {});
        const int more = 0x01, error = 0x02;
        const quint32 tds74 = server::tds::kTds74;
        QTest::newRow("two marks after 0xFF") << tds74 << QByteArrayList{mark, mark} << 0xFF << false << 2 << 0
                                              << QList<int>{} << QList<int>{0, 0} << QList<int>{more, 0};
        QTest::newRow("two marks, a separator after the last") << tds74 << QByteArrayList{mark, mark} << 0xFF << true << 2 << 0
                                                               << QList<int>{} << QList<int>{0, 0} << QList<int>{more, 0};
        QTest::newRow("three, each its own answer") << tds74 << QByteArrayList{echo(1), text, echo(2)} << 0xFF << false << 0 << 1
                                                    << QList<int>{} << QList<int>{2, 0, 3} << QList<int>{more, more, 0};
        QTest::newRow("three, the second unknown") << tds74 << QByteArrayList{mark, unknown, mark} << 0xFF << false << 2 << 0
                                                   << QList<int>{2812} << QList<int>{0, 0} << QList<int>{more, more | error, 0};
        QTest::newRow("three, the first refusing") << tds74 << QByteArrayList{fail, mark, echo(4)} << 0xFF << false << 1 << 0
                                                   << QList<int>{50000} << QList<int>{0, 5} << QList<int>{more | error, more, 0};
        QTest::newRow("three, the second by number with parameters")
            << tds74 << QByteArrayList{mark, byNumber + intParameter(QStringLiteral("@a"), 1) + intParameter(QStringLiteral("@b"), 2), echo(8)}
            << 0xFF << false << 1 << 0 << QList<int>{2812} << QList<int>{0, 9} << QList<int>{more, more | error, 0};
        QTest::newRow("three, the first with a stray byte") << tds74 << QByteArrayList{oddText, mark, text} << 0xFF << false << 1 << 1
                                                            << QList<int>{8016} << QList<int>{0, 0} << QList<int>{more | error, more, 0};
        // 0xFE asks that the request before it not run: it is refused, and the next one runs.
        const int notRun = 8199;
        QTest::newRow("two marks after 0xFE") << tds74 << QByteArrayList{mark, mark} << 0xFE << false << 1 << 0
                                              << QList<int>{notRun} << QList<int>{0} << QList<int>{more | error, 0};
        QTest::newRow("three after 0xFE, one ending the message")
            << tds74 << QByteArrayList{echo(1), byNumber, mark} << 0xFE << true << 0 << 0
            << QList<int>{notRun, notRun, notRun} << QList<int>{} << QList<int>{more | error, more | error, error};
        QTest::newRow("TDS 7.2, two after 0xFE, the second echoing")
            << server::tds::kTds72 << QByteArrayList{text, echo(2)} << 0xFE << false << 0 << 0
            << QList<int>{notRun} << QList<int>{3} << QList<int>{more | error, 0};
        QTest::newRow("two, the last with a lone surrogate") << tds74 << QByteArrayList{text, loneText} << 0xFF << false << 0 << 1
                                                             << QList<int>{8016} << QList<int>{0} << QList<int>{more, error};
    }
    void everyCallOfAMessageRuns()
    {
        QFETCH(quint32, version);
        QFETCH(QByteArrayList, calls);
        QFETCH(int, separator);
        QFETCH(bool, trailing);
        QFETCH(int, marks);
        QFETCH(int, texts);
        QFETCH(QList<int>, errors);
        QFETCH(QList<int>, statuses);
        QFETCH(QList<int>, procDones);
        TdsClient c;
        QVERIFY(loggedInAs(c, port(), version));
        const int marksBefore = ::marks(*server_);
        const int textsBefore = ::texts(*server_);
        const TdsReply r = c.rpcs(calls, quint8(separator), trailing);
        QVERIFY(!r.lost);
        QList<int> gotErrors, gotDones;
        for (const auto& e : r.errors) gotErrors << e.first;
        for (size_t i = 0; i < r.dones.size(); ++i)
            if (r.doneTokens[i] == server::tds::kDoneProc) gotDones << r.dones[i];
        QCOMPARE(gotErrors, errors);
        QCOMPARE(QList<int>(r.statuses.begin(), r.statuses.end()), statuses);
        QCOMPARE(gotDones, procDones);
        // Nothing but DONEPROC ends a request's answer, and the last one ends the reply.
        QCOMPARE(int(r.doneTokens.back()), int(server::tds::kDoneProc));
        QCOMPARE(::marks(*server_) - marksBefore, marks);
        QCOMPARE(::texts(*server_) - textsBefore, texts);
        QVERIFY(serves(c.raw()));
    }

    // A parameter's name holds up to 128 characters, `@` and 127 more: one so long is read as
    // a name and the call gets the procedure's own answer; a longer one is refused with error
    // 103 quoting its start, however many calls came before it. Either way the next call of the
    // message runs, and the link serves on.
    void parameterNamesUpToTheLongest_data()
    {
        QTest::addColumn<int>("before");  // calls before the one with the named parameter
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        const QString tooMany = QStringLiteral("Procedure or function getsim has too many arguments specified.");
        const QString tooLong = QStringLiteral("The identifier that starts with '@%1' is too long. Maximum length is 128.")
                                    .arg(QStringLiteral("n").repeated(127));
        for (const int n : {126, 127, 128})
            QTest::addRow("%d characters", n) << 0 << n << 8144 << tooMany;
        for (const int n : {129, 254, 255})
            QTest::addRow("%d characters", n) << 0 << n << 103 << tooLong;
        QTest::newRow("eight calls, then 255 characters") << 8 << 255 << 103 << tooLong;
    }
    void parameterNamesUpToTheLongest()
    {
        QFETCH(int, before);
        QFETCH(int, length);
        QFETCH(int, error);
        QFETCH(QString, message);
        TdsClient c;
        QVERIFY(connected(c));
        const int marksBefore = marks(*server_);
        const QString name = QStringLiteral("@") + QStringLiteral("n").repeated(length - 1);
        // Each call before it marks a row.
        QByteArrayList calls;
        for (int i = 0; i < before; ++i) calls << tdsCall(QStringLiteral("wiremark"), {});
        calls << tdsCall(QStringLiteral("getsim"), {tdsInt(name, 1)}) << tdsCall(QStringLiteral("wiremark"), {});
        const TdsReply r = c.rpcs(calls);
        QVERIFY2(!r.lost, qPrintable(r.malformed));
        QCOMPARE(r.errors, (std::vector<std::pair<int, QString>>{{error, message}}));
        QCOMPARE(std::vector<quint8>(r.doneTokens.end() - 2, r.doneTokens.end()),
                 (std::vector<quint8>{server::tds::kDoneProc, server::tds::kDoneProc}));
        QCOMPARE(std::vector<quint16>(r.dones.end() - 2, r.dones.end()),
                 (std::vector<quint16>{server::tds::kDoneMore | server::tds::kDoneError, 0}));
        QCOMPARE(marks(*server_), marksBefore + before + 1);
        QVERIFY(serves(c.raw()));
    }

    // An output comes back in a RETURNVALUE under the name the client gave it, a character
    // beyond the first plane (a surrogate pair) included; a name with a lone surrogate is
    // refused as a text holding one is, and the procedure does not run.
    void outputNamesAreWholeCharacters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quoted");  // the name as the refusal quotes it; empty: answered
        const QChar high(0xD83D), low(0xDE00), replaced(QChar::ReplacementCharacter);
        QTest::newRow("a surrogate pair") << QStringLiteral("@") + high + low + QLatin1Char('x') << QString();
        QTest::newRow("128 characters, the longest") << QStringLiteral("@") + QStringLiteral("o").repeated(127) << QString();
        QTest::newRow("a lone high surrogate") << QStringLiteral("@") + high + QLatin1Char('x')
                                               << QStringLiteral("@") + replaced + QLatin1Char('x');
        QTest::newRow("a lone low surrogate at the end") << QStringLiteral("@x") + low << QStringLiteral("@x") + replaced;
        QTest::newRow("a pair reversed") << QStringLiteral("@") + low + high << QStringLiteral("@") + replaced + replaced;
    }
    void outputNamesAreWholeCharacters()
    {
        QFETCH(QString, name);
        QFETCH(QString, quoted);
        TdsClient c;
        QVERIFY(connected(c));
        const int runs = server_->executions(QStringLiteral("wirename"));
        const TdsReply r = c.rpc(QStringLiteral("wirename"), {tdsText(name, QString(), 20, true)});
        QVERIFY2(!r.lost, qPrintable(r.malformed));
        if (quoted.isEmpty()) {
            QVERIFY(r.errors.empty());
            QCOMPARE(int(r.outputs.size()), 1);
            QCOMPARE(r.outputs[0].name, name);
            QCOMPARE(r.outputs[0].value.toString(), QStringLiteral("named"));
            QCOMPARE(server_->executions(QStringLiteral("wirename")), runs + 1);
        } else {
            QCOMPARE(r.errors, (std::vector<std::pair<int, QString>>{
                                   {8016, QStringLiteral("The incoming tabular data stream (TDS) remote procedure call (RPC) protocol "
                                                         "stream is incorrect. Parameter 1 (\"%1\"): the name is not valid UTF-16 "
                                                         "(it holds a lone surrogate).").arg(quoted)}}));
            QVERIFY(r.outputs.empty());
            QCOMPARE(int(r.dones.back()), int(server::tds::kDoneError));
            QCOMPARE(server_->executions(QStringLiteral("wirename")), runs);
        }
        QVERIFY(serves(c.raw()));
    }

    // An error carries the class a SQL Server gives its number: a syntax error and a name too
    // long 15, the others here 16.
    void errorsCarryTheirClass_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("severity");
        const QString a = QStringLiteral("a");
        QTest::newRow("a syntax error") << int(kTdsBatch) << batchPayload(QStringLiteral("selec 1")) << 102 << 15;
        QTest::newRow("a batch with a lone surrogate") << int(kTdsBatch) << batchPayload(QString(QChar(0xD800))) << 102 << 15;
        QTest::newRow("a batch naming 129 characters") << int(kTdsBatch) << batchPayload(QStringLiteral("exec ") + a.repeated(129))
                                                       << 103 << 15;
        QTest::newRow("a parameter named 129 characters")
            << int(kTdsRpc) << rpcPayload(QStringLiteral("getsim"), intParameter(QStringLiteral("@") + a.repeated(128), 1)) << 103 << 15;
        QTest::newRow("an unknown procedure") << int(kTdsRpc) << rpcPayload(QStringLiteral("wirenone")) << 2812 << 16;
        QTest::newRow("a parameter named with a lone surrogate")
            << int(kTdsRpc) << rpcPayload(QStringLiteral("wireecho"), intParameter(QStringLiteral("@") + QChar(0xD800), 1)) << 8016 << 16;
        QTest::newRow("an output beyond its declared int")
            << int(kTdsRpc) << rpcPayload(QStringLiteral("wirebig"), encoded({typed(IntN, 4, QVariant(), true)})) << 8115 << 16;
        QTest::newRow("a real beyond a bigint parameter")
            << int(kTdsRpc) << rpcPayload(QStringLiteral("wirewhole"), encoded({typed(FltN, 4, 1e30, false)})) << 8115 << 16;
        QTest::newRow("a text output declared varbinary")
            << int(kTdsRpc) << rpcPayload(QStringLiteral("wirename"), encoded({typed(BigVarBin, 20, QVariant(), true)})) << 257 << 16;
    }
    void errorsCarryTheirClass()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, message);
        QFETCH(int, error);
        QFETCH(int, severity);
        TdsClient c;
        QVERIFY(connected(c));
        QByteArray reply;
        QVERIFY(c.raw().sendMessage(quint8(type), message));
        QVERIFY(c.raw().readMessage(reply, kReplyWait));
        int number = 0, got = 0;
        QVERIFY(firstError(reply, number, got));
        QCOMPARE(number, error);
        QCOMPARE(got, severity);
        QVERIFY(serves(c.raw()));
    }

    // A number the procedure answers, or is given, in another number type than its own is
    // converted to it (into an integer a float or a decimal toward zero, a money rounded); one
    // beyond the type's range is refused with 8115, one of another kind with 206, a text
    // declared as bytes with 257, a decimal declared too short for its precision with 8016; a
    // decimal goes at its precision's length, a datetime in the last 1.5 ms of a day as the
    // next day's start; and the link serves on.
    void numbersConvertBetweenTheirTypes_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<TdsParam>("param");
        QTest::addColumn<int>("error");
        QTest::addColumn<QVariant>("answer");  // the output's value, or the return status
        const QString big = QStringLiteral("wirebig"), whole = QStringLiteral("wirewhole");
        QTest::newRow("bigint output declared int") << big << typed(IntN, 4, QVariant(), true) << 8115 << QVariant();
        QTest::newRow("bigint output declared decimal(2,0)") << big << typed(DecimalN, 5, QVariant(), true, 2, 0) << 8115 << QVariant();
        QTest::newRow("bigint output declared bigint") << big << typed(IntN, 8, QVariant(), true) << 0 << QVariant(qlonglong(5000000000));
        QTest::newRow("bigint output declared money") << big << typed(MoneyN, 8, QVariant(), true) << 0 << QVariant(QStringLiteral("5000000000.0000"));
        QTest::newRow("bigint output declared float") << big << typed(FltN, 8, QVariant(), true) << 0 << QVariant(5e9);
        QTest::newRow("bigint output declared smallmoney") << big << typed(MoneyN, 4, QVariant(), true) << 8115 << QVariant();
        QTest::newRow("decimal 12.50 on a bigint") << whole << typed(DecimalN, 5, QStringLiteral("12.50"), false, 4, 2) << 0 << QVariant(12);
        QTest::newRow("decimal -2.7 on a bigint") << whole << typed(DecimalN, 5, QStringLiteral("-2.7"), false, 2, 1) << 0 << QVariant(-2);
        QTest::newRow("money 7.9999 on a bigint") << whole << typed(MoneyN, 8, QStringLiteral("7.9999"), false) << 0 << QVariant(8);
        QTest::newRow("money 2.4999 on a bigint") << whole << typed(MoneyN, 8, QStringLiteral("2.4999"), false) << 0 << QVariant(2);
        QTest::newRow("money -2.5 on a bigint") << whole << typed(MoneyN, 8, QStringLiteral("-2.5"), false) << 0 << QVariant(-3);
        QTest::newRow("smallmoney 2.5 on a bigint") << whole << typed(MoneyN, 4, QStringLiteral("2.5"), false) << 0 << QVariant(3);
        QTest::newRow("real -3.5 on a bigint") << whole << typed(FltN, 4, -3.5, false) << 0 << QVariant(-3);
        QTest::newRow("float 2.7 on a bigint") << whole << typed(FltN, 8, 2.7, false) << 0 << QVariant(2);
        QTest::newRow("decimal(38,0) 10^20 on a bigint")
            << whole << typed(DecimalN, 17, QStringLiteral("100000000000000000000"), false, 38, 0) << 8115 << QVariant();
        QTest::newRow("numeric(19,0) 2^63 on a bigint")
            << whole << typed(NumericN, 9, QStringLiteral("9223372036854775808"), false, 19, 0) << 8115 << QVariant();
        QTest::newRow("bigint output declared decimal(38,0) of 17 bytes")
            << big << typed(DecimalN, 17, QVariant(), true, 38, 0) << 0 << QVariant(qlonglong(5000000000));
        QTest::newRow("bigint output declared decimal(10,0) of 6 bytes, as FreeTDS declares it")
            << big << typed(DecimalN, 6, QVariant(), true, 10, 0) << 0 << QVariant(qlonglong(5000000000));
        QTest::newRow("bigint output declared decimal(38,0) of 5 bytes")
            << big << typed(DecimalN, 5, QVariant(), true, 38, 0) << 8016 << QVariant();
        QTest::newRow("bigint output declared decimal(10,0) of 5 bytes")
            << big << typed(DecimalN, 5, QVariant(), true, 10, 0) << 8016 << QVariant();
        QTest::newRow("text output declared varbinary") << QStringLiteral("wirename") << typed(BigVarBin, 20, QVariant(), true) << 257 << QVariant();
        QTest::newRow("text output declared varbinary(max)")
            << QStringLiteral("wirename") << typed(BigVarBin, 0xFFFF, QVariant(), true) << 257 << QVariant();
        QTest::newRow("datetime output of 23:59:59.999")
            << QStringLiteral("wirelate") << typed(DateTimN, 8, QVariant(), true) << 0 << QVariant(db::dateTimeValue(QDate(2024, 3, 1), QTime(0, 0)));
        // Every decimal the wire carries goes toward zero exactly, 38 digits after the point too.
        const QString nines = QStringLiteral("9").repeated(38);
        QTest::newRow("decimal(38,38) 0.99…9 on a bigint")
            << whole << typed(DecimalN, 17, QStringLiteral(".") + nines, false, 38, 38) << 0 << QVariant(0);
        QTest::newRow("decimal(38,38) -0.99…9 on a bigint")
            << whole << typed(DecimalN, 17, QStringLiteral("-.") + nines, false, 38, 38) << 0 << QVariant(0);
        QTest::newRow("decimal(37,37) 0.99…9 on a bigint")
            << whole << typed(DecimalN, 17, QStringLiteral(".") + nines.left(37), false, 37, 37) << 0 << QVariant(0);
        QTest::newRow("decimal(38,20) -12.99…9 on a bigint")
            << whole << typed(DecimalN, 17, QStringLiteral("-12.") + nines.left(20), false, 38, 20) << 0 << QVariant(-12);
        QTest::newRow("decimal(38,1) of 37 nines on a bigint")
            << whole << typed(DecimalN, 17, nines.left(37) + QStringLiteral(".9"), false, 38, 1) << 8115 << QVariant();
        // An output the procedure leaves unset comes back as the client sent it.
        QTest::newRow("money output left unset") << QStringLiteral("wireunset") << typed(MoneyN, 8, QStringLiteral("-12.3456"), true) << 0
                                                 << QVariant(QStringLiteral("-12.3456"));
        QTest::newRow("smallmoney output left unset")
            << QStringLiteral("wireunset") << typed(MoneyN, 4, QStringLiteral("7.0001"), true) << 0 << QVariant(QStringLiteral("7.0001"));
        QTest::newRow("real 1e30 on a bigint") << whole << typed(FltN, 4, 1e30, false) << 8115 << QVariant();
        QTest::newRow("a datetime on a bigint") << whole << typed(DateTimN, 8, QDateTime(QDate(2024, 1, 2), QTime(3, 4)), false) << 206 << QVariant();
    }
    void numbersConvertBetweenTheirTypes()
    {
        QFETCH(QString, procedure);
        QFETCH(TdsParam, param);
        QFETCH(int, error);
        QFETCH(QVariant, answer);
        TdsClient c;
        QVERIFY(connected(c));
        const TdsReply r = c.rpc(procedure, {param});
        QVERIFY2(!r.lost, qPrintable(r.malformed));
        if (error != 0) {
            QCOMPARE(r.errorNumber(), error);
            QVERIFY(r.outputs.empty());
            QCOMPARE(int(r.dones.back()), int(server::tds::kDoneError));
        } else if (param.output) {
            QVERIFY(r.errors.empty());
            QCOMPARE(int(r.outputs.size()), 1);
            QCOMPARE(int(r.outputs[0].type.type), int(param.type.type));
            QCOMPARE(r.outputs[0].type.maxLength, param.type.type == DecimalN ? server::tds::decimalLength(param.type.precision)
                                                                                : param.type.maxLength);
            QCOMPARE(r.outputs[0].value, answer);
        } else {
            QVERIFY(r.errors.empty());
            QCOMPARE(r.status, std::optional<int>(answer.toInt()));
        }
        QVERIFY(serves(c.raw()));
    }

    // A return status goes as the four bytes of a signed int, the least significant first,
    // whatever its value: negative ones, and those that need all four bytes.
    void returnStatusesKeepTheirFourBytes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("token");  // the RETURNSTATUS token as it comes
        QTest::newRow("-1") << -1 << hex("79 FFFFFFFF");
        QTest::newRow("-2147483648") << std::numeric_limits<int>::min() << hex("79 00000080");
        QTest::newRow("65536") << 65536 << hex("79 00000100");
        QTest::newRow("2147483647") << std::numeric_limits<int>::max() << hex("79 FFFFFF7F");
        QTest::newRow("70000") << 70000 << hex("79 70110100");
        QTest::newRow("-70000") << -70000 << hex("79 90EEFEFF");
    }
    void returnStatusesKeepTheirFourBytes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, token);
        TdsClient c;
        QVERIFY(connected(c));
        QByteArray reply;
        QVERIFY(c.raw().sendMessage(kTdsRpc, rpcPayload(QStringLiteral("wirewhole"), encoded({typed(IntN, 8, qlonglong(status), false)}))));
        QVERIFY(c.raw().readMessage(reply, kReplyWait));
        const TdsReply r = parseTdsReply(reply);
        QVERIFY2(r.malformed.isEmpty() && r.errors.empty(), qPrintable(r.describe()));
        // The token comes last but the DONEPROC (13 bytes) that ends the reply.
        QCOMPARE(reply.right(13).left(1).toHex(), QByteArray("fe"));
        QCOMPARE(reply.right(13 + 5).left(5).toHex(' '), token.toHex(' '));
        QVERIFY(r.status.has_value());
        QCOMPARE(*r.status, status);
        QVERIFY(serves(c.raw()));
    }

    // A value outside its parameter's type is refused before it is stored, with its number's
    // class, 16: beyond the type's range 8115, a float that is no number or infinite 8023. The
    // agency's terms stay as they were, its list still reads, and the link serves on. A value
    // within the range is stored converted: into an integer a float or a decimal toward zero,
    // a money rounded.
    void valuesOutsideTheirTypeAreRefused_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QByteArray>("parameters");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QVariant>("stored");  // actpve's stasrt once taken
        const QString agency = termsAgency(*server_), lottery = firstLottery(*server_);
        // actpve: the operation, the agency, the lottery, four floats kept in real columns, ten
        // bigints, the payment mode and the int stasrt.
        auto actpve = [&](int position, const QByteArray& value) {
            std::vector<TdsParam> params = {tdsText(QStringLiteral("@p"), QStringLiteral("1"), 1),
                                            tdsText(QStringLiteral("@p"), agency, 3), tdsText(QStringLiteral("@p"), lottery, 3)};
            for (int i = 0; i < 4; ++i) params.push_back(typed(FltN, 8, 0.25, false));
            for (int i = 0; i < 10; ++i) params.push_back(typed(IntN, 8, qlonglong(100), false));
            params.push_back(tdsText(QStringLiteral("@p"), QStringLiteral("1"), 1));
            params.push_back(typed(IntN, 4, 7, false));
            return replaced(params, position, value);
        };
        // reprve: two dates, two agencies, a lottery, two tinyints and a code.
        auto reprve = [&](int position, const QByteArray& value) {
            const QDateTime day(QDate(2026, 3, 14), QTime(0, 0));
            std::vector<TdsParam> params = {typed(DateTimN, 8, day, false), typed(DateTimN, 8, day, false),
                                            tdsText(QStringLiteral("@p"), agency, 3), tdsText(QStringLiteral("@p"), agency, 3),
                                            tdsText(QStringLiteral("@p"), QString(), 15), typed(IntN, 1, 0, false),
                                            typed(IntN, 1, 0, false), tdsText(QStringLiteral("@p"), QStringLiteral("B01"), 3)};
            return replaced(params, position, value);
        };
        auto one = [](const TdsParam& p) { return encoded({p}); };
        const QString act = QStringLiteral("actpve"), rep = QStringLiteral("reprve");
        auto overflow = [](const char* type) {
            return QStringLiteral("Arithmetic overflow error converting expression to data type %1.").arg(QLatin1String(type));
        };
        auto notInstance = [](int ordinal, const char* type) {
            return QStringLiteral("The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream is incorrect. "
                                  "Parameter %1 (\"@p\"): the supplied value is not a valid instance of data type %2.")
                .arg(ordinal)
                .arg(QLatin1String(type));
        };
        auto notFloat = [&](int ordinal) { return notInstance(ordinal, "float"); };
        auto outOfRange = [](const char* type) {
            return QStringLiteral("The conversion of a %1 data type to a datetime data type resulted in an out-of-range value.")
                .arg(QLatin1String(type));
        };
        // A parameter's type and value as raw bytes: a value no client's writer makes.
        auto raw = [](const char* typeAndValue) {
            server::tds::Writer w;
            w.bVarchar(QStringLiteral("@p"));
            w.u8(0);
            w.bytes(hex(typeAndValue));
            return w.data();
        };
        auto text = [](const QString& t) { return encoded({tdsText(QStringLiteral("@p"), t, 30)}); };
        const int stasrt = 18, firstFloat = 3, firstBig = 7;
        QTest::newRow("actpve, bigint 5,000,000,000 into the int stasrt")
            << act << actpve(stasrt, one(typed(IntN, 8, qlonglong(5000000000), false))) << 8115 << overflow("int") << QVariant();
        QTest::newRow("actpve, decimal(38,0) 10^20 into the int stasrt")
            << act << actpve(stasrt, one(typed(DecimalN, 17, QStringLiteral("100000000000000000000"), false, 38, 0))) << 8115
            << overflow("int") << QVariant();
        QTest::newRow("actpve, decimal(38,0) 10^20 into a bigint")
            << act << actpve(firstBig, one(typed(DecimalN, 17, QStringLiteral("100000000000000000000"), false, 38, 0))) << 8115
            << overflow("bigint") << QVariant();
        QTest::newRow("actpve, numeric(19,0) 2^63 into a bigint")
            << act << actpve(firstBig, one(typed(NumericN, 9, QStringLiteral("9223372036854775808"), false, 19, 0))) << 8115
            << overflow("bigint") << QVariant();
        QTest::newRow("actpve, numeric(19,0) -2^63-1 into a bigint")
            << act << actpve(firstBig, one(typed(NumericN, 9, QStringLiteral("-9223372036854775809"), false, 19, 0))) << 8115
            << overflow("bigint") << QVariant();
        QTest::newRow("actpve, float 1e40 into a float kept in a real column")
            << act << actpve(firstFloat, one(typed(FltN, 8, 1e40, false))) << 8115 << overflow("real") << QVariant();
        QTest::newRow("actpve, float +Inf into a float")
            << act << actpve(firstFloat, floatParameter(std::numeric_limits<double>::infinity())) << 8023 << notFloat(4) << QVariant();
        QTest::newRow("actpve, float NaN into a float")
            << act << actpve(firstFloat, floatParameter(std::numeric_limits<double>::quiet_NaN())) << 8023 << notFloat(4) << QVariant();
        QTest::newRow("actpve, float -Inf into the int stasrt")
            << act << actpve(stasrt, floatParameter(-std::numeric_limits<double>::infinity())) << 8023 << notFloat(19) << QVariant();
        QTest::newRow("reprve, int 300 into a tinyint") << rep << reprve(5, one(typed(IntN, 4, 300, false))) << 8115 << overflow("tinyint") << QVariant();
        QTest::newRow("reprve, int -1 into a tinyint") << rep << reprve(6, one(typed(IntN, 4, -1, false))) << 8115 << overflow("tinyint") << QVariant();
        QTest::newRow("reprve, date 0001-01-01 into a datetime")
            << rep << reprve(0, one(typed(DateN, 3, QDate(1, 1, 1), false))) << 242 << outOfRange("datetime2") << QVariant();
        QTest::newRow("reprve, datetime2 1752-12-31 into a datetime")
            << rep << reprve(1, one(typed(server::tds::DateTime2N, 0, QDateTime(QDate(1752, 12, 31), QTime(12, 0)), false))) << 242
            << outOfRange("datetime2") << QVariant();
        QTest::newRow("reprve, datetime2 9999-12-31 23:59:59.9999999, past 9999 as a datetime")
            << rep << reprve(1, raw("2A 07 08 FFBF692AC9 DAB937")) << 242 << outOfRange("datetime2") << QVariant();
        // Values outside their type's form.
        QTest::newRow("reprve, a datetime of 25,920,000 three-hundredths")
            << rep << reprve(0, raw("6F 08 08 00000000 00828B01")) << 8023 << notInstance(1, "datetime") << QVariant();
        QTest::newRow("reprve, a fixed datetime of 25,920,000 three-hundredths")
            << rep << reprve(1, raw("3D 00000000 00828B01")) << 8023 << notInstance(2, "datetime") << QVariant();
        QTest::newRow("reprve, a smalldatetime of 1,440 minutes")
            << rep << reprve(0, raw("6F 04 04 0000 A005")) << 8023 << notInstance(1, "smalldatetime") << QVariant();
        QTest::newRow("reprve, a datetime2 of 24:00:00")
            << rep << reprve(1, raw("2A 07 08 00C0692AC9 000000")) << 8023 << notInstance(2, "datetime2") << QVariant();
        QTest::newRow("reprve, a time of 24:00:00") << rep << reprve(0, raw("29 07 05 00C0692AC9")) << 8023 << notInstance(1, "time")
                                                    << QVariant();
        QTest::newRow("reprve, a datetime2(0) of 24:00:00")
            << rep << reprve(0, raw("2A 00 06 805101 000000")) << 8023 << notInstance(1, "datetime2") << QVariant();
        // Dates as text: read, or refused as no date (241) or out of range (242); a text into a
        // number stays refused.
        QTest::newRow("reprve, a text that reads as no date")
            << rep << reprve(0, text(QStringLiteral("31/05/2026"))) << 241
            << QStringLiteral("Conversion failed when converting date and/or time from character string.") << QVariant();
        QTest::newRow("reprve, a text of a date before 1753") << rep << reprve(1, text(QStringLiteral("1752-12-31 10:00"))) << 242
                                                              << outOfRange("varchar") << QVariant();
        QTest::newRow("reprve, a text of 2026-02-30") << rep << reprve(0, text(QStringLiteral("20260230"))) << 242
                                                      << outOfRange("varchar") << QVariant();
        QTest::newRow("reprve, a text of 9999-12-31 23:59:59.999")
            << rep << reprve(1, text(QStringLiteral("9999-12-31 23:59:59.999"))) << 242 << outOfRange("varchar") << QVariant();
        QTest::newRow("reprve, a text into a tinyint")
            << rep << reprve(5, text(QStringLiteral("1"))) << 206
            << QStringLiteral("Operand type clash: varchar is incompatible with tinyint (parameter 6 of reprve).") << QVariant();
        // Within the range: stored, converted.
        QTest::newRow("actpve, bigint 2,147,483,647 into the int stasrt")
            << act << actpve(stasrt, one(typed(IntN, 8, qlonglong(2147483647), false))) << 0 << QString() << QVariant(2147483647);
        QTest::newRow("actpve, float 2.7 into the int stasrt")
            << act << actpve(stasrt, one(typed(FltN, 8, 2.7, false))) << 0 << QString() << QVariant(2);
        QTest::newRow("actpve, decimal -2.7 into the int stasrt")
            << act << actpve(stasrt, one(typed(DecimalN, 5, QStringLiteral("-2.7"), false, 2, 1))) << 0 << QString() << QVariant(-2);
        QTest::newRow("actpve, money 2.5 into the int stasrt")
            << act << actpve(stasrt, one(typed(MoneyN, 8, QStringLiteral("2.5"), false))) << 0 << QString() << QVariant(3);
        const QString nines = QStringLiteral("9").repeated(38);
        QTest::newRow("actpve, decimal(38,38) 0.99…9 into the int stasrt")
            << act << actpve(stasrt, one(typed(DecimalN, 17, QStringLiteral(".") + nines, false, 38, 38))) << 0 << QString() << QVariant(0);
        QTest::newRow("actpve, decimal(38,38) -0.99…9 into the int stasrt")
            << act << actpve(stasrt, one(typed(DecimalN, 17, QStringLiteral("-.") + nines, false, 38, 38))) << 0 << QString() << QVariant(0);
    }
    void valuesOutsideTheirTypeAreRefused()
    {
        QFETCH(QString, procedure);
        QFETCH(QByteArray, parameters);
        QFETCH(int, error);
        QFETCH(QString, message);
        QFETCH(QVariant, stored);
        // A client of the demo's database, its user checked: a session bound to its group.
        TdsClient c;
        QVERIFY(userChecked(c, port()));
        const QString agency = termsAgency(*server_);
        // Earlier rows stored values of their own there, some this row's too: cleared first,
        // a value read back is one this row stored.
        exec(*server_, QStringLiteral("UPDATE agency_lottery_params SET stasrt = NULL WHERE grp = 'B01' AND codven = ?"), {agency});
        const QString terms = storedTerms(*server_);
        const QVariant tickets = scalar(*server_, QStringLiteral("SELECT count(*) FROM tickets"));
        QByteArray reply;
        QVERIFY(c.raw().sendMessage(kTdsRpc, rpcPayload(procedure, parameters)));
        QVERIFY(c.raw().readMessage(reply, kReplyWait));
        const TdsReply r = parseTdsReply(reply);
        QVERIFY2(r.malformed.isEmpty(), qPrintable(r.malformed));
        if (error != 0) {
            int number = 0, severity = 0;
            QVERIFY(firstError(reply, number, severity));
            QCOMPARE(number, error);
            QCOMPARE(severity, 16);
            QCOMPARE(r.errors, (std::vector<std::pair<int, QString>>{{error, message}}));
            QCOMPARE(int(r.dones.back() & server::tds::kDoneError), int(server::tds::kDoneError));
            QCOMPARE(storedTerms(*server_), terms);
            QCOMPARE(scalar(*server_, QStringLiteral("SELECT count(*) FROM tickets")), tickets);
        } else {
            QVERIFY2(r.errors.empty(), qPrintable(r.errors.empty() ? QString() : r.errors.front().second));
            QCOMPARE(scalar(*server_, QStringLiteral("SELECT stasrt FROM agency_lottery_params WHERE grp = 'B01' AND codven = ? AND codlot = ?"),
                            {agency, firstLottery(*server_)}),
                     stored);
        }
        // The agency's list reads as ever.
        const TdsReply list = c.rpc(QStringLiteral("dsppve"), {tdsText(QStringLiteral("@c"), agency, 3)});
        QVERIFY2(!list.lost && list.errors.empty(), qPrintable(list.errors.empty() ? list.malformed : list.errors.front().second));
        QCOMPARE(int(list.sets.size()), 1);
        QVERIFY(!list.sets[0].rows.empty());
        QVERIFY(serves(c.raw()));
    }

    // A report that takes dates reads each as a datetime when it comes as text, in the forms a
    // server reads under its default settings, as char, varchar or nvarchar: its rows are
    // those of the same day sent typed; a time in the last 1.5 ms of a day is the next day's.
    void reportsTakeTheirDatesAsText_data()
    {
        QTest::addColumn<QString>("form");  // a date format of QDateTime's
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("days");      // the typed day it reads as, after the day sent
        QTest::newRow("YYYYMMDD") << QStringLiteral("yyyyMMdd") << QTime(0, 0) << 0;
        QTest::newRow("YYYY-MM-DD") << QStringLiteral("yyyy-MM-dd") << QTime(0, 0) << 0;
        QTest::newRow("YYYY-MM-DD hh:mm") << QStringLiteral("yyyy-MM-dd hh:mm") << QTime(10, 30) << 0;
        QTest::newRow("YYYYMMDD hh:mm:ss") << QStringLiteral("yyyyMMdd hh:mm:ss") << QTime(10, 30, 15) << 0;
        QTest::newRow("YYYY-MM-DD hh:mm:ss.fff, as pymssql sends it")
            << QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz") << QTime(10, 30, 15, 250) << 0;
        QTest::newRow("YYYY-MM-DDThh:mm:ss") << QStringLiteral("yyyy-MM-ddThh:mm:ss") << QTime(7, 0, 1) << 0;
        QTest::newRow("YYYY-MM-DDThh:mm:ss.fff") << QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz") << QTime(23, 59, 59, 997) << 0;
        QTest::newRow("YYYY-MM-DD 23:59:59.999, the next day") << QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz") << QTime(23, 59, 59, 999) << 1;
        QTest::newRow("YYYYMMDD 23:59:59.998, the same day") << QStringLiteral("yyyyMMdd hh:mm:ss.zzz") << QTime(23, 59, 59, 998) << 0;
    }
    void reportsTakeTheirDatesAsText()
    {
        QFETCH(QString, form);
        QFETCH(QTime, time);
        QFETCH(int, days);
        TdsClient c;
        QVERIFY(userChecked(c, port()));
        // Two days before the server's, and the one after it: days the demo has sold on,
        // written first, so no call waits for their writing.
        const QDate day = server_->now().date().addDays(-2);
        const QString agency = termsAgency(*server_);
        // On a machine loaded enough that their writing makes no progress for a lock wait, the
        // call fails with 1222 and is made again: it is the days being whole that is awaited.
        int written = 1222;
        for (int tries = 0; written == 1222 && tries < 30; ++tries)
            written = inProcess(*server_, QStringLiteral("reptaq"),
                                {{QStringLiteral("@f"), DataType::Date, db::Direction::Input, 0, day},
                                 {QStringLiteral("@t"), DataType::Date, db::Direction::Input, 0, day.addDays(1)},
                                 {QStringLiteral("@a"), DataType::Char, db::Direction::Input, 3, agency},
                                 {QStringLiteral("@c"), DataType::Char, db::Direction::Input, 2, QStringLiteral("  ")},
                                 {QStringLiteral("@s"), DataType::Integer, db::Direction::Input, 0, 1}},
                                               true)
                     .first;
        QCOMPARE(written, 0);
        // reptaq: from, to, the agency, any register, every ticket.
        auto tickets = [&](const TdsParam& from) {
            return c.rpc(QStringLiteral("reptaq"), {from, typed(DateTimN, 8, QDateTime(day.addDays(1), QTime(0, 0)), false),
                                                    tdsText(QStringLiteral("@a"), agency, 3), tdsText(QStringLiteral("@c"), QStringLiteral("  "), 2),
                                                    typed(IntN, 4, 1, false)});
        };
        const TdsReply typedDay = tickets(typed(DateTimN, 8, QDateTime(day.addDays(days), QTime(0, 0)), false));
        QVERIFY2(!typedDay.lost && typedDay.errors.empty(), qPrintable(typedDay.malformed));
        QCOMPARE(int(typedDay.sets.size()), 1);
        QVERIFY(!typedDay.sets[0].rows.empty());
        const QString sent = QDateTime(day, time).toString(form);
        for (const quint8 type : {quint8(server::tds::BigVarChr), quint8(server::tds::BigChar), quint8(server::tds::NVarChar)}) {
            const quint32 length = quint32(sent.size()) * (type == server::tds::NVarChar ? 2 : 1);
            const TdsReply asText = tickets(typed(type, length, sent, false));
            QVERIFY2(!asText.lost && asText.errors.empty(),
                     qPrintable(asText.errors.empty() ? asText.malformed : asText.errors.front().second));
            QCOMPARE(int(asText.sets.size()), 1);
            QCOMPARE(asText.sets[0].rows, typedDay.sets[0].rows);
        }
    }

    // One value meets one rule in process and over the wire: a datetime takes its 1/300 s
    // there and here (the last 1.5 ms of a day are the next day's, so 9999-12-31 23:59:59.999
    // is out of range, 242), an int output set beyond the int is 8115 and one set to a
    // fraction goes toward zero, whatever the client declared; a refused call stores nothing.
    void oneValueMeetsOneRuleOnBothPaths_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QVariant>("value");       // the input
        QTest::addColumn<TdsParam>("declared");    // the client's output
        QTest::addColumn<int>("error");
        QTest::addColumn<QVariant>("answer");
        const QString held = QStringLiteral("wireheld"), set = QStringLiteral("wireset");
        const TdsParam date = typed(server::tds::DateTime2N, 0, QVariant(), true, 0, 3);
        const TdsParam bigint = typed(IntN, 8, QVariant(), true);
        QTest::newRow("2026-05-31 23:59:59.999") << held << QVariant(QDateTime(QDate(2026, 5, 31), QTime(23, 59, 59, 999))) << date << 0
                                                 << QVariant(db::dateTimeValue(QDate(2026, 6, 1), QTime(0, 0)));
        QTest::newRow("2026-05-31 23:59:59.998") << held << QVariant(QDateTime(QDate(2026, 5, 31), QTime(23, 59, 59, 998))) << date << 0
                                                 << QVariant(db::dateTimeValue(QDate(2026, 5, 31), QTime(23, 59, 59, 997)));
        QTest::newRow("9999-12-31 23:59:59.999") << held << QVariant(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999))) << date
                                                 << 242 << QVariant();
        QTest::newRow("9999-12-31 23:59:59.997") << held << QVariant(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 997))) << date << 0
                                                 << QVariant(db::dateTimeValue(QDate(9999, 12, 31), QTime(23, 59, 59, 997)));
        QTest::newRow("2026-05-31 23:59:59.999 as text") << held << QVariant(QStringLiteral("2026-05-31 23:59:59.999")) << date << 0
                                                         << QVariant(db::dateTimeValue(QDate(2026, 6, 1), QTime(0, 0)));
        // Leap days by the calendar's rule: every fourth year, but not a century unless a fourth.
        QTest::newRow("2024-02-29 as text") << held << QVariant(QStringLiteral("2024-02-29")) << date << 0
                                            << QVariant(db::dateTimeValue(QDate(2024, 2, 29)));
        QTest::newRow("2000-02-29 10:30 as text") << held << QVariant(QStringLiteral("20000229 10:30")) << date << 0
                                                  << QVariant(db::dateTimeValue(QDate(2000, 2, 29), QTime(10, 30)));
        QTest::newRow("2023-02-29 as text") << held << QVariant(QStringLiteral("2023-02-29")) << date << 242 << QVariant();
        QTest::newRow("1900-02-29 as text") << held << QVariant(QStringLiteral("1900-02-29")) << date << 242 << QVariant();
        QTest::newRow("an int output set to 2^40") << set << QVariant(QStringLiteral("2^40")) << bigint << 8115 << QVariant();
        QTest::newRow("an int output set to 2.7") << set << QVariant(QStringLiteral("2.7")) << bigint << 0 << QVariant(qlonglong(2));
        QTest::newRow("an int output set to -2.7") << set << QVariant(QStringLiteral("-2.7")) << bigint << 0 << QVariant(qlonglong(-2));
    }
    void oneValueMeetsOneRuleOnBothPaths()
    {
        QFETCH(QString, procedure);
        QFETCH(QVariant, value);
        QFETCH(TdsParam, declared);
        QFETCH(int, error);
        QFETCH(QVariant, answer);
        const bool text = value.typeId() == QMetaType::QString;
        const DataType inType = text ? DataType::VarChar : DataType::Date;
        const DataType outType = procedure == QLatin1String("wireheld") ? DataType::Date : DataType::Integer;
        // In process.
        int marksBefore = marks(*server_);
        const auto [number, local] = inProcess(*server_, procedure, {{QStringLiteral("@i"), inType, db::Direction::Input, 0, value},
                                                                     {QStringLiteral("@o"), outType, db::Direction::Output, 0, {}}});
        QCOMPARE(number, error);
        QCOMPARE(marks(*server_) - marksBefore, error == 0 ? 1 : 0);
        if (error == 0 && outType == DataType::Integer) QCOMPARE(local.toLongLong(), answer.toLongLong());
        if (error == 0 && outType == DataType::Date) QCOMPARE(local, answer);
        // Over the wire: the datetime as a datetime2, which carries its milliseconds.
        TdsClient c;
        QVERIFY(connected(c));
        marksBefore = marks(*server_);
        const TdsParam in = text ? tdsText(QStringLiteral("@i"), value.toString(), 30)
                                 : typed(server::tds::DateTime2N, 0, value, false, 0, 3);
        const TdsReply r = c.rpc(procedure, {in, declared});
        QVERIFY2(!r.lost, qPrintable(r.malformed));
        QCOMPARE(marks(*server_) - marksBefore, error == 0 ? 1 : 0);
        if (error != 0) {
            QCOMPARE(r.errorNumber(), error);
            QVERIFY(r.outputs.empty());
        } else {
            QVERIFY2(r.errors.empty(), qPrintable(r.errors.empty() ? QString() : r.errors.front().second));
            QCOMPARE(int(r.outputs.size()), 1);
            QCOMPARE(r.outputs[0].value, answer);
        }
        QVERIFY(serves(c.raw()));
    }

    // An output its procedure set within its own type but beyond the type the client declared
    // fails the call over the wire (8115), and what the call wrote is undone with it, in the
    // client's transaction too (which the client then commits): the client is told of no
    // write that stays. Declared wide enough, it is answered and stays.
    void anOutputRefusedForItsDeclaredTypeUndoesTheCall_data()
    {
        QTest::addColumn<TdsParam>("declared");
        QTest::addColumn<bool>("inTransaction");
        QTest::addColumn<int>("error");
        for (const bool inTransaction : {false, true}) {
            const char* where = inTransaction ? "in a transaction" : "alone";
            QTest::addRow("declared tinyint, %s", where) << typed(IntN, 1, QVariant(), true) << inTransaction << 8115;
            QTest::addRow("declared int, %s", where) << typed(IntN, 4, QVariant(), true) << inTransaction << 0;
        }
    }
    void anOutputRefusedForItsDeclaredTypeUndoesTheCall()
    {
        QFETCH(TdsParam, declared);
        QFETCH(bool, inTransaction);
        QFETCH(int, error);
        TdsClient c;
        QVERIFY(connected(c));
        const int before = marks(*server_);
        if (inTransaction) QVERIFY(c.transaction(5).errors.empty());
        const TdsReply r = c.rpc(QStringLiteral("wireset"), {tdsText(QStringLiteral("@i"), QStringLiteral("300"), 20), declared});
        QVERIFY2(!r.lost, qPrintable(r.malformed));
        QCOMPARE(r.errorNumber(), error);
        QCOMPARE(int(r.outputs.size()), error == 0 ? 1 : 0);
        if (error == 0) QCOMPARE(r.outputs[0].value.toInt(), 300);
        if (inTransaction) QVERIFY(c.transaction(7).errors.empty());
        QCOMPARE(marks(*server_) - before, error == 0 ? 1 : 0);
        QVERIFY(serves(c.raw()));
    }

    // A datetime has no zone: in a zone with daylight saving, a midnight the zone skips, a time
    // in the hour it skips and one in the hour it repeats are each read, held, answered as a
    // row and as an output exactly as given, in process and over the wire, plain and over
    // TLS, whether they come as a datetime, a datetime2 or text.
    void datetimesHoldAsGivenInAnyZone_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("shift");  // what the zone does to that wall-clock time
        QTest::addColumn<QString>("form");  // as "datetime", "datetime2" or "text"
        for (const bool tls : {false, true})
            for (const auto& t : testenv::kZoneTimes)
                for (const char* form : {"datetime", "datetime2", "text"})
                    QTest::addRow("%s, %s, as %s", tls ? "over TLS" : "plain", t.name, form)
                        << tls << t.zone << t.day << t.time << int(t.shift) << QString::fromLatin1(form);
    }
    void datetimesHoldAsGivenInAnyZone()
    {
        QFETCH(bool, tls);
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(QTime, time);
        QFETCH(int, shift);
        QFETCH(QString, form);
        if (tls) QVERIFY(offerTls());
        const InZone inZone(zone);
        // The zone is in effect: the wall-clock time is one it skips or repeats.
        QCOMPARE(int(shiftOf(day, time)), shift);
        const QDateTime given = db::dateTimeValue(day, time);
        const QString asText = given.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString held = given.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        const bool text = form == QLatin1String("text");
        // In process.
        int marksBefore = marks(*server_);
        std::vector<db::RecordsetPtr> sets;
        const auto [number, local] = inProcess(*server_, QStringLiteral("wirezone"),
                                               {{QStringLiteral("@i"), text ? DataType::VarChar : DataType::Date, db::Direction::Input,
                                                 0, text ? QVariant(asText) : QVariant(given)},
                                                {QStringLiteral("@o"), DataType::Date, db::Direction::Output, 0, {}}},
                                               false, &sets);
        QCOMPARE(number, 0);
        QCOMPARE(marks(*server_) - marksBefore, 1);
        QCOMPARE(local.toDateTime().date(), day);
        QCOMPARE(local.toDateTime().time(), time);
        QCOMPARE(int(sets.size()), 1);
        QVERIFY(!sets[0]->eof());
        QCOMPARE(sets[0]->field(0).toDateTime(), given);
        QCOMPARE(sets[0]->field(1).toString(), held);
        // Over the wire.
        TdsClient c;
        QVERIFY(c.connect(QStringLiteral("127.0.0.1"), port()));
        QVERIFY(c.logIn(kLogin, kPassword, QString(), tls));
        marksBefore = marks(*server_);
        const TdsParam in = text                              ? tdsText(QStringLiteral("@i"), asText, 30)
                            : form == QLatin1String("datetime") ? typed(DateTimN, 8, given, false)
                                                                : typed(server::tds::DateTime2N, 0, given, false, 0, 3);
        const TdsReply r = c.rpc(QStringLiteral("wirezone"), {in, typed(DateTimN, 8, QVariant(), true)});
        QVERIFY2(!r.lost && r.errors.empty(), qPrintable(r.errors.empty() ? r.malformed : r.errors.front().second));
        QCOMPARE(marks(*server_) - marksBefore, 1);
        QCOMPARE(int(r.sets.size()), 1);
        QCOMPARE(int(r.sets[0].rows.size()), 1);
        QCOMPARE(r.sets[0].rows[0][0].toDateTime().date(), day);
        QCOMPARE(r.sets[0].rows[0][0].toDateTime().time(), time);
        QCOMPARE(r.sets[0].rows[0][1].toString(), held);
        QCOMPARE(int(r.outputs.size()), 1);
        QCOMPARE(r.outputs[0].value.toDateTime().date(), day);
        QCOMPARE(r.outputs[0].value.toDateTime().time(), time);
        QVERIFY(serves(c.raw()));
    }

    // A datetime on the wire holds the days from 1753-01-01 to 9999-12-31: its first and last
    // instants are taken and answered, a day before or after them is no datetime (8023) and
    // the call stores nothing, as a nullable datetime and as a fixed one, plain and over TLS.
    void wireDatetimesKeepTheirDays_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("error");
        const struct {
            const char* name;
            QDate day;
            QTime time;
            int error;
        } rows[] = {{"its first instant", QDate(1753, 1, 1), QTime(0, 0), 0},
                    {"its last instant", QDate(9999, 12, 31), QTime(23, 59, 59, 997), 0},
                    {"the day before its first", QDate(1752, 12, 31), QTime(23, 59, 59, 997), 8023},
                    {"the day after its last", QDate(10000, 1, 1), QTime(0, 0), 8023}};
        for (const bool tls : {false, true})
            for (const bool fixed : {false, true})
                for (const auto& r : rows)
                    QTest::addRow("%s, %s, %s", tls ? "over TLS" : "plain", fixed ? "fixed" : "nullable", r.name)
                        << tls << fixed << r.day << r.time << r.error;
    }
    void wireDatetimesKeepTheirDays()
    {
        QFETCH(bool, tls);
        QFETCH(bool, fixed);
        QFETCH(QDate, day);
        QFETCH(QTime, time);
        QFETCH(int, error);
        if (tls) QVERIFY(offerTls());
        // The datetime's bytes as a client writes them: days since 1900-01-01, then
        // three-hundredths of a second since midnight.
        server::tds::Writer w;
        w.bVarchar(QStringLiteral("@i"));
        w.u8(0);
        w.u8(fixed ? quint8(server::tds::DateTime) : quint8(DateTimN));
        if (!fixed) {
            w.u8(8);
            w.u8(8);
        }
        w.u32(quint32(qint32(day.toJulianDay() - QDate(1900, 1, 1).toJulianDay())));
        w.u32(quint32((qint64(time.msecsSinceStartOfDay()) * 3 + 5) / 10));
        const QByteArray parameters = w.data() + encoded({typed(DateTimN, 8, QVariant(), true)});
        TdsClient c;
        QVERIFY(c.connect(QStringLiteral("127.0.0.1"), port()));
        QVERIFY(c.logIn(kLogin, kPassword, QString(), tls));
        const int marksBefore = marks(*server_);
        QByteArray reply;
        QVERIFY(c.raw().sendMessage(kTdsRpc, rpcPayload(QStringLiteral("wireheld"), parameters)));
        QVERIFY(c.raw().readMessage(reply, kReplyWait));
        const TdsReply r = parseTdsReply(reply);
        QVERIFY2(r.malformed.isEmpty(), qPrintable(r.malformed));
        QCOMPARE(r.errorNumber(), error);
        QCOMPARE(marks(*server_) - marksBefore, error == 0 ? 1 : 0);
        if (error == 0) {
            QCOMPARE(int(r.outputs.size()), 1);
            QCOMPARE(r.outputs[0].value.toDateTime().date(), day);
            QCOMPARE(r.outputs[0].value.toDateTime().time(), time);
        } else {
            QVERIFY(r.outputs.empty());
        }
        QVERIFY(serves(c.raw()));
    }

    // A real or float output is converted into its type before the call's work is kept: a
    // real holds a single's precision and range, a float any finite number, a text is read
    // as a number; one its type cannot hold fails the call (8115) and nothing of it stays,
    // in process and over the wire, plain and over TLS.
    void realAndFloatOutputsConvertBeforeTheCommit_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QString>("set");  // the number the output is set to; after a quote, a text
        QTest::addColumn<int>("error");
        QTest::addColumn<double>("answer");
        const struct {
            const char* name;
            const char* procedure;
            const char* set;
            int error;
            double answer;
        } rows[] = {{"real 0.1, to a single's precision", "wirereal", "0.1", 0, double(float(0.1))},
                    {"real 1e40, beyond a single", "wirereal", "1e40", 8115, 0},
                    {"real, the text 2.5", "wirereal", "'2.5", 0, 2.5},
                    {"real, a text of no number", "wirereal", "'x", 8115, 0},
                    {"float 1e300", "wirefloat", "1e300", 0, 1e300},
                    {"float, the text 0.1", "wirefloat", "'0.1", 0, 0.1},
                    {"float, a text of no number", "wirefloat", "'x", 8115, 0}};
        for (const bool tls : {false, true})
            for (const auto& r : rows)
                QTest::addRow("%s, %s", tls ? "over TLS" : "plain", r.name)
                    << tls << QString::fromLatin1(r.procedure) << QString::fromLatin1(r.set) << r.error << r.answer;
    }
    void realAndFloatOutputsConvertBeforeTheCommit()
    {
        QFETCH(bool, tls);
        QFETCH(QString, procedure);
        QFETCH(QString, set);
        QFETCH(int, error);
        QFETCH(double, answer);
        const bool real = procedure == QLatin1String("wirereal");
        if (tls) QVERIFY(offerTls());
        // In process: the output is a double of the type's value.
        int marksBefore = marks(*server_);
        const auto [number, local] = inProcess(*server_, procedure,
                                               {{QStringLiteral("@i"), DataType::VarChar, db::Direction::Input, 20, set},
                                                {QStringLiteral("@o"), real ? DataType::Single : DataType::Double,
                                                 db::Direction::Output, 0, {}}});
        QCOMPARE(number, error);
        QCOMPARE(marks(*server_) - marksBefore, error == 0 ? 1 : 0);
        if (error == 0) {
            QCOMPARE(local.typeId(), int(QMetaType::Double));
            QCOMPARE(local.toDouble(), answer);
        }
        // Over the wire, the output declared as its type.
        TdsClient c;
        QVERIFY(c.connect(QStringLiteral("127.0.0.1"), port()));
        QVERIFY(c.logIn(kLogin, kPassword, QString(), tls));
        marksBefore = marks(*server_);
        const TdsReply r = c.rpc(procedure, {tdsText(QStringLiteral("@i"), set, 20), typed(FltN, real ? 4 : 8, QVariant(), true)});
        QVERIFY2(!r.lost, qPrintable(r.malformed));
        QCOMPARE(r.errorNumber(), error);
        QCOMPARE(marks(*server_) - marksBefore, error == 0 ? 1 : 0);
        if (error == 0) {
            QCOMPARE(int(r.outputs.size()), 1);
            QCOMPARE(r.outputs[0].value.toDouble(), answer);
        } else {
            QVERIFY(r.outputs.empty());
        }
        QVERIFY(serves(c.raw()));
    }

    // A name longer than a name may be (128 characters), in a batch or as an RPC's procedure,
    // is refused with error 103 quoting its start, cut before a character it would split:
    // the reply's every token holds what its length says, and the link answers its next batch.
    void longNamesAreRefusedWithinTheirTokens_data()
    {
        QTest::addColumn<bool>("rpc");      // the name as an RPC's procedure; else a batch
        QTest::addColumn<QString>("text");  // the batch, or the procedure's name
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        const QString a = QStringLiteral("a");
        const QString pair = QString(QChar(0xD83D)) + QChar(0xDE00);  // U+1F600
        auto tooLong = [](const QString& start) {
            return QStringLiteral("The identifier that starts with '%1' is too long. Maximum length is 128.").arg(start);
        };
        const QString refused = tooLong(a.repeated(128));
        for (const int n : {40000, 70000}) {
            const QString name = a.repeated(n);
            QTest::addRow("use, %d characters", n) << false << QStringLiteral("use ") + name << 103 << refused;
            QTest::addRow("use in brackets, %d characters", n) << false << QStringLiteral("use [%1]").arg(name) << 103 << refused;
            QTest::addRow("exec, %d characters", n) << false << QStringLiteral("exec ") + name << 103 << refused;
            QTest::addRow("a bare name, %d characters", n) << false << name << 103 << refused;
            QTest::addRow("a column named %d characters", n) << false << QStringLiteral("select getdate() as ") + name << 103 << refused;
        }
        QTest::newRow("use, 129 characters") << false << QStringLiteral("use ") + a.repeated(129) << 103 << refused;
        QTest::newRow("exec, 129 characters") << false << QStringLiteral("exec ") + a.repeated(129) << 103 << refused;
        QTest::newRow("an RPC named 129 characters") << true << a.repeated(129) << 103 << refused;
        QTest::newRow("use, 128 characters")
            << false << QStringLiteral("use ") + a.repeated(128) << 911
            << QStringLiteral("Database '%1' does not exist. Make sure that the name is entered correctly.").arg(a.repeated(128));
        QTest::newRow("use, a pair across the 128th character")
            << false << QStringLiteral("use [%1]").arg(a.repeated(127) + pair + a.repeated(40000)) << 103 << tooLong(a.repeated(127));
        // An RPC's name carries a 16-bit count of characters (0xFFFF marks a call by number):
        // 65,534 is its longest.
        for (const int n : {40000, 65534})
            QTest::addRow("an RPC named %d characters", n) << true << a.repeated(n) << 103 << refused;
        QTest::newRow("an RPC of a qualified name, its schema of 40,000 characters")
            << true << a.repeated(40000) + QStringLiteral(".wiremark") << 103 << refused;
        QTest::newRow("an RPC named with a pair across the 128th character")
            << true << a.repeated(127) + pair + a.repeated(40000) << 103 << tooLong(a.repeated(127));
        QTest::newRow("an RPC named 128 characters")
            << true << a.repeated(128) << 2812 << QStringLiteral("Could not find stored procedure '%1'.").arg(a.repeated(128));
    }
    void longNamesAreRefusedWithinTheirTokens()
    {
        QFETCH(bool, rpc);
        QFETCH(QString, text);
        QFETCH(int, error);
        QFETCH(QString, message);
        TdsClient c;
        QVERIFY(connected(c));
        const int before = marks(*server_);
        const TdsReply r = rpc ? c.rpc(text, {}) : c.batch(text);
        QVERIFY2(!r.lost, qPrintable(r.malformed));
        QCOMPARE(int(r.errors.size()), 1);
        QCOMPARE(r.errors.front().first, error);
        QCOMPARE(r.errors.front().second, message);
        QVERIFY(r.sets.empty());
        QCOMPARE(int(r.dones.back() & server::tds::kDoneError), int(server::tds::kDoneError));
        QCOMPARE(marks(*server_), before);
        const TdsReply one = c.batch(QStringLiteral("SELECT 1"));
        QVERIFY2(!one.lost, qPrintable(one.malformed));
        QVERIFY(one.errors.empty());
        QCOMPARE(int(one.sets.size()), 1);
        QCOMPARE(one.sets[0].rows, (std::vector<std::vector<QVariant>>{{QVariant(1)}}));
    }

    // A session tells whether the last statement run on it changed rows, by whatever statement
    // of its procedure: its answer is then kept whole at a cancel. Each statement tells of
    // itself alone, the clock and a call that fails too, whatever ran before it.
    void aSessionTellsWhetherItsLastStatementWrote_data()
    {
        QTest::addColumn<QStringList>("statements");  // run in turn on one session; "now": the clock
        QTest::addColumn<bool>("wrote");
        QTest::newRow("a note") << QStringList{QStringLiteral("wirenote")} << true;
        QTest::newRow("a note its procedure wrote by a query of its own") << QStringList{QStringLiteral("wiretry")} << true;
        QTest::newRow("a note, then the clock") << QStringList{QStringLiteral("wirenote"), QStringLiteral("now")} << false;
        QTest::newRow("a note, then a call that fails")
            << QStringList{QStringLiteral("wirenote"), QStringLiteral("wirenosuch")} << false;
    }
    void aSessionTellsWhetherItsLastStatementWrote()
    {
        QFETCH(QStringList, statements);
        QFETCH(bool, wrote);
        server::Session session;
        db::Error err;
        QVERIFY2(openInProcess(*server_, session, err), qPrintable(err.text));
        for (const QString& name : statements) {
            const bool clock = name == QLatin1String("now");
            db::ParameterList params;
            std::vector<db::RecordsetPtr> results;
            const bool ran = server_->execute(session, server::Statement{clock ? server::Statement::Now : server::Statement::Call, name, name}, params,
                                              results, err, false);
            QCOMPARE(ran, name != QLatin1String("wirenosuch"));
        }
        QCOMPARE(session.wrote, wrote);
    }
};

QTEST_GUILESS_MAIN(TestCalls)
#include "tst_calls.moc"
