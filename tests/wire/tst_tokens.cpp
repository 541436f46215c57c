// The tokens of the front's replies hold what their length fields say whatever they carry: a
// message of any length is cut to a server's longest, a name or a value of an environment
// change to what its count can say, each at a whole character.
#include "server/tds/tokens.h"
#include "support/tdsclient.h"

#include <QtTest>

using namespace server::tds;
using testenv::parseTdsReply;
using testenv::TdsReply;

namespace {
const QString a = QStringLiteral("a");
const QString pair = QString(QChar(0xD83D)) + QChar(0xDE00);  // U+1F600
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
};

QTEST_GUILESS_MAIN(TestTokens)
#include "tst_tokens.moc"
