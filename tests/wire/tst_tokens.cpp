// The tokens of the front's replies hold what their length fields say whatever they carry: a
// message of any length is cut to a server's longest, a name or a value of an environment
// change to what its count can say, each at a whole character.
#include "server/tds/tokens.h"
#include "support/tdsclient.h"
#include "support/zones.h"

#include <QPointF>
#include <QtTest>

#include <limits>

using namespace server::tds;
using testenv::parseTdsReply;
using testenv::TdsReply;

namespace {
const QString a = QStringLiteral("a");
const QString pair = QString(QChar(0xD83D)) + QChar(0xDE00);  // U+1F600
QByteArray hexBytes(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }
} // namespace

class TestTokens : public QObject {
    Q_OBJECT
private slots:
    // An ERROR and an INFO of the text, then a DONE: the reply walked whole, the error's text
    // as sent.
    void messagesFitTheirTokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sent");
        const QString cut = a.repeated(2044) + QStringLiteral("...");
        QTest::newRow("2,047 characters, the longest") << a.repeated(2047) << a.repeated(2047);
        QTest::newRow("2,048 characters") << a.repeated(2048) << cut;
        QTest::newRow("40,000 characters") << a.repeated(40000) << cut;
        QTest::newRow("70,000 characters") << a.repeated(70000) << cut;
        QTest::newRow("a pair across the cut") << a.repeated(2043) + pair + a.repeated(40000) << a.repeated(2043) + QStringLiteral("...");
        QTest::newRow("a pair before the cut") << a.repeated(2042) + pair + a.repeated(40000) << a.repeated(2042) + pair + QStringLiteral("...");
    }
    void messagesFitTheirTokens()
    {
        QFETCH(QString, text);
        QFETCH(QString, sent);
        Writer w;
        writeError(w, {50000, text, QStringLiteral("42000"), true}, a.repeated(40000));
        writeInfo(w, 5701, text);
        writeDone(w, kDone, kDoneError, 0, 0);
        const TdsReply r = parseTdsReply(w.data());
        QVERIFY2(r.malformed.isEmpty(), qPrintable(r.malformed));
        QCOMPARE(int(r.errors.size()), 1);
        QCOMPARE(r.errors.front().second, sent);
        QCOMPARE(r.dones, std::vector<quint16>{kDoneError});
    }

    // An environment change of the text (and one of as many bytes), and a result set whose
    // column has it as its name: the reply walked whole, the name as sent.
    void namesFitTheirCounts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sent");
        QTest::newRow("255 characters, the longest") << a.repeated(255) << a.repeated(255);
        QTest::newRow("256 characters") << a.repeated(256) << a.repeated(255);
        QTest::newRow("70,000 characters") << a.repeated(70000) << a.repeated(255);
        QTest::newRow("a pair across the cut") << a.repeated(254) + pair << a.repeated(254);
    }
    void namesFitTheirCounts()
    {
        QFETCH(QString, name);
        QFETCH(QString, sent);
        Writer w;
        envText(w, 1, name, name);
        const QByteArray bytes(name.size(), 'x');
        envBytes(w, 8, bytes, QByteArray());
        db::Recordset rs(QStringList{name});
        rs.addRow({1});
        writeResultSet(w, rs, nullptr, kDone);
        const TdsReply r = parseTdsReply(w.data());
        QVERIFY2(r.malformed.isEmpty(), qPrintable(r.malformed));
        QCOMPARE(r.transaction, bytes.left(255));
        QCOMPARE(int(r.sets.size()), 1);
        QCOMPARE(r.sets[0].names, QStringList{sent});
        QCOMPARE(r.sets[0].rows, (std::vector<std::vector<QVariant>>{{QVariant(1)}}));
    }

    // An ERROR token's fields as a SQL Server writes them: the class its number has, and the
    // procedure's name, as a name, at most 128 characters, cut at a whole character, a lone
    // surrogate replaced.
    void errorTokensCarryClassAndProcedure_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<int>("severity");
        QTest::addColumn<QString>("sent");
        const QString getsim = QStringLiteral("getsim");
        QTest::newRow("a syntax error") << 102 << getsim << 15 << getsim;
        QTest::newRow("a name too long") << 103 << getsim << 15 << getsim;
        QTest::newRow("a log-in refused") << 18456 << QString() << 14 << QString();
        QTest::newRow("a database that cannot be opened") << 4060 << QString() << 11 << QString();
        QTest::newRow("a database unknown") << 911 << QString() << 16 << QString();
        QTest::newRow("a procedure unknown") << 2812 << getsim << 16 << getsim;
        QTest::newRow("a procedure's own") << 50000 << getsim << 16 << getsim;
        QTest::newRow("128 characters, the longest") << 50000 << a.repeated(128) << 16 << a.repeated(128);
        QTest::newRow("129 characters") << 50000 << a.repeated(129) << 16 << a.repeated(128);
        QTest::newRow("255 characters") << 50000 << a.repeated(255) << 16 << a.repeated(128);
        QTest::newRow("40,000 characters") << 50000 << a.repeated(40000) << 16 << a.repeated(128);
        QTest::newRow("a pair across the cut") << 50000 << a.repeated(127) + pair + a << 16 << a.repeated(127);
        QTest::newRow("a pair before the cut") << 50000 << a.repeated(126) + pair + a << 16 << a.repeated(126) + pair;
        QTest::newRow("a lone surrogate") << 50000 << QStringLiteral("p") + QChar(0xD800) + QLatin1Char('q') << 16
                                          << QStringLiteral("p") + QChar(QChar::ReplacementCharacter) + QLatin1Char('q');
    }
    void errorTokensCarryClassAndProcedure()
    {
        QFETCH(int, number);
        QFETCH(QString, procedure);
        QFETCH(int, severity);
        QFETCH(QString, sent);
        Writer w;
        writeError(w, {number, QStringLiteral("refused"), QStringLiteral("42000"), true}, procedure);
        Reader r(w.data());
        QCOMPARE(int(r.u8()), int(kError));
        const int length = r.u16();
        QCOMPARE(length, r.remaining());
        QCOMPARE(r.i32(), number);
        r.u8();  // state
        QCOMPARE(int(r.u8()), severity);
        QCOMPARE(r.usVarchar(), QStringLiteral("refused"));
        r.bVarchar();  // the server
        QCOMPARE(r.bVarchar(), sent);
        r.i32();  // the line
        QVERIFY(r.atEnd());
    }

    // An output's value in the type the client declared: a text longer than its size is cut to
    // it at a whole character (a varchar's size in bytes of its single-byte code page, an
    // n-type's in characters of two bytes), a fixed-length text padded to it; never Null.
    void returnValuesHoldTheirDeclaredSize_data()
    {
        QTest::addColumn<quint8>("type");
        QTest::addColumn<int>("size");  // characters; 0 for (max)
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("sent");
        const QString welcome = QStringLiteral("Bienvenidos a Plexa.");
        const QString split = QStringLiteral("abc") + pair + QStringLiteral("def");
        const QVariant cut = QStringLiteral("Bienvenido");
        QTest::newRow("nvarchar(10)") << quint8(NVarChar) << 10 << QVariant(welcome) << cut;
        QTest::newRow("nchar(10)") << quint8(NChar) << 10 << QVariant(welcome) << cut;
        QTest::newRow("varchar(10)") << quint8(BigVarChr) << 10 << QVariant(welcome) << cut;
        QTest::newRow("char(10)") << quint8(BigChar) << 10 << QVariant(welcome) << cut;
        for (const auto& [type, name] : {std::pair{NVarChar, "nvarchar"}, {NChar, "nchar"}, {BigVarChr, "varchar"}, {BigChar, "char"}}) {
            const bool fixed = type == NChar || type == BigChar;
            QTest::addRow("%s(200)", name) << quint8(type) << 200 << QVariant(welcome)
                                           << QVariant(fixed ? welcome + QString(200 - welcome.size(), QLatin1Char(' ')) : welcome);
            QTest::addRow("%s(4), a pair across the size", name) << quint8(type) << 4 << QVariant(split)
                                                                 << QVariant(fixed ? QStringLiteral("abc ") : QStringLiteral("abc"));
        }
        QTest::newRow("nvarchar(5), a pair within the size") << quint8(NVarChar) << 5 << QVariant(split) << QVariant(QStringLiteral("abc") + pair);
        QTest::newRow("nchar(5), a pair within the size") << quint8(NChar) << 5 << QVariant(split) << QVariant(QStringLiteral("abc") + pair);
        QTest::newRow("nvarchar(max)") << quint8(NVarChar) << 0 << QVariant(welcome.repeated(300)) << QVariant(welcome.repeated(300));
        QTest::newRow("varchar(10), Null") << quint8(BigVarChr) << 10 << QVariant() << QVariant();
    }
    void returnValuesHoldTheirDeclaredSize()
    {
        QFETCH(quint8, type);
        QFETCH(int, size);
        QFETCH(QVariant, value);
        QFETCH(QVariant, sent);
        TypeInfo t;
        t.type = type;
        t.maxLength = size == 0 ? 0xFFFF : quint32(size * (type == NVarChar || type == NChar ? 2 : 1));
        Writer w;
        writeReturnStatus(w, 3);
        db::Error err;
        QVERIFY(writeReturnValue(w, 1, QStringLiteral("@o"), t, value, err));
        writeDone(w, kDoneProc, 0, 0, 0);
        const TdsReply r = parseTdsReply(w.data());
        QVERIFY2(r.malformed.isEmpty(), qPrintable(r.malformed));
        QCOMPARE(r.status, std::optional<int>(3));
        QCOMPARE(int(r.outputs.size()), 1);
        QCOMPARE(r.outputs[0].name, QStringLiteral("@o"));
        QCOMPARE(int(r.outputs[0].type.type), int(type));
        QCOMPARE(r.outputs[0].type.maxLength, t.maxLength);
        QCOMPARE(r.outputs[0].value.isNull(), sent.isNull());
        if (!sent.isNull()) QCOMPARE(r.outputs[0].value.toString(), sent.toString());
    }

    // A varchar's, a char's and a text's value travels in the collation's code page, 1252,
    // both ways: € and the curly quotes and dashes as their bytes of 0x80 to 0x9F, a character
    // the code page lacks as '?' (each half of a pair), the five bytes it leaves undefined as
    // the C1 controls of their values.
    void textsTravelInTheCodePage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("read");  // the bytes read back
        const QString price = QStringLiteral("precio 5€ ‘ok’");
        const QString quoted = QStringLiteral("“sí” – —");
        const QString undefined = QString(QChar(0x81)) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D);
        QTest::newRow("a euro and single quotes") << price << QByteArray("precio 5\x80 \x91ok\x92") << price;
        QTest::newRow("double quotes and dashes") << quoted << QByteArray("\x93s\xED\x94 \x96 \x97") << quoted;
        QTest::newRow("the first and last of 0x80-0x9F")
            << QStringLiteral("€ƒŸ") << QByteArray("\x80\x83\x9F") << QStringLiteral("€ƒŸ");
        QTest::newRow("Latin-1 letters") << QStringLiteral("año ¿qué?") << QByteArray("a\xF1o \xBFqu\xE9?") << QStringLiteral("año ¿qué?");
        QTest::newRow("omega") << QStringLiteral("Ω = 5€") << QByteArray("? = 5\x80") << QStringLiteral("? = 5€");
        QTest::newRow("CJK") << QStringLiteral("价格") << QByteArray("??") << QStringLiteral("??");
        QTest::newRow("a pair") << QStringLiteral("a") + pair << QByteArray("a??") << QStringLiteral("a??");
        QTest::newRow("the undefined bytes") << undefined << QByteArray("\x81\x8D\x8F\x90\x9D") << undefined;
        QTest::newRow("a C1 control whose byte is a character") << QString(QChar(0x80)) << QByteArray("?") << QStringLiteral("?");
    }
    void textsTravelInTheCodePage()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, read);
        const auto type = [](quint8 type, quint32 length) {
            TypeInfo t;
            t.type = type;
            t.maxLength = length;
            return t;
        };
        const quint32 width = quint32(bytes.size());
        for (const TypeInfo& t : {type(BigVarChr, 100), type(BigChar, width), type(BigVarChr, 0xFFFF), type(Text, 0x7FFFFFFF)}) {
            Writer w;
            QVERIFY(writeValue(w, t, text));
            // A varchar(max) ends with the chunk that ends its chunks.
            const QByteArray value = t.plp() ? w.data().chopped(4) : w.data();
            QVERIFY2(value.endsWith(bytes), value.toHex(' ').constData());
            // A text is written as a column's value, with a text pointer a parameter's lacks.
            Reader r(w.data(), t.type == Text ? 1 + 16 + 8 : 0);
            QCOMPARE(readValue(r, t).toString(), read);
            QVERIFY(r.atEnd());
        }
    }

    // Every byte reads as a character of its own, which writes back as that byte.
    void everyByteComesBackAsItself()
    {
        QByteArray all(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i) all[i] = char(i);
        const QString text = fromCodePage(all);
        QCOMPARE(QSet<QChar>(text.begin(), text.end()).size(), 256);
        QCOMPARE(toCodePage(text), all);
    }

    // An output's value converted to the type the client declared, or refused: its token's
    // type description and value as exact bytes, the token walked by its length fields to
    // where the DONE after it starts. A number goes into any number type, cut toward zero into
    // an integer one; one beyond the type's range is 8115; text declared as bytes 257; a value
    // of another kind, 206.
    void returnValuesConvertToTheirDeclaredType_data()
    {
        QTest::addColumn<QByteArray>("declared");  // the client's type description
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("sent");      // the token's type description and value
        QTest::addColumn<int>("error");            // 0: sent
        QTest::addColumn<QString>("message");
        auto row = [](const char* name, const char* declared, const QVariant& value, const char* sent) {
            QTest::newRow(name) << hexBytes(declared) << value << hexBytes(sent) << 0 << QString();
        };
        auto overflow = [](const char* name, const char* declared, const QVariant& value, const char* type) {
            QTest::newRow(name) << hexBytes(declared) << value << QByteArray() << 8115
                                << QStringLiteral("Arithmetic overflow error converting expression to data type %1.").arg(QLatin1String(type));
        };
        auto clash = [](const char* name, const char* declared, const QVariant& value, const char* valueType, const char* type) {
            QTest::newRow(name) << hexBytes(declared) << value << QByteArray() << 206
                                << QStringLiteral("Operand type clash: %1 is incompatible with %2").arg(QLatin1String(valueType), QLatin1String(type));
        };
        const QDate leap(2024, 2, 29), last(2079, 6, 6);
        // smalldatetime: days since 1900 (45,349 = 0xB125) and minutes (13:45 = 0x339).
        row("smalldatetime, 29.998 s down", "6F 04", QDateTime(leap, QTime(13, 45, 29, 998)), "6F 04 04 25B1 3903");
        row("smalldatetime, 29.999 s up", "6F 04", QDateTime(leap, QTime(13, 45, 29, 999)), "6F 04 04 25B1 3A03");
        row("smalldatetime fixed, a date", "3A", QDate(1900, 1, 1), "6F 04 04 0000 0000");
        row("smalldatetime, its last minute", "6F 04", QDateTime(last, QTime(23, 59, 29, 998)), "6F 04 04 FFFF 9F05");
        auto outOfRange = [](const char* name, const char* declared, const QVariant& value, const char* from, const char* to) {
            QTest::newRow(name) << hexBytes(declared) << value << QByteArray() << 242
                                << QStringLiteral("The conversion of a %1 data type to a %2 data type resulted in an out-of-range value.")
                                       .arg(QLatin1String(from), QLatin1String(to));
        };
        outOfRange("smalldatetime, rounded past its last minute", "6F 04", QDateTime(last, QTime(23, 59, 29, 999)), "datetime",
                   "smalldatetime");
        outOfRange("smalldatetime, before 1900", "6F 04", QDateTime(QDate(1899, 12, 31), QTime(23, 59)), "datetime", "smalldatetime");
        row("smalldatetime, Null", "6F 04", QVariant(), "6F 04 00");
        // Whole numbers into narrower ones.
        const QVariant big = qlonglong(5000000000);
        overflow("bigint 5,000,000,000 into int", "26 04", big, "int");
        overflow("bigint 5,000,000,000 into int, fixed", "38", big, "int");
        overflow("bigint 5,000,000,000 into smallint", "26 02", big, "smallint");
        overflow("bigint 5,000,000,000 into tinyint", "26 01", big, "tinyint");
        overflow("bigint 5,000,000,000 into decimal(2,0)", "6A 05 02 00", big, "numeric");
        overflow("int 256 into tinyint", "26 01", 256, "tinyint");
        row("bigint 99 into decimal(2,0)", "6A 05 02 00", qlonglong(99), "6A 05 02 00 05 01 63000000");
        row("bigint into bigint", "26 08", big, "26 08 08 00F2052A01000000");
        // Numbers of one kind into another.
        row("float 1234.56 into bigint", "26 08", 1234.56, "26 08 08 D204000000000000");
        row("float -2.7 into int, toward zero", "26 04", -2.7, "26 04 04 FEFFFFFF");
        row("decimal 12.50 into bigint", "26 08", QStringLiteral("12.50"), "26 08 08 0C00000000000000");
        row("decimal -12.99 into bigint", "26 08", QStringLiteral("-12.99"), "26 08 08 F4FFFFFFFFFFFFFF");
        row("money 123.4500 into int", "26 04", QStringLiteral("123.4500"), "26 04 04 7B000000");
        overflow("float 1e19 into bigint", "26 08", 1e19, "bigint");
        overflow("decimal of 20 digits into bigint", "26 08", QStringLiteral("12345678901234567890.5"), "bigint");
        row("int 5 into float", "6D 08", 5, "6D 08 08 0000000000001440");
        row("decimal 2.25 into float", "6D 08", QStringLiteral("2.25"), "6D 08 08 0000000000000240");
        row("int 5 into real", "6D 04", 5, "6D 04 04 0000A040");
        overflow("float 1e300 into real", "6D 04", 1e300, "real");
        // money in its eight bytes (the high half first), smallmoney in four.
        row("money 1.5", "6E 08", 1.5, "6E 08 08 00000000 983A0000");
        row("smallmoney 12.34", "6E 04", QStringLiteral("12.34"), "6E 04 04 08E20100");
        row("smallmoney fixed 12.34", "7A", QStringLiteral("12.34"), "6E 04 04 08E20100");
        row("smallmoney, its largest", "6E 04", QStringLiteral("214748.3647"), "6E 04 04 FFFFFF7F");
        row("smallmoney, its smallest", "6E 04", QStringLiteral("-214748.3648"), "6E 04 04 00000080");
        overflow("smallmoney, beyond its largest", "6E 04", QStringLiteral("214748.3648"), "smallmoney");
        overflow("money, beyond its largest", "6E 08", 1e16, "money");
        // Bytes cut to the declared size; binary padded to it.
        const QByteArray six = QByteArray::fromHex("010203040506");
        row("varbinary(4) of 6 bytes", "A5 0400", six, "A5 0400 0400 01020304");
        row("binary(4) of 6 bytes", "AD 0400", six, "AD 0400 0400 01020304");
        row("binary(4) of 2 bytes", "AD 0400", QByteArray::fromHex("0102"), "AD 0400 0400 01020000");
        row("varbinary(max) of 6 bytes", "A5 FFFF", six, "A5 FFFF 0600000000000000 06000000 010203040506 00000000");
        overflow("float infinity into float", "6D 08", std::numeric_limits<double>::infinity(), "float");
        // A decimal at its precision's length (5, 9, 13 or 17 bytes), whatever length was
        // declared: a shorter one FreeTDS declares, or one too short, never cuts the value.
        row("bigint into decimal(38,0) of 17 bytes", "6A 11 26 00", big, "6A 11 26 00 11 01 00F2052A01000000 0000000000000000");
        row("bigint into decimal(38,0) declared of 5 bytes", "6A 05 26 00", big, "6A 11 26 00 11 01 00F2052A01000000 0000000000000000");
        row("bigint into decimal(10,0) declared of 6 bytes", "6A 06 0A 00", big, "6A 09 0A 00 09 01 00F2052A01000000");
        row("decimal -12.50 into numeric(19,2)", "6C 09 13 02", QStringLiteral("-12.50"), "6C 09 13 02 09 00 E204000000000000");
        // datetime: days since 1900 and 1/300 s since midnight, to the nearest; the last 1.5 ms
        // of a day are the next day's start, never a count of 25,920,000.
        row("datetime, 23:59:59.998", "6F 08", QDateTime(leap, QTime(23, 59, 59, 998)), "6F 08 08 25B10000 FF818B01");
        row("datetime, 23:59:59.999 into the next day", "6F 08", QDateTime(leap, QTime(23, 59, 59, 999)), "6F 08 08 26B10000 00000000");
        row("datetime fixed, 23:59:59.999 of 1899-12-31", "3D", QDateTime(QDate(1899, 12, 31), QTime(23, 59, 59, 999)),
            "6F 08 08 00000000 00000000");
        row("datetime, its first day", "6F 08", QDate(1753, 1, 1), "6F 08 08 462EFFFF 00000000");
        outOfRange("datetime, 23:59:59.999 of its last day", "6F 08", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)),
                   "datetime2", "datetime");
        outOfRange("datetime, before 1753", "6F 08", QDate(1752, 12, 31), "date", "datetime");
        // A money goes as its exact amount; a value of a type no client sends is named as none.
        row("money 922337203685477.5807 into money", "6E 08", QVariant::fromValue(db::Money{std::numeric_limits<qint64>::max()}),
            "6E 08 08 FFFFFF7F FFFFFFFF");
        row("money -2.5 into int, rounded", "26 04", QVariant::fromValue(db::Money{-25000}), "26 04 04 FDFFFFFF");
        clash("a money into datetime", "6F 08", QVariant::fromValue(db::Money{10000}), "money", "datetime");
        clash("a point into int", "26 04", QPointF(1, 2), "sql_variant", "int");
        // Text declared as bytes: a server converts none implicitly.
        for (const char* declared : {"A5 0400", "AD 0400", "A5 FFFF", "22 FFFFFF7F"}) {
            const QString type = QLatin1String(declared).startsWith(QLatin1String("AD")) ? QStringLiteral("binary") : QStringLiteral("varbinary");
            QTest::addRow("a text into %s", declared)
                << hexBytes(declared) << QVariant(QStringLiteral("abc")) << QByteArray() << 257
                << QStringLiteral("Implicit conversion from data type nvarchar to %1 is not allowed. Use the CONVERT function to run this query.")
                       .arg(type);
        }
        // Values of another kind.
        clash("a date into int", "26 04", QDate(2024, 1, 2), "date", "int");
        clash("a text into int", "26 04", QStringLiteral("abc"), "nvarchar", "int");
        clash("a number into smalldatetime", "6F 04", 5, "int", "smalldatetime");
    }
    void returnValuesConvertToTheirDeclaredType()
    {
        QFETCH(QByteArray, declared);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, sent);
        QFETCH(int, error);
        QFETCH(QString, message);
        QByteArray described = declared;
        Reader types(described);
        const TypeInfo t = readTypeInfo(types);
        QVERIFY(types.atEnd());
        Writer w;
        db::Error err;
        const bool written = writeReturnValue(w, 2, QStringLiteral("@o"), t, value, err);
        if (error != 0) {
            QVERIFY(!written);
            QCOMPARE(w.size(), 0);  // nothing of the token
            QCOMPARE(err.number, error);
            QCOMPARE(err.text, message);
            return;
        }
        QVERIFY2(written, qPrintable(err.text));
        writeDone(w, kDoneProc, 0, 0, 0);
        // Walked by its fields and lengths: the token ends where the DONE begins.
        Reader r(w.data());
        QCOMPARE(int(r.u8()), int(kReturnValue));
        QCOMPARE(int(r.u16()), 2);
        QCOMPARE(r.bVarchar(), QStringLiteral("@o"));
        QCOMPARE(int(r.u8()), 1);
        r.u32();  // user type
        r.u16();  // flags
        const int typeStart = r.pos();
        const TypeInfo got = readTypeInfo(r);
        const QVariant back = readValue(r, got);
        QCOMPARE(w.data().mid(typeStart, r.pos() - typeStart).toHex(' '), sent.toHex(' '));
        QCOMPARE(r.remaining(), 13);
        QCOMPARE(int(r.u8()), int(kDoneProc));
        const TdsReply reply = parseTdsReply(w.data());
        QVERIFY2(reply.malformed.isEmpty(), qPrintable(reply.malformed));
        QCOMPARE(int(reply.outputs.size()), 1);
        QCOMPARE(reply.outputs[0].value, back);
    }

    // A date's text in an output of each date type is the wall-clock time it reads as, as the
    // server reads a text into a datetime, with no zone: a date alone is its midnight, the one
    // the machine's zone skips too, and a time in the hour a zone skips or repeats is as given.
    void dateTextsHoldTheirWallClockTimeInAnyZone_data()
    {
        QTest::addColumn<QByteArray>("declared");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("shift");  // what the zone does to that wall-clock time
        const struct {
            const char* name;
            const char* declared;
        } types[] = {{"datetime", "6F 08"}, {"smalldatetime", "6F 04"}, {"date", "28"}, {"datetime2(7)", "2A 07"},
                     {"datetimeoffset(7)", "2B 07"}};
        for (const auto& type : types) {
            QTest::addRow("%s, Santiago's skipped midnight as a date alone", type.name)
                << hexBytes(type.declared) << testenv::kSantiago << QStringLiteral("2026-09-06") << testenv::kSkippedMidnight
                << QTime(0, 0) << int(testenv::Shift::Skipped);
            for (const auto& t : testenv::kZoneTimes)
                QTest::addRow("%s, %s", type.name, t.name) << hexBytes(type.declared) << t.zone
                                                          << db::dateTimeText(db::dateTimeValue(t.day, t.time)) << t.day
                                                          << t.time << int(t.shift);
        }
    }
    void dateTextsHoldTheirWallClockTimeInAnyZone()
    {
        QFETCH(QByteArray, declared);
        QFETCH(QByteArray, zone);
        QFETCH(QString, text);
        QFETCH(QDate, day);
        QFETCH(QTime, time);
        QFETCH(int, shift);
        const testenv::InZone inZone(zone);
        // The zone is in effect: the wall-clock time is one it skips or repeats.
        QCOMPARE(int(testenv::shiftOf(day, time)), shift);
        Reader types(declared);
        const TypeInfo t = readTypeInfo(types);
        Writer w;
        db::Error err;
        QVERIFY2(writeReturnValue(w, 1, QStringLiteral("@o"), t, text, err), qPrintable(err.text));
        writeDone(w, kDoneProc, 0, 0, 0);
        const TdsReply r = parseTdsReply(w.data());
        QVERIFY2(r.malformed.isEmpty(), qPrintable(r.malformed));
        QCOMPARE(int(r.outputs.size()), 1);
        const QVariant back = r.outputs[0].value;
        if (t.type == DateN) {
            // A date holds the day alone.
            QCOMPARE(back.typeId(), int(QMetaType::QDate));
            QCOMPARE(back.toDate(), day);
            return;
        }
        QCOMPARE(back.typeId(), int(QMetaType::QDateTime));
        QCOMPARE(back.toDateTime().date(), day);
        QCOMPARE(back.toDateTime().time(), time);
    }

    // A datetime written where a text is declared, of any text type, is its wall-clock time
    // with no zone after it, and a date alone is its day: "yyyy-mm-dd" (a fixed-length text
    // filled with blanks).
    void datesWrittenAsTextHaveNoZone_data()
    {
        QTest::addColumn<QByteArray>("declared");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        const struct {
            const char* name;
            const char* declared;
            int width;  // of a fixed-length text
        } types[] = {{"varchar(30)", "A7 1E00 0904D000 34", 0}, {"nvarchar(30)", "E7 3C00 0904D000 34", 0},
                     {"varchar(max)", "A7 FFFF 0904D000 34", 0}, {"nchar(19)", "EF 2600 0904D000 34", 19},
                     {"text", "23 FFFFFF7F 0904D000 34", 0}, {"ntext", "63 FEFFFF7F 0904D000 34", 0}};
        for (const auto& type : types) {
            for (const auto& t : testenv::kZoneTimes)
                QTest::addRow("%s, %s", type.name, t.name)
                    << hexBytes(type.declared) << t.zone << QVariant(db::dateTimeValue(t.day, t.time))
                    << t.day.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') + t.time.toString(QStringLiteral("HH:mm:ss"));
            QTest::addRow("%s, a date alone on the midnight Santiago skips", type.name)
                << hexBytes(type.declared) << testenv::kSantiago << QVariant(testenv::kSkippedMidnight)
                << QStringLiteral("2026-09-06").leftJustified(type.width, QLatin1Char(' '));
        }
    }
    void datesWrittenAsTextHaveNoZone()
    {
        QFETCH(QByteArray, declared);
        QFETCH(QByteArray, zone);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        const testenv::InZone inZone(zone);
        Reader types(declared);
        const TypeInfo t = readTypeInfo(types);
        Writer w;
        db::Error err;
        QVERIFY2(writeReturnValue(w, 1, QStringLiteral("@o"), t, value, err), qPrintable(err.text));
        writeDone(w, kDoneProc, 0, 0, 0);
        const TdsReply r = parseTdsReply(w.data());
        QVERIFY2(r.malformed.isEmpty(), qPrintable(r.malformed));
        QCOMPARE(int(r.outputs.size()), 1);
        QCOMPARE(r.outputs[0].type.type, t.type);
        QCOMPARE(r.outputs[0].value.toString(), text);
    }

    // A decimal's value fills the length its type declares; one the length cannot hold is
    // refused, never cut to its low bytes.
    void decimalsAreNeverCut_data()
    {
        QTest::addColumn<QByteArray>("declared");
        QTest::addColumn<QByteArray>("sent");  // empty: refused
        QTest::newRow("decimal(38,0) of 17 bytes") << hexBytes("6A 11 26 00") << hexBytes("11 01 00F2052A01000000 0000000000000000");
        QTest::newRow("decimal(10,0) of 6 bytes") << hexBytes("6A 06 0A 00") << hexBytes("06 01 00F2052A01");
        QTest::newRow("decimal(38,0) of 5 bytes") << hexBytes("6A 05 26 00") << QByteArray();
    }
    void decimalsAreNeverCut()
    {
        QFETCH(QByteArray, declared);
        QFETCH(QByteArray, sent);
        Reader types(declared);
        Writer w;
        const bool written = writeValue(w, readTypeInfo(types), qlonglong(5000000000));
        QCOMPARE(written, !sent.isEmpty());
        if (written) QCOMPARE(w.data().toHex(' '), sent.toHex(' '));
    }

    // A value its column's type cannot hold is never sent as another (a Null): the set ends
    // at its row with the conversion's error and a DONE that tells it, counting the rows sent
    // before it, and the reply walks whole.
    void aValueAColumnCannotHoldEndsItsSet_data()
    {
        QTest::addColumn<QVariantList>("values");  // one column's, a row each
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("rows");  // sent before it
        QTest::newRow("a date before 1753 among dates")
            << QVariantList{QDate(2026, 5, 31), QDate(2026, 6, 1), QDate(1600, 1, 1), QDate(2026, 6, 2)} << 242 << 2;
        QTest::newRow("9999-12-31 23:59:59.999 first")
            << QVariantList{QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)), QDate(2026, 6, 2)} << 242 << 0;
        QTest::newRow("a number among bytes") << QVariantList{QByteArray("ab"), 7} << 206 << 1;
    }
    void aValueAColumnCannotHoldEndsItsSet()
    {
        QFETCH(QVariantList, values);
        QFETCH(int, error);
        QFETCH(int, rows);
        db::Recordset rs(QStringList{QStringLiteral("v")});
        for (const QVariant& v : values) rs.addRow({v});
        Writer w;
        QCOMPARE(writeResultSet(w, rs, nullptr, kDoneInProc), AfterToken::GoOn);
        writeDone(w, kDoneProc, 0, 0, 0);
        const TdsReply reply = parseTdsReply(w.data());
        QVERIFY2(reply.malformed.isEmpty(), qPrintable(reply.malformed));
        QCOMPARE(int(reply.sets.size()), 1);
        QCOMPARE(int(reply.sets[0].rows.size()), rows);
        for (const auto& row : reply.sets[0].rows) QVERIFY(!row[0].isNull());
        QCOMPARE(int(reply.errors.size()), 1);
        QCOMPARE(reply.errors[0].first, error);
        QCOMPARE(int(reply.dones.size()), 2);
        QCOMPARE(int(reply.dones[0]), int(kDoneMore | kDoneError | kDoneCount));
    }

    // An output's name is written as a name: at most 128 characters, whole ones.
    void returnValueNamesAreNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sent");
        const QString at = QStringLiteral("@");
        QTest::newRow("128 characters, the longest") << at + a.repeated(127) << at + a.repeated(127);
        QTest::newRow("129 characters") << at + a.repeated(128) << at + a.repeated(127);
        QTest::newRow("a pair across the cut") << at + a.repeated(126) + pair << at + a.repeated(126);
        QTest::newRow("a lone surrogate") << at + QChar(0xD83D) + QLatin1Char('x') << at + QChar(QChar::ReplacementCharacter) + QLatin1Char('x');
    }
    void returnValueNamesAreNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, sent);
        TypeInfo t;
        t.type = IntN;
        t.maxLength = 4;
        Writer w;
        db::Error err;
        QVERIFY(writeReturnValue(w, 0, name, t, 7, err));
        const TdsReply r = parseTdsReply(w.data());
        QVERIFY2(r.malformed.isEmpty(), qPrintable(r.malformed));
        QCOMPARE(int(r.outputs.size()), 1);
        QCOMPARE(r.outputs[0].name, sent);
        QCOMPARE(r.outputs[0].value, QVariant(7));
    }

    // LOGINACK names the link's TDS version, most significant byte first.
    void loginAckNamesTheVersion()
    {
        Writer w;
        writeLoginAck(w, 0x730B0003);
        QVERIFY(w.data().startsWith(QByteArray::fromHex("AD260001" "730B0003")));
        const TdsReply r = parseTdsReply(w.data());
        QVERIFY2(r.malformed.isEmpty(), qPrintable(r.malformed));
        QVERIFY(r.loginAck);
    }
};

QTEST_GUILESS_MAIN(TestTokens)
#include "tst_tokens.moc"
