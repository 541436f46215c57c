// The sales report lines as pure functions of the server's rows.
#include "core/globals.h"
#include "core/report.h"
#include "reports/salesrows.h"

#include <QtTest>

using namespace reports;

namespace {
constexpr qint64 kUnit = 100000000;  // one currency unit at the default scale
}

class TstSalesRows : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        core::SYSTEM_MOD = 100000000;
        core::JUGADA_SYS = 100000000;
    }

    void statusText_data()
    {
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<QVariant>("premio");
        QTest::addColumn<QVariant>("pagado");
        QTest::addColumn<QString>("expected");
        QTest::newRow("annulled with a paid prize") << QVariant(1) << QVariant(5 * kUnit) << QVariant(1) << "ANULADO  ";
        QTest::newRow("prize unpaid") << QVariant(0) << QVariant(5 * kUnit) << QVariant(0) << "NO PAGADO";
        QTest::newRow("prize paid") << QVariant(0) << QVariant(5 * kUnit) << QVariant(2) << "PAGADO   ";
        QTest::newRow("no prize, whatever pagado") << QVariant(0) << QVariant(0) << QVariant(0) << "NORMAL   ";
        QTest::newRow("status as text") << QVariant(QStringLiteral(" 1")) << QVariant(0) << QVariant(0) << "ANULADO  ";
        QTest::newRow("null prize") << QVariant(0) << QVariant() << QVariant() << "NORMAL   ";
    }
    void statusText()
    {
        QFETCH(QVariant, status);
        QFETCH(QVariant, premio);
        QFETCH(QVariant, pagado);
        QFETCH(QString, expected);
        QCOMPARE(ticketStatusText(status, premio, pagado), expected);
    }

    void ticketList()
    {
        const QStringList head = ticketListHeader(QDate(2026, 3, 1), QDate(2026, 3, 5), QStringLiteral("001 - AGENCIA UNO"));
        QCOMPARE(head.size(), 6);
        QCOMPARE(head[1], QStringLiteral("DESDE : 01-03-2026  HASTA : 05-03-2026"));
        QCOMPARE(head[2], QStringLiteral("AGENCIA : 001 - AGENCIA UNO"));
        QCOMPARE(head[3], QString(95, u'-'));
        QCOMPARE(head[4].size(), 95);
        for (const auto& [column, word] : {std::pair{0, "TICKET"}, {14, "CAJA"}, {22, "FECHA"}, {38, "HORA"}, {51, "STATUS"},
                                           {72, "MONTO"}, {88, "PREMIOS"}})
            QCOMPARE(head[4].mid(column, int(qstrlen(word))), QString::fromLatin1(word));

        const TicketRow row{123, QStringLiteral("05"), QDate(2026, 3, 2), QStringLiteral("10:15:00"), 0,
                            qint64(1250) * kUnit / 100, 0, 0};
        const QString line = ticketListLine(row);
        QCOMPARE(line, QStringLiteral("00000123      05      02-03-2026      10:15:00     NORMAL   ") + QString(5, u' ')
                           + QStringLiteral("       12.50") + QString(5, u' ') + QString(12, u' ') + u'0');
        QCOMPARE(line.size(), 95);
        QCOMPARE(ticketListTotals(12 * kUnit, 0).size(), 95);
        QCOMPARE(ticketListTotals(12 * kUnit, 3 * kUnit),
                 QStringLiteral("TOTALES : ") + QString(52, u' ') + QStringLiteral("          12.00") + QString(3, u' ')
                     + QStringLiteral("           3.00"));
    }

    // Each Null field of a ticket line prints as blanks of its column; the line keeps its 95.
    void ticketListNullFields_data()
    {
        QTest::addColumn<int>("field");  // index into numtik, iduser, fecmov, hormov, total, premio
        QTest::addColumn<int>("from");   // the column's first character, from 0
        QTest::addColumn<int>("width");
        QTest::newRow("ticket") << 0 << 0 << 8;
        QTest::newRow("cash register") << 1 << 14 << 2;
        QTest::newRow("date") << 2 << 22 << 10;
        QTest::newRow("time") << 3 << 38 << 8;
        QTest::newRow("amount") << 4 << 65 << 12;
        QTest::newRow("prize") << 5 << 82 << 13;
    }
    void ticketListNullFields()
    {
        QFETCH(int, field);
        QFETCH(int, from);
        QFETCH(int, width);
        const TicketRow full{123, QStringLiteral("05"), QDate(2026, 3, 2), QStringLiteral("10:15:00"), 0, 1250 * kUnit,
                             qint64(0), 0};
        TicketRow row = full;
        QVariant* fields[] = {&row.numtik, &row.iduser, &row.fecmov, &row.hormov, &row.total, &row.premio};
        *fields[field] = QVariant();
        const QString line = ticketListLine(row), whole = ticketListLine(full);
        QCOMPARE(line.size(), 95);
        QCOMPARE(line.mid(from, width), QString(width, u' '));
        QVERIFY(whole.mid(from, width).trimmed().size() > 0);
        QCOMPARE(line.left(from), whole.left(from));
        QCOMPARE(line.mid(from + width), whole.mid(from + width));
    }

    void summedRows_data()
    {
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<bool>("summed");
        QTest::newRow("normal") << QVariant(0) << true;
        QTest::newRow("annulled") << QVariant(1) << false;
        QTest::newRow("another status") << QVariant(7) << false;
        QTest::newRow("null") << QVariant() << false;
    }
    void summedRows()
    {
        QFETCH(QVariant, status);
        QFETCH(bool, summed);
        TicketRow row;
        row.status = status;
        QCOMPARE(ticketSummed(row), summed);
    }

    void groupedModeWholeUnits()
    {
        core::JUGADA_SYS = 2 * core::SYSTEM_MOD;
        const TicketRow row{7, QStringLiteral("01"), QDate(2026, 3, 2), QStringLiteral("09:00:00"), 0, 1500 * kUnit, 0, 0};
        QVERIFY(ticketListLine(row).endsWith(QStringLiteral("        1500") + QString(5 + 12, u' ') + u'0'));
    }

    void wideValuesAreWrittenWhole()
    {
        const TicketRow row{123456789, QStringLiteral("05"), QDate(2026, 3, 2), QStringLiteral("10:15:00"), 0,
                            qint64(9999999999) * kUnit, QVariant(), 0};
        const QString line = ticketListLine(row);
        QVERIFY(line.startsWith(QStringLiteral("123456789")));
        QVERIFY(line.contains(QStringLiteral("     9999999999.00")));
        QVERIFY(line.endsWith(QString(13, u' ')));  // a Null prize prints as blanks
    }

    void daySales()
    {
        const QStringList head = daySalesHeader(QDate(2026, 3, 5), QStringLiteral("TOTAL GENERAL"));
        QCOMPARE(head[1], QStringLiteral("FECHA    : 05-03-2026"));
        QCOMPARE(head[2], QStringLiteral("AGENCIA  : TOTAL GENERAL"));
        QCOMPARE(head[4], QStringLiteral("AGENCIA") + QString(58, u' ') + QStringLiteral("MONTO"));
        const QString line = daySalesLine({QStringLiteral("001"), QStringLiteral("  AGENCIA UNO  "), 250 * kUnit});
        QCOMPARE(line, QStringLiteral("001 - AGENCIA UNO") + QString(19 + 22, u' ') + QStringLiteral("      250.00"));
        QCOMPARE(line.size(), 70);
        QCOMPARE(daySalesTotal(5, 1000 * kUnit),
                 QStringLiteral("TOTAL VENTA (5) :   ") + QString(35, u' ') + QStringLiteral("        1000.00"));
        QCOMPARE(daySalesTotal(1, 0), QStringLiteral("TOTAL VENTA (1) :   ") + QString(35, u' ') + QString(14, u' ') + u'0');
    }

    void ticketNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("number");
        QTest::newRow("leading zeros") << "00123" << qint64(123);
        QTest::newRow("digits then letters") << "12AB" << qint64(12);
        QTest::newRow("no digit") << "ABC" << qint64(0);
        QTest::newRow("sign is not a number") << "-5" << qint64(0);
        QTest::newRow("hex form") << "0x1F" << qint64(0);
        QTest::newRow("exponent form") << "1e5" << qint64(1);
        QTest::newRow("blanks around") << "  42  " << qint64(42);
    }
    void ticketNumber()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, number);
        QCOMPARE(reports::ticketNumber(typed), number);
    }

    void ticketDetailHeader()
    {
        const TicketHeader head{QDate(2026, 3, 2), QStringLiteral("10:15:00"), 0, QStringLiteral("001"),
                                QStringLiteral("AGENCIA UNO"), QStringLiteral("05"), 30 * kUnit, 500 * kUnit, 0};
        const QStringList lines = reports::ticketDetailHeader(QStringLiteral(" 00123 "), head);
        QCOMPARE(lines.size(), 14);
        QCOMPARE(lines[1], QString());
        QCOMPARE(lines[2], QStringLiteral("TICKET   : 00123"));
        QCOMPARE(lines[3], QStringLiteral("SID      : 00000000"));
        QCOMPARE(lines[4], QStringLiteral("AGENCIA  : 001 - AGENCIA UNO"));
        QCOMPARE(lines[6], QStringLiteral("FECHA    : 02-03-2026"));
        QCOMPARE(lines[8], QStringLiteral("MONTO    :        30.00"));
        QCOMPARE(lines[9], QStringLiteral("PREMIO   :        500.00"));
        QCOMPARE(lines[10], QStringLiteral("STATUS   : NO PAGADO"));
        QCOMPARE(lines[12], QStringLiteral("LOTERIA                TIPO      NUMERO                    MONTO"));
    }

    void playLine_data()
    {
        QTest::addColumn<QString>("tipnum");
        QTest::addColumn<int>("codzod");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("middle");  // TIPO, number and sign columns
        QTest::newRow("triple zodiacal, zodiac") << "Z" << 0 << "123B" << "TPL ZOD   123     Tauro      ";
        QTest::newRow("triple zodiacal, cacho") << "Z" << 2 << "123B" << "TPL ZOD   123     ConCacho   ";
        QTest::newRow("terminal zodiacal") << "Y" << 0 << "45C" << "TER ZOD   45      Geminis    ";
        QTest::newRow("tripleta") << "M" << 0 << "123456" << "TRIPLETA  123456             ";
        QTest::newRow("terminal") << "R" << 0 << "45" << "TERMINAL  45                 ";
        QTest::newRow("triple") << "T" << 0 << "123" << "TRIPLE    123                ";
        QTest::newRow("doblete") << "L" << 0 << "1234" << "DOBLETE   1234               ";
    }
    void playLine()
    {
        QFETCH(QString, tipnum);
        QFETCH(int, codzod);
        QFETCH(QString, numero);
        QFETCH(QString, middle);
        const QString line = ticketPlayLine({QStringLiteral("L01"), QStringLiteral("LOTERIA DEL ZULIA TARDE"), tipnum, codzod,
                                             numero, 2 * kUnit});
        QCOMPARE(line.size(), 64);
        QCOMPARE(line.left(23), QStringLiteral("L01 - LOTERIA DEL ZUL  "));
        QCOMPARE(line.mid(23, 29), middle);
        QCOMPARE(line.right(10), QStringLiteral("      2.00"));
    }

    void printFit_data()
    {
        QTest::addColumn<int>("widest");
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("landscape");
        QTest::newRow("portrait page width") << 90 << 10.0 << false;
        QTest::newRow("ticket list") << 95 << 9.0 << false;
        QTest::newRow("account report") << 105 << 8.5 << false;
        QTest::newRow("agency results") << 108 << 8.0 << false;
        QTest::newRow("general results") << 117 << 7.5 << false;
        QTest::newRow("wider than 7 pt allows") << 140 << 8.5 << true;
    }
    void printFit()
    {
        QFETCH(int, widest);
        QFETCH(double, size);
        QFETCH(bool, landscape);
        const core::PrintFit fit = core::printFit(widest);
        QCOMPARE(fit.pointSize, size);
        QCOMPARE(fit.orientation == printing::Orientation::Landscape, landscape);
    }
};

QTEST_GUILESS_MAIN(TstSalesRows)
#include "tst_salesrows.moc"
