// The front's decoder of requests: every length it reads from the wire is checked against
// what the message holds, so a malformed request is refused and never read past its end.
#include "server/tds/wire.h"
#include "support/wirefuzz.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace server::tds;
using testenv::typedParameter;
using testenv::typedValues;

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

QByteArray rpc(const QString& procedure, const QByteArray& parameters)
{
    Writer w;
    w.u32(22);
    w.u32(18);
    w.u16(2);
    w.u64(0);
    w.u32(1);
    w.u16(quint16(procedure.size()));
    w.ucs2(procedure);
    w.u16(0);
    w.bytes(parameters);
    return w.data();
}

// Decodes a request in a buffer of exactly its size, so a read past its end is a read past
// the allocation; any failure must be the decoder's own refusal.
bool decodes(const QByteArray& message, QString& why)
{
    const QByteArray exact(message.constData(), message.size());
    try {
        std::vector<RpcRequest> read;
        readRpc(exact, read);
        for (const RpcRequest& r : read) {
            for (const RpcParameter& p : r.parameters) {
                int size = 0;
                dataTypeOf(p.type, size);
            }
        }
        return true;
    } catch (const ProtocolError& e) {
        why = QString::fromLatin1(e.what());
        return false;
    }
}

} // namespace

class TestDecoder : public QObject {
    Q_OBJECT
private slots:
    void wellFormedValuesRead_data()
    {
        QTest::addColumn<QByteArray>("typeAndValue");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("IntN") << hex("26 04 04 2A000000") << QVariant(42);
        const QDateTime first = db::dateTimeValue(QDate(1, 1, 1), QTime(1, 0));
        QTest::newRow("TimeN(7)") << hex("29 07 05 0068C46108") << QVariant(QTime(1, 0));
        QTest::newRow("DateTime2N(7)") << hex("2A 07 08 0068C46108 000000") << QVariant(first);
        QTest::newRow("DateTimeOffsetN(3)") << hex("2B 03 09 80EE3600 000000 0000") << QVariant(first);
        QTest::newRow("DecimalN(18,2)") << hex("6A 11 12 02 11 01 39300000 00000000 00000000 00000000")
                                        << QVariant(QStringLiteral("123.45"));
        QTest::newRow("Guid") << hex("24 10 10 00112233445566778899AABBCCDDEEFF")
                              << QVariant(hex("00112233445566778899AABBCCDDEEFF"));
        QTest::newRow("NVarChar(max)") << hex("E7 FFFF 0904D00034 0400000000000000 04000000 41004200 00000000")
                                       << QVariant(QStringLiteral("AB"));
    }
    void wellFormedValuesRead()
    {
        QFETCH(QByteArray, typeAndValue);
        QFETCH(QVariant, expected);
        Reader r(typeAndValue);
        const TypeInfo t = readTypeInfo(r);
        const QVariant v = readValue(r, t);
        QVERIFY(r.atEnd());
        QVERIFY(v.isValid());
        QCOMPARE(v, expected);
    }

    // Each refused with the decoder's error, never read past the message's end.
    void malformedValuesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("typeAndValue");
        QTest::newRow("TimeN(7) of 3 bytes") << hex("29 07 03 001000");
        QTest::newRow("TimeN(7) of 1 byte") << hex("29 07 01 00");
        QTest::newRow("DateTime2N(7) of 5 bytes") << hex("2A 07 05 0010A5D4E8");
        QTest::newRow("DateTime2N(7) of 6 bytes") << hex("2A 07 06 0010A5D4E800");
        QTest::newRow("DateTimeOffsetN(7) of 3 bytes") << hex("2B 07 03 001000");
        QTest::newRow("DateTimeOffsetN(0) of 6 bytes") << hex("2B 00 06 001000 0A460B");
        QTest::newRow("time scale 8") << hex("29 08 05 0010A5D4E8");
        QTest::newRow("value past the end") << hex("26 04 04 2A00");
        QTest::newRow("IntN of 3 bytes") << hex("26 03 03 010203");
        QTest::newRow("IntN of 5 bytes declared 4") << hex("26 04 05 0102030405");
        QTest::newRow("BitN of 2 bytes") << hex("68 02 02 0101");
        QTest::newRow("FltN of 5 bytes") << hex("6D 05 05 0000000000");
        QTest::newRow("MoneyN of 2 bytes") << hex("6E 02 02 0000");
        QTest::newRow("DateTimN of 6 bytes") << hex("6F 06 06 000000000000");
        QTest::newRow("DateN of 2 bytes") << hex("28 02 0A46");
        QTest::newRow("Guid of 5 bytes") << hex("24 05 05 0011223344");
        QTest::newRow("Guid declared 16 of 4") << hex("24 10 04 00112233");
        QTest::newRow("decimal of 20 bytes") << hex("6A 11 12 02 14 01 0000000000000000000000000000000000000000");
        QTest::newRow("decimal of 1 byte") << hex("6A 11 12 02 01 01");
        QTest::newRow("decimal precision 0") << hex("6A 11 00 00 05 01 01000000");
        QTest::newRow("decimal precision 39") << hex("6A 11 27 00 05 01 01000000");
        QTest::newRow("decimal scale over precision") << hex("6A 11 05 06 05 01 01000000");
        QTest::newRow("decimal width 40") << hex("6A 28 12 02 05 01 01000000");
        QTest::newRow("NVarChar past the end") << hex("E7 6400 0904D00034 0A00 41004200");
        QTest::newRow("NVarChar without collation") << hex("E7 6400 0904");
        QTest::newRow("BigVarChr without length") << hex("A7 32");
        QTest::newRow("PLP chunk past the end") << hex("E7 FFFF 0904D00034 0400000000000000 FFFFFF7F 4100");
        QTest::newRow("PLP chunk of 4 GB") << hex("A5 FFFF FFFFFFFFFFFFFFFE FFFFFFFF 00");
        QTest::newRow("PLP without terminator") << hex("E7 FFFF 0904D00034 0200000000000000 02000000 4100");
        QTest::newRow("Text of 4 GB") << hex("23 10000000 0904D00034 F0FFFFFF 414243");
        QTest::newRow("Image past the end") << hex("22 10000000 05000000 0102");
        QTest::newRow("unknown type") << hex("99 04 04 00000000");
        QTest::newRow("no type") << QByteArray();
    }
    void malformedValuesAreRefused()
    {
        QFETCH(QByteArray, typeAndValue);
        const QByteArray exact(typeAndValue.constData(), typeAndValue.size());
        Reader r(exact);
        QVERIFY_THROWS_EXCEPTION(ProtocolError, readValue(r, readTypeInfo(r)));
    }

    void malformedRequestsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("message");
        const QByteArray good = rpc(QStringLiteral("proc"), typedParameter(QStringLiteral("@a"), hex("26 04 04 2A000000")));
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("headers cut") << good.left(3);
        QTest::newRow("headers past the end") << hex("FF000000 12000000");
        QTest::newRow("headers of 4 GB") << hex("FFFFFFFF 12000000 0200");
        QTest::newRow("headers shorter than their length") << hex("02000000 0000");
        QTest::newRow("name past the end") << hex("16000000 12000000 0200 0000000000000000 01000000 4000 7000");
        QTest::newRow("number cut") << hex("16000000 12000000 0200 0000000000000000 01000000 FFFF 0A");
        QTest::newRow("no option flags") << good.left(22 + 2 + 8);
        QTest::newRow("parameter name past the end") << good.left(22 + 2 + 8 + 2) + hex("20 4000");
        QTest::newRow("parameter without status") << good.left(22 + 2 + 8 + 2 + 5);
        QTest::newRow("parameter without type") << good.left(22 + 2 + 8 + 2 + 6);
        QTest::newRow("parameter value cut") << good.left(good.size() - 1);
        QTest::newRow("a second parameter cut") << good + typedParameter(QStringLiteral("@b"), hex("E7 6400 0904D00034 0A00 41"));
        QTest::newRow("a second request cut") << good + hex("FF 0400 7000");
        QTest::newRow("a second request without option flags") << good + hex("FF 0100 7000");
        QTest::newRow("a request by number cut after the separator") << good + hex("FF FFFF");
    }
    void malformedRequestsAreRefused()
    {
        QFETCH(QByteArray, message);
        QString why;
        QVERIFY(!decodes(message, why));
        QVERIFY(!why.isEmpty());
    }

    void wellFormedRequestRead()
    {
        QByteArray params;
        for (const QByteArray& v : typedValues()) params += typedParameter(QStringLiteral("@p"), v);
        std::vector<RpcRequest> read;
        readRpc(rpc(QStringLiteral("dspvev"), params), read);
        QCOMPARE(int(read.size()), 1);
        const RpcRequest& r = read.front();
        QCOMPARE(r.name, QStringLiteral("dspvev"));
        QCOMPARE(int(r.parameters.size()), int(typedValues().size()));
        QCOMPARE(r.parameters.front().value, QVariant(42));
        QCOMPARE(r.parameters[12].value, QVariant(QStringLiteral("AB")));
        QVERIFY(r.parameters.back().value.isNull());
        std::vector<RpcRequest> byNumber;
        readRpc(hex("16000000 12000000 0200 0000000000000000 01000000 FFFF 0A00 0000"), byNumber);
        QCOMPARE(int(byNumber.size()), 1);
        QVERIFY(byNumber.front().byNumber);
        QCOMPARE(int(byNumber.front().procedureId), 10);
    }

    // Every request of a message is read, in order, whichever separator comes between them
    // and whether or not one ends the message; 0xFE marks the request before it as not to run.
    void everyRequestOfAMessageRead_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QStringList>("names");   // "#n" for a request by number; "!" before one not to run
        QTest::addColumn<QList<int>>("counts");   // the parameters of each
        const QByteArray a = typedParameter(QStringLiteral("@a"), hex("26 04 04 2A000000"));
        const QByteArray t = typedParameter(QStringLiteral("@t"), hex("E7 6400 0904D00034 0400 41004200"));
        const QByteArray first = rpc(QStringLiteral("one"), a);
        auto next = [](const char* separator, const QString& name, const QByteArray& params) {
            Writer w;
            w.bytes(hex(separator));
            w.usVarchar(name);
            w.u16(0);
            w.bytes(params);
            return w.data();
        };
        QTest::newRow("one") << first << QStringList{"one"} << QList<int>{1};
        QTest::newRow("one, then a separator") << first + hex("FF") << QStringList{"one"} << QList<int>{1};
        QTest::newRow("two after 0xFF") << first + next("FF", QStringLiteral("two"), a + t) << QStringList{"one", "two"}
                                        << QList<int>{1, 2};
        QTest::newRow("by number between names") << first + hex("FF FFFF 0A00 0000") + t + next("FF", QStringLiteral("three"), a) + hex("FF")
                                                 << QStringList{"one", "#10", "three"} << QList<int>{1, 1, 1};
        // 0x80 is the length of a name of 128 characters, the longest, and never a separator.
        const QByteArray named128 = typedParameter(QStringLiteral("@") + QStringLiteral("n").repeated(127), hex("26 04 04 2A000000"));
        QTest::newRow("a parameter named 128 characters, two")
            << rpc(QStringLiteral("one"), named128 + a) + next("FF", QStringLiteral("two"), named128)
            << QStringList{"one", "two"} << QList<int>{2, 1};
        QTest::newRow("a parameter named 128 characters, last")
            << rpc(QStringLiteral("one"), a + named128) << QStringList{"one"} << QList<int>{2};
        // One whose name (its first character U+0082) and value would read as a request named
        // 130 characters after a separator.
        Writer as80;
        as80.u8(0x80);
        as80.u16(0x82);
        as80.ucs2(QStringLiteral("n").repeated(127));
        as80.u8(0);
        as80.bytes(hex("26 04 04 2A000000"));
        QTest::newRow("a parameter named 128 characters, that reads as a request too")
            << rpc(QStringLiteral("one"), as80.data()) << QStringList{"one"} << QList<int>{1};
        // And 0xFF the length of a name of 255 characters, where the rest does not read as
        // requests after a separator.
        const QByteArray named255 = typedParameter(QStringLiteral("@") + QStringLiteral("n").repeated(254), hex("26 04 04 2A000000"));
        QTest::newRow("a parameter named 255 characters, then another")
            << rpc(QStringLiteral("one"), named255 + a) << QStringList{"one"} << QList<int>{2};
        QTest::newRow("two parameters named 255 characters, then a request")
            << rpc(QStringLiteral("one"), named255 + named255) + next("FF", QStringLiteral("two"), a) + hex("FF")
            << QStringList{"one", "two"} << QList<int>{2, 1};
        // Each separator read as such costs nothing: only a reading gone back on does.
        QByteArray eight = first;
        for (int i = 2; i <= 8; ++i) eight += next("FF", QString::number(i), a);
        QTest::newRow("eight requests, then one with a parameter named 255 characters")
            << eight + next("FF", QStringLiteral("nine"), named255 + a)
            << QStringList{"one", "2", "3", "4", "5", "6", "7", "8", "nine"} << QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 2};
        // 0xFE separates too, and asks that the request before it not run.
        const QByteArray named254 = typedParameter(QStringLiteral("@") + QStringLiteral("n").repeated(253), hex("26 04 04 2A000000"));
        QTest::newRow("two after 0xFE") << first + next("FE", QStringLiteral("two"), a) << QStringList{"!one", "two"}
                                        << QList<int>{1, 1};
        QTest::newRow("three, 0xFE after the last")
            << first + next("FF", QStringLiteral("two"), t) + next("FE", QStringLiteral("three"), a) + hex("FE")
            << QStringList{"one", "!two", "!three"} << QList<int>{1, 1, 1};
        QTest::newRow("a parameter named 254 characters, then a request after 0xFE")
            << rpc(QStringLiteral("one"), named254 + a) + next("FE", QStringLiteral("two"), a)
            << QStringList{"!one", "two"} << QList<int>{2, 1};
    }
    void everyRequestOfAMessageRead()
    {
        QFETCH(QByteArray, message);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, counts);
        std::vector<RpcRequest> read;
        try {
            readRpc(message, read);
        } catch (const ProtocolError& e) {
            QFAIL(e.what());
        }
        QStringList readNames;
        QList<int> readCounts;
        for (const RpcRequest& r : read) {
            readNames << (r.noExec ? QStringLiteral("!") : QString()) + (r.byNumber ? QStringLiteral("#%1").arg(r.procedureId) : r.name);
            readCounts << int(r.parameters.size());
        }
        QCOMPARE(readNames, names);
        QCOMPARE(readCounts, counts);
    }

    // A separator that may be a name's length is tried both ways a few times a message at
    // most, so the largest message the front takes (1 MB), of any shape, reads in a few passes:
    // each try gone back on reads again at most what follows it.
    void worstMessagesReadInAFewPasses_data()
    {
        QTest::addColumn<QByteArray>("message");
        constexpr int kLargest = 1024 * 1024;
        auto filled = [](const QByteArray& pattern) {
            QByteArray m = rpc(QStringLiteral("one"), QByteArray());
            while (m.size() < kLargest) m += pattern;
            return m.left(kLargest);
        };
        const QByteArray a = typedParameter(QStringLiteral("@a"), hex("26 04 04 2A000000"));
        const QByteArray named255 = typedParameter(QStringLiteral("@") + QStringLiteral("n").repeated(254), hex("26 04 04 2A000000"));
        Writer two;
        two.u8(0xFF);
        two.usVarchar(QStringLiteral("two"));
        two.u16(0);
        QTest::newRow("0xFF") << filled(hex("FF"));
        QTest::newRow("0xFE") << filled(hex("FE"));
        QTest::newRow("0xFF and 0xFE in turn") << filled(hex("FFFE"));
        QTest::newRow("parameters named 255 characters") << filled(named255);
        QTest::newRow("requests, each with a parameter named 255 characters") << filled(two.data() + named255);
        QTest::newRow("requests of a parameter each") << filled(two.data() + a);
        // Separators each followed by what reads both as a request and as the rest of a
        // parameter so named, then parameters to the end, the last cut short: each reading
        // gone back on reads the rest again.
        auto bothWays = [&](quint8 separator) {
            Writer w;
            w.bytes(rpc(QStringLiteral("one"), QByteArray()));
            for (int i = 0; i < 12; ++i) {
                w.u8(separator);
                w.u16(quint16(separator + 2));  // a request's name, to the end of the value below
                w.ucs2(QStringLiteral("n").repeated(separator - 1));
                w.u8(0);  // the status, then the value, its last two bytes the request's option flags
                w.bytes(hex("26 04 04 2A000000"));
            }
            while (w.size() < kLargest) w.bytes(a);
            return w.data().left(kLargest - 1);
        };
        QTest::newRow("0xFF, both ways, then parameters cut short") << bothWays(0xFF);
        QTest::newRow("0xFE, both ways, then parameters cut short") << bothWays(0xFE);
    }
    void worstMessagesReadInAFewPasses()
    {
        QFETCH(QByteArray, message);
        std::vector<RpcRequest> read;
        int bytesRead = 0;
        try {
            readRpc(message, read, &bytesRead);
        } catch (const ProtocolError&) {
        }
        qInfo("%.2f passes", double(bytesRead) / message.size());
        QVERIFY(bytesRead > 0);
        QVERIFY2(bytesRead <= 10 * message.size(), qPrintable(QString::number(bytesRead)));
    }

    // A Unicode text whose bytes are not whole characters, or that holds a lone surrogate, is
    // told apart from good text in every kind of text value; the other types never are.
    void textFaultsAreTold_data()
    {
        QTest::addColumn<QByteArray>("typeAndValue");
        QTest::addColumn<int>("fault");
        const int none = int(TextFault::None), odd = int(TextFault::OddLength), lone = int(TextFault::LoneSurrogate);
        QTest::newRow("NVarChar of 4 bytes") << hex("E7 6400 0904D00034 0400 41004200") << none;
        QTest::newRow("NVarChar of 7 bytes") << hex("E7 6400 0904D00034 0700 4F0044004400 58") << odd;
        QTest::newRow("NVarChar of 1 byte") << hex("E7 6400 0904D00034 0100 41") << odd;
        QTest::newRow("NChar of 3 bytes") << hex("EF 0A00 0904D00034 0300 410042") << odd;
        QTest::newRow("NText of 5 bytes") << hex("63 10000000 0904D00034 05000000 4100420043") << odd;
        QTest::newRow("NVarChar(max) of 3 + 4 bytes") << hex("E7 FFFF 0904D00034 0700000000000000 03000000 410042 04000000 00430044 00000000") << odd;
        QTest::newRow("NVarChar(max) of 3 + 3 bytes") << hex("E7 FFFF 0904D00034 0600000000000000 03000000 410042 03000000 004300 00000000") << none;
        QTest::newRow("NVarChar(max), a pair split across chunks") << hex("E7 FFFF 0904D00034 0400000000000000 03000000 3DD800 01000000 DE 00000000") << none;
        QTest::newRow("NVarChar, a lone high surrogate") << hex("E7 6400 0904D00034 0400 00D85800") << lone;
        QTest::newRow("NVarChar of 7 bytes, a lone surrogate") << hex("E7 6400 0904D00034 0700 00D85800 410042") << odd;
        QTest::newRow("BigVarChr of 3 bytes") << hex("A7 3200 0904D00034 0300 414243") << none;
        QTest::newRow("BigVarBin of 3 bytes") << hex("A5 1000 0300 010203") << none;
    }
    void textFaultsAreTold()
    {
        QFETCH(QByteArray, typeAndValue);
        QFETCH(int, fault);
        Reader r(typeAndValue);
        const TypeInfo t = readTypeInfo(r);
        TextFault got = TextFault::None;
        readValue(r, t, &got);
        QVERIFY(r.atEnd());
        QCOMPARE(int(got), fault);
    }

    // Requests made of every type, mutated at random: a fixed count of cases from a fixed seed,
    // so every run, on any machine, tries the same ones. Each decodes or is refused by the
    // decoder; under the sanitizers a read past a request's end fails the run.
    void mutatedRequestsAreDecodedOrRefused()
    {
        constexpr int kCases = 50000;
        QRandomGenerator random(20261212);
        const QList<QByteArray> values = typedValues();
        int refused = 0;
        for (int n = 0; n < kCases; ++n) {
            QByteArray m = rpc(QStringLiteral("dspvev"), testenv::randomParameters(random, values));
            testenv::mutate(m, random);
            QString why;
            if (!decodes(m, why)) ++refused;
        }
        qInfo("%d mutated requests, %d refused", kCases, refused);
        QVERIFY(refused > 0 && refused < kCases);
    }
};

QTEST_GUILESS_MAIN(TestDecoder)
#include "tst_decoder.moc"
