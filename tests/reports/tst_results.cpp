// The results report windows and their lines.
#include "reportfixture.h"
#include "reports/reprge.h"
#include "reports/reprve.h"
#include "reports/resultrows.h"

#include "core/dates.h"
#include "core/notices.h"
#include "support/keys.h"

#include <QLineEdit>
#include <QPushButton>

using namespace reporttest;
using namespace reports;

namespace {
constexpr qint64 kUnit = 100000000;
QString sp(int n) { return QString(n, u' '); }
QString right(const QString& text, int width) { return sp(width - int(text.size())) + text; }
const QString kB01 = QStringLiteral("B01");
const QString kLongLottery = QStringLiteral("CENTRO 10 PM ESPECIAL");
} // namespace

class TstResults : public QObject {
    Q_OBJECT
    Fixture f;

    // Two agencies of the demo group on two days; commissions 12.5 (001) and 12.25 (002) on
    // the triple, the group's own 14.5.
    void sales()
    {
        f.ticket(kB01, QStringLiteral("001"), QStringLiteral("2026-03-04"), QStringLiteral("000001"), QStringLiteral("10:00:00"),
                 QStringLiteral("01"), 0, 0, 0, {{"001", "TP", "123", 100 * kUnit}});
        f.ticket(kB01, QStringLiteral("001"), QStringLiteral("2026-03-05"), QStringLiteral("000002"), QStringLiteral("10:00:00"),
                 QStringLiteral("01"), 0, 50 * kUnit, 0, {{"001", "TP", "456", 200 * kUnit}, {"010", "ZT", "123B", 40 * kUnit}});
        f.ticket(kB01, QStringLiteral("001"), QStringLiteral("2026-03-05"), QStringLiteral("000003"), QStringLiteral("11:00:00"),
                 QStringLiteral("01"), 1, 0, 0, {{"001", "TP", "789", 999 * kUnit}});  // annulled: never counted
        f.ticket(kB01, QStringLiteral("002"), QStringLiteral("2026-03-05"), QStringLiteral("000001"), QStringLiteral("09:00:00"),
                 QStringLiteral("01"), 0, 0, 0, {{"001", "TP", "777", 80 * kUnit}});
    }

    // Lottery 005 under a name longer than the 15 characters a report sends.
    void longLotteryName()
    {
        exec(f.server(), QStringLiteral("UPDATE lotteries SET nomlot = ? WHERE codlot = '005'"), {kLongLottery});
    }

    void setDates(ReportForm* w, core::DatePicker* from, core::DatePicker* to, const QDate& a, const QDate& b)
    {
        Q_UNUSED(w);
        from->setDateFromCode(a);
        to->setDateFromCode(b);
    }

private slots:
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    // ---- lines ----
    void agencyResultLines()
    {
        const QStringList head = agencyResultsHeader(2, QDate(2026, 3, 4), QDate(2026, 3, 5), QString(), QString());
        QCOMPARE(head.size(), 5);  // no agencies line with both boxes empty
        QCOMPARE(head[3].size(), 108);
        QCOMPARE(head[3].mid(29, 5), QStringLiteral("FECHA"));
        QCOMPARE(head[3].mid(51, 6), QStringLiteral("JUGADA"));
        QCOMPARE(head[3].right(5), QStringLiteral("TOTAL"));
        const QStringList ranged = agencyResultsHeader(1, QDate(2026, 3, 4), QDate(2026, 3, 4), QStringLiteral("001  LA FORTUNA "), QString());
        QCOMPARE(ranged[2], QStringLiteral("DESDE : 001  LA FORTUNA  HASTA : "));
        QCOMPARE(ranged[4].left(7), QStringLiteral("AGENCIA"));

        const AgencyResultRow row{QDate(2026, 3, 5), QStringLiteral("001"), QStringLiteral("UNA AGENCIA DE NOMBRE LARGO"),
                                  240 * kUnit, 30 * kUnit, QVariant(), 210 * kUnit, 1};
        const QString line = agencyResultLine(2, row);
        QCOMPARE(line.size(), 108);
        QCOMPARE(line.left(39), QStringLiteral("001   UNA AGENCIA DE NOMBR   05-03-2026"));
        QCOMPARE(line.mid(42, 15), QStringLiteral("         240.00"));
        QCOMPARE(line.mid(76, 15), QString(15, u' '));  // a Null prize prints as blanks
        QCOMPARE(line.right(15), QStringLiteral("         210.00"));
        const AgencyResultRow nulls{QVariant(), QVariant(), QVariant(), 1, 1, 1, 1, 1};
        QCOMPARE(agencyResultLine(1, nulls).left(42), QString(42, u' '));
        QCOMPARE(agencyResultLine(0, row).left(10), QStringLiteral("05-03-2026"));
        QCOMPARE(agencyResultLine(0, row).mid(42), line.mid(42));

        AgencyResultSums sums;
        sums.add(row);
        AgencyResultRow subtotal = row;
        subtotal.xcontrol = 0;
        sums.add(subtotal);  // printed, not summed
        const QString totals = agencyResultTotals(sums);
        QCOMPARE(totals.size(), 108);
        QCOMPARE(totals.left(10), QStringLiteral("TOTALES : "));
        QCOMPARE(totals.mid(41, 16), QStringLiteral("          240.00"));
        QCOMPARE(totals.right(16), QStringLiteral("          210.00"));
    }

    void generalResultLines()
    {
        const QStringList head = generalResultsHeader(1, QDate(2026, 3, 5), QDate(2026, 3, 5));
        QCOMPARE(head[1], QStringLiteral("DESDE : 05-03-2026  HASTA : 05-03-2026"));
        QCOMPARE(head[3], QStringLiteral("NOMBRE                    JUGADA         COMISION          PREMIOS          TOT/BAN"
                                         "          TOT/VEN            TOTAL"));
        QCOMPARE(generalResultsHeader(0, QDate(), QDate())[3].left(6), QStringLiteral("FECHA "));

        const GeneralResultRow row{QStringLiteral("LOTERIA DE NOMBRE MUY LARGO"), 1000 * kUnit, 145 * kUnit, 300 * kUnit,
                                   125 * kUnit, 300 * kUnit};
        const GeneralColumns c = GeneralColumns::of(row);
        QCOMPARE(c.jugada, -1000 * kUnit);
        QCOMPARE(c.totban, (-1000 + 145 + 300) * kUnit);
        QCOMPARE(c.totven, (1000 - 125 - 300) * kUnit);
        QCOMPARE(c.total, c.totban + c.totven);
        const QString line = generalResultLine(row);
        QCOMPARE(line.size(), 117);
        QCOMPARE(line.left(17), QStringLiteral("LOTERIA DE NOMB  "));
        QCOMPARE(line.mid(17, 15), QStringLiteral("       -1000.00"));
        QCOMPARE(line.right(15), QStringLiteral("          20.00"));
        GeneralColumns sums;
        sums += c;
        sums += c;
        const QString totals = generalResultTotals(sums);
        QCOMPARE(totals.size(), 117);
        QCOMPARE(totals.mid(16, 16), QStringLiteral("        -2000.00"));
        QCOMPARE(totals.right(16), QStringLiteral("           40.00"));
    }

    // A Null field prints as blanks of its column, in every mode; the other columns stay in
    // place and the sums count the Null as 0.
    void agencyNullFields_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QVariantList>("fields");  // xfecmov, xmonto, xcomision, xpremio, xtotal
        QTest::addColumn<QString>("line");
        const QString name = QStringLiteral("001   LA FORTUNA") + sp(10) + sp(3);
        const QVariant date = QDate(2026, 3, 5);
        const QString amounts = right("240.00", 15) + sp(2) + right("30.00", 15) + sp(2) + right("50.00", 15) + sp(2)
                                + right("210.00", 15);
        const QString nullPlayed = sp(15) + sp(2) + right("30.00", 15) + sp(2) + right("50.00", 15) + sp(2) + right("210.00", 15);
        const QString nullTotal = right("240.00", 15) + sp(2) + right("30.00", 15) + sp(2) + right("50.00", 15) + sp(2) + sp(15);
        const char* modes[] = {"TOTALES", "RESUMIDO", "DETALLADO", "LOTERIAS"};
        for (int mode = 0; mode < 4; ++mode) {
            const QString head = mode == 0 ? QString() : name;
            const QString tail = mode == 0 ? sp(32) : sp(3);
            QTest::addRow("%s, null date", modes[mode])
                << mode << QVariantList{QVariant(), 240 * kUnit, 30 * kUnit, 50 * kUnit, 210 * kUnit}
                << head + sp(10) + tail + amounts;
            QTest::addRow("%s, null amount played", modes[mode])
                << mode << QVariantList{date, QVariant(), 30 * kUnit, 50 * kUnit, 210 * kUnit}
                << head + QStringLiteral("05-03-2026") + tail + nullPlayed;
            QTest::addRow("%s, null total", modes[mode])
                << mode << QVariantList{date, 240 * kUnit, 30 * kUnit, 50 * kUnit, QVariant()}
                << head + QStringLiteral("05-03-2026") + tail + nullTotal;
        }
    }
    void agencyNullFields()
    {
        QFETCH(int, mode);
        QFETCH(QVariantList, fields);
        QFETCH(QString, line);
        const AgencyResultRow row{fields[0],  QStringLiteral("001"), QStringLiteral("LA FORTUNA"), fields[1],
                                  fields[2], fields[3],             fields[4],                   1};
        QCOMPARE(agencyResultLine(mode, row), line);
        QCOMPARE(line.size(), 108);
        AgencyResultSums sums;
        sums.add(row);
        sums.add(row);
        const auto twice = [](const QVariant& v) { return v.isNull() ? qint64(0) : 2 * v.toLongLong(); };
        QCOMPARE(sums.monto, twice(fields[1]));
        QCOMPARE(sums.total, twice(fields[4]));
    }

    // JUGADA, COMISION and PREMIOS show one field each and print blanks for a Null one;
    // TOT/BAN, TOT/VEN, TOTAL and the sums of two such rows count a Null as 0. A Null first
    // column (the date in TOTALES, the name in LOTERIAS) is 15 blanks.
    void generalNullFields_data()
    {
        QTest::addColumn<QVariant>("first");
        QTest::addColumn<QVariantList>("fields");  // xmonjug, xcomban, xpreban, xcomven, xpreven
        QTest::addColumn<QStringList>("shown");    // JUGADA, COMISION, PREMIOS, TOT/BAN, TOT/VEN, TOTAL
        QTest::addColumn<QStringList>("sums");
        const QVariant name = QStringLiteral("TRIPLE");
        const QVariant none;
        QTest::newRow("all present") << name << QVariantList{1000 * kUnit, 145 * kUnit, 300 * kUnit, 125 * kUnit, 300 * kUnit}
                                     << QStringList{"-1000.00", "145.00", "300.00", "-555.00", "575.00", "20.00"}
                                     << QStringList{"-2000.00", "290.00", "600.00", "-1110.00", "1150.00", "40.00"};
        QTest::newRow("null date or name") << none
                                           << QVariantList{1000 * kUnit, 145 * kUnit, 300 * kUnit, 125 * kUnit, 300 * kUnit}
                                           << QStringList{"-1000.00", "145.00", "300.00", "-555.00", "575.00", "20.00"}
                                           << QStringList{"-2000.00", "290.00", "600.00", "-1110.00", "1150.00", "40.00"};
        QTest::newRow("null played") << name << QVariantList{none, 145 * kUnit, 300 * kUnit, 125 * kUnit, 300 * kUnit}
                                     << QStringList{"", "145.00", "300.00", "445.00", "-425.00", "20.00"}
                                     << QStringList{"0", "290.00", "600.00", "890.00", "-850.00", "40.00"};
        QTest::newRow("null bank commission") << name << QVariantList{1000 * kUnit, none, 300 * kUnit, 125 * kUnit, 300 * kUnit}
                                              << QStringList{"-1000.00", "", "300.00", "-700.00", "575.00", "-125.00"}
                                              << QStringList{"-2000.00", "0", "600.00", "-1400.00", "1150.00", "-250.00"};
        QTest::newRow("null bank prizes") << name << QVariantList{1000 * kUnit, 145 * kUnit, none, 125 * kUnit, 300 * kUnit}
                                          << QStringList{"-1000.00", "145.00", "", "-855.00", "575.00", "-280.00"}
                                          << QStringList{"-2000.00", "290.00", "0", "-1710.00", "1150.00", "-560.00"};
        QTest::newRow("null seller commission")
            << name << QVariantList{1000 * kUnit, 145 * kUnit, 300 * kUnit, none, 300 * kUnit}
            << QStringList{"-1000.00", "145.00", "300.00", "-555.00", "700.00", "145.00"}
            << QStringList{"-2000.00", "290.00", "600.00", "-1110.00", "1400.00", "290.00"};
        QTest::newRow("null seller prizes") << name << QVariantList{1000 * kUnit, 145 * kUnit, 300 * kUnit, 125 * kUnit, none}
                                            << QStringList{"-1000.00", "145.00", "300.00", "-555.00", "875.00", "320.00"}
                                            << QStringList{"-2000.00", "290.00", "600.00", "-1110.00", "1750.00", "640.00"};
    }
    void generalNullFields()
    {
        QFETCH(QVariant, first);
        QFETCH(QVariantList, fields);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, sums);
        const GeneralResultRow row{first, fields[0], fields[1], fields[2], fields[3], fields[4]};
        QString line = first.isNull() ? sp(15) : first.toString() + sp(15 - int(first.toString().size()));
        QString totals = QStringLiteral("TOTALES :") + sp(7) + right(sums[0], 16);
        for (int i = 0; i < 6; ++i) line += sp(2) + right(shown[i], 15);
        for (int i = 1; i < 6; ++i) totals += sp(1) + right(sums[i], 16);
        QCOMPARE(generalResultLine(row), line);
        QCOMPARE(line.size(), 117);
        GeneralColumns sum;
        sum += GeneralColumns::of(row);
        sum += GeneralColumns::of(row);
        QCOMPARE(generalResultTotals(sum), totals);
    }

    // ---- the agency results window ----
    void agencyResultsModes()
    {
        auto* w = f.open<reprve>(QStringLiteral("rep_rve"));
        QVERIFY(w);
        QCOMPARE(w->tx_modo->currentText(), QStringLiteral("TOTALES"));
        QVERIFY(!w->tx_lote->isEnabled());
        QVERIFY(!w->tx_tipx->isEnabled());
        QVERIFY(w->tx_lote->count() > 0);
        QCOMPARE(w->tx_tipx->count(), 6);
        QVERIFY(w->lt_vend1->count() > 0);
        QVERIFY(w->lt_vend1->currentText().isEmpty());

        choose(w->tx_modo, QStringLiteral("LOTERIAS"));
        QVERIFY(w->tx_lote->isEnabled());
        QVERIFY(w->tx_tipx->isEnabled());
        w->tx_lote->setEditText(QStringLiteral("TRIPLE"));
        choose(w->tx_modo, QStringLiteral("RESUMIDO"));
        QVERIFY(!w->tx_lote->isEnabled());
        QVERIFY(w->tx_lote->currentText().isEmpty());
        // Typing a mode switches nothing.
        w->tx_modo->setEditText(QStringLiteral("LOTERIAS"));
        QVERIFY(!w->tx_lote->isEnabled());
    }

    void agencyResultsReport()
    {
        sales();
        auto* w = f.open<reprve>(QStringLiteral("rep_rve"));
        QVERIFY(w);
        setDates(w, w->tx_desde, w->tx_hasta, QDate(2026, 3, 4), QDate(2026, 3, 5));
        choose(w->tx_modo, QStringLiteral("DETALLADO"));
        w->bt_emitir->click();
        QVERIFY(ui::test::messages().empty());
        QStringList lines = previewLines();
        QCOMPARE(lines[0], QStringLiteral("REPORTE RESULTADOS AGENCIAS"));
        QCOMPARE(lines[3].mid(29, 5), QStringLiteral("FECHA"));  // no agencies line: both boxes empty
        // 001 on the 4th and the 5th with its subtotal (not summed), then 002.
        QVERIFY(lines[5].startsWith(QStringLiteral("001   LA FORTUNA             04-03-2026")));
        QCOMPARE(lines[5].mid(42, 15), QStringLiteral("         100.00"));
        QCOMPARE(lines[5].mid(59, 15), QStringLiteral("          12.50"));
        QVERIFY(lines[6].startsWith(QStringLiteral("001   LA FORTUNA             05-03-2026")));
        QVERIFY(lines[7].startsWith(QStringLiteral("001   TOTAL AGENCIA")));
        QVERIFY(lines[8].startsWith(QStringLiteral("002   EL TREBOL")));
        const int footer = int(lines.size()) - 3;
        QVERIFY(lines[footer + 1].startsWith(QStringLiteral("TOTALES : ")));
        // 100 + 240 + 80 played: the subtotal row is left out of the sums.
        QCOMPARE(lines[footer + 1].mid(41, 16), QStringLiteral("          420.00"));

        // A lower-case mode keeps the previous mode.
        w->tx_modo->setEditText(QStringLiteral("totales"));
        w->bt_emitir->click();
        QCOMPARE(w->mode(), 2);
        QCOMPARE(previewLines()[3].mid(29, 5), QStringLiteral("FECHA"));

        // One agency: the agencies line and only its rows.
        QVERIFY(leaveBox(w->lt_vend1, QStringLiteral("002")));
        choose(w->tx_modo, QStringLiteral("TOTALES"));
        w->bt_emitir->click();
        lines = previewLines();
        QVERIFY(lines[2].startsWith(QStringLiteral("DESDE : 002  EL TREBOL")));
        QVERIFY(lines[2].endsWith(QStringLiteral("  HASTA : ")));
        QCOMPARE(lines.size(), 6 + 1 + 3);
        QCOMPARE(lines[6].left(10), QStringLiteral("05-03-2026"));
    }

    // Both dates typed key by key, each box entered by Tab from the agencies or by Shift+Tab
    // from the mode: each date stays in its box, the mode is left as it was, and the report
    // is that day's alone.
    void agencyResultsTypedDates_data()
    {
        QTest::addColumn<QString>("from");  // the box the typing starts in
        QTest::addColumn<QString>("keys");
        const QString back(testenv::kBacktab);
        QTest::newRow("Tab, as shown") << "lt_vend2" << "\t13-12-2026\t13-12-2026\t";
        for (const char* form : {"13-12-2026", "13/12/2026", "13.12.2026", "13122026"})
            QTest::addRow("Shift+Tab, %s", form) << "tx_modo" << back + form + back + form + "\t\t";
    }
    void agencyResultsTypedDates()
    {
        QFETCH(QString, from);
        QFETCH(QString, keys);
        const QString a = QStringLiteral("001"), b = QStringLiteral("002");
        f.ticket(kB01, a, QStringLiteral("2026-12-12"), QStringLiteral("000001"), QStringLiteral("10:00:00"),
                 QStringLiteral("01"), 0, 0, 0, {{"001", "TP", "111", 70 * kUnit}});
        f.ticket(kB01, a, QStringLiteral("2026-12-13"), QStringLiteral("000002"), QStringLiteral("10:00:00"),
                 QStringLiteral("01"), 0, 50 * kUnit, 0, {{"001", "TP", "456", 200 * kUnit}});
        f.ticket(kB01, b, QStringLiteral("2026-12-13"), QStringLiteral("000001"), QStringLiteral("11:00:00"),
                 QStringLiteral("01"), 0, 0, 0, {{"001", "TP", "777", 80 * kUnit}});
        f.ticket(kB01, b, QStringLiteral("2026-12-14"), QStringLiteral("000002"), QStringLiteral("11:00:00"),
                 QStringLiteral("01"), 0, 0, 0, {{"001", "TP", "888", 90 * kUnit}});
        auto* w = f.open<reprve>(QStringLiteral("rep_rve"));
        QVERIFY(w);
        QVERIFY(testenv::focusBox(w->findChild<QWidget*>(from)));
        QVERIFY(testenv::typeIntoFocus(keys));
        QCOMPARE(w->tx_desde->text(), QStringLiteral("13-12-2026"));
        QCOMPARE(w->tx_hasta->text(), QStringLiteral("13-12-2026"));
        QCOMPARE(w->tx_modo->currentText(), QStringLiteral("TOTALES"));
        QVERIFY(w->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("tx_modo"));
        testenv::grabTo(w, QStringLiteral("reprve_typed_dates"));
        w->showMaximized();
        testenv::grabTo(w, QStringLiteral("reprve_typed_dates_maximised"));

        w->bt_emitir->click();
        QVERIFY(ui::test::messages().empty());
        const QStringList lines = previewLines();
        QCOMPARE(lines.size(), 5 + 1 + 3);
        QVERIFY(lines[1].contains(QStringLiteral("13-12-2026")));
        // 200 + 80 played, commissions 12.5% and 12.25%, the 50 prize.
        QCOMPARE(lines[5], QStringLiteral("13-12-2026") + sp(32) + right("280.00", 15) + sp(2) + right("34.80", 15) + sp(2)
                               + right("50.00", 15) + sp(2) + right("195.20", 15));
        QCOMPARE(lines[7].mid(41, 16), QStringLiteral("          280.00"));
    }

    void longLotteryNameAndEmptyRange()
    {
        sales();
        longLotteryName();
        auto* w = f.open<reprve>(QStringLiteral("rep_rve"));
        QVERIFY(w);
        choose(w->tx_modo, QStringLiteral("LOTERIAS"));
        w->tx_lote->setEditText(QStringLiteral("ZODIACAL TARDE DEL ORIENTE"));  // 26 characters, cut to 15
        w->bt_emitir->click();
        QCOMPARE(core::connectionLost, 0);
        QVERIFY(ui::test::messages().empty());
        QStringList lines = previewLines();
        QVERIFY(lines[5].startsWith(QStringLiteral("001   LA FORTUNA")));
        QCOMPARE(lines[5].mid(42, 15), QStringLiteral("          40.00"));

        // A name of 21 characters chosen from the list.
        f.ticket(kB01, QStringLiteral("002"), QStringLiteral("2026-03-05"), QStringLiteral("000002"), QStringLiteral("12:00:00"),
                 QStringLiteral("01"), 0, 0, 0, {{"005", "TP", "123", 15 * kUnit}});
        choose(w->tx_lote, kLongLottery);
        w->bt_emitir->click();
        QCOMPARE(core::connectionLost, 0);
        QVERIFY(ui::test::messages().empty());
        lines = previewLines();
        QCOMPARE(lines.size(), 5 + 2 + 3);  // the agency's day and its subtotal
        QVERIFY(lines[5].startsWith(QStringLiteral("002   EL TREBOL")));
        QCOMPARE(lines[5].mid(42, 15), QStringLiteral("          15.00"));

        w->tx_desde->setDateFromCode(QDate(2026, 1, 1));
        w->tx_hasta->setDateFromCode(QDate(2026, 1, 2));
        w->bt_emitir->click();
        EXPECT_ONE_MESSAGE(core::notice::noData, ui::Icon::Information);
    }

    // ---- the general results window ----
    void generalResults()
    {
        sales();
        auto* w = f.open<reprge>(QStringLiteral("rep_rge"));
        QVERIFY(w);
        QCOMPARE(w->tx_modo->currentText(), QStringLiteral("TOTALES"));
        QVERIFY(!w->tx_lote->isEnabled());
        QVERIFY(w->tx_lote->count() > 0);
        w->tx_desde->setDateFromCode(QDate(2026, 3, 4));
        w->bt_emitir->click();
        QStringList lines = previewLines();
        QCOMPARE(lines[3].left(5), QStringLiteral("FECHA"));
        QCOMPARE(lines.size(), 5 + 2 + 3);
        QVERIFY(lines[5].startsWith(QStringLiteral("04-03-2026")));
        for (const QString& line : lines.mid(5, 2)) {
            const auto amount = [&](int from) { return line.mid(from, 15).trimmed().toDouble(); };
            QCOMPARE(amount(68) + amount(85), amount(102));  // TOT/BAN + TOT/VEN = TOTAL
            QVERIFY(amount(17) < 0);                          // JUGADA negated
        }

        choose(w->tx_modo, QStringLiteral("LOTERIAS"));
        QVERIFY(w->tx_lote->isEnabled());
        w->tx_lote->setEditText(QStringLiteral("ZODIACAL"));
        w->bt_emitir->click();
        lines = previewLines();
        QCOMPARE(lines[3].left(6), QStringLiteral("NOMBRE"));
        QCOMPARE(lines.size(), 5 + 1 + 3);
        QVERIFY(lines[5].startsWith(QStringLiteral("ZODIACAL TARDE ")));
        QCOMPARE(lines[5].mid(17, 15), QStringLiteral("         -40.00"));

        // Printed at the size a 117-column report fits.
        w->bt_imprimir->click();
        QCOMPARE(int(printing::test::jobs().size()), 1);
        QCOMPARE(printing::test::jobs().front().pointSize, 7.5);
    }

    void lotteryListWithAndWithoutGroup()
    {
        core::Call with(QStringLiteral("dspsrx"));
        with.in(QStringLiteral("x1"), db::DataType::Char, 3, kB01);
        QVERIFY(with.run());
        QStringList a;
        while (with.next()) a << with.text(QStringLiteral("nomlot"));
        core::Call without(QStringLiteral("dspsrx"));
        QVERIFY(without.run());
        QStringList b;
        while (without.next()) b << without.text(QStringLiteral("nomlot"));
        QVERIFY(!a.isEmpty());
        QCOMPARE(a, b);
    }

    // The report's figures are the reconciliation's: for one agency and day, whatever the
    // mode and the lottery and game it is narrowed to, its summed rows equal the day
    // account's lines of that lottery and game.
    void agreesWithDayAccount_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("lottery");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("game");
        QTest::newRow("TOTALES") << 0 << QString() << 0 << QString();
        QTest::newRow("RESUMIDO") << 1 << QString() << 0 << QString();
        QTest::newRow("DETALLADO") << 2 << QString() << 0 << QString();
        QTest::newRow("LOTERIAS, every lottery") << 3 << QString() << 0 << QString();
        QTest::newRow("LOTERIAS, a name longer than 15") << 3 << kLongLottery << 0 << QString();
        QTest::newRow("LOTERIAS, a prefix and a game") << 3 << QStringLiteral("ORIENTE") << 1 << QStringLiteral("TP");
        QTest::newRow("LOTERIAS, a game") << 3 << QString() << 2 << QStringLiteral("TR");
        QTest::newRow("LOTERIAS, the doublet") << 3 << QString() << 5 << QStringLiteral("DB");
        QTest::newRow("LOTERIAS, no wildcard") << 3 << QStringLiteral("TRIPLE%") << 0 << QString();
    }
    void agreesWithDayAccount()
    {
        QFETCH(int, mode);
        QFETCH(QString, lottery);
        QFETCH(int, kind);
        QFETCH(QString, game);
        const QString day = QStringLiteral("2026-03-05"), a = QStringLiteral("001");
        longLotteryName();
        // Amounts a few stored units off the round figure: the commission is rounded per
        // lottery and game, not per play.
        f.ticket(kB01, a, day, QStringLiteral("000001"), QStringLiteral("09:00:00"), QStringLiteral("01"), 0, 30 * kUnit, 0,
                 {{"005", "TP", "123", 10 * kUnit + 5}, {"005", "TR", "23", 4 * kUnit}, {"001", "TP", "555", 7 * kUnit}});
        f.ticket(kB01, a, day, QStringLiteral("000002"), QStringLiteral("09:30:00"), QStringLiteral("01"), 0, 0, 0,
                 {{"005", "TP", "321", 10 * kUnit + 5}, {"002", "TP", "100", 3 * kUnit}, {"010", "DB", "12", 2 * kUnit + 3}});
        f.ticket(kB01, a, day, QStringLiteral("000003"), QStringLiteral("10:00:00"), QStringLiteral("01"), 0, 12 * kUnit, 0,
                 {{"010", "ZT", "123B", 5 * kUnit}, {"001", "TR", "55", kUnit + 7}});
        f.ticket(kB01, a, day, QStringLiteral("000004"), QStringLiteral("10:30:00"), QStringLiteral("01"), 1, 0, 0,
                 {{"005", "TP", "999", 500 * kUnit}});  // annulled
        // Another agency the same day and the same agency the day before stay out.
        f.ticket(kB01, QStringLiteral("002"), day, QStringLiteral("000001"), QStringLiteral("09:00:00"), QStringLiteral("01"), 0,
                 0, 0, {{"005", "TP", "123", 40 * kUnit}});
        f.ticket(kB01, a, QStringLiteral("2026-03-04"), QStringLiteral("000009"), QStringLiteral("09:00:00"),
                 QStringLiteral("01"), 0, 0, 0, {{"005", "TP", "123", 60 * kUnit}});

        // The day account's lines of that lottery (its name cut to the 15 characters sent) and game.
        core::Call account(QStringLiteral("dspclv"));
        account.in(QStringLiteral("p1"), db::DataType::Char, 10, day).in(QStringLiteral("p2"), db::DataType::Char, 3, a);
        QVERIFY(account.run());
        QList<qint64> expected(4, 0);
        int lines = 0;
        while (account.next()) {
            const QString name = account.text(QStringLiteral("xloteria"));
            if (!name.startsWith(lottery.left(15)) || (!game.isEmpty() && name.mid(23, 2) != game)) continue;
            ++lines;
            for (int i = 0; i < 4; ++i) expected[i] += account.field(kAmounts[i]).toLongLong();
        }
        QVERIFY(lines > 0 || lottery.contains(u'%'));

        core::Call report(QStringLiteral("reprve"));
        report.in(QStringLiteral("p1"), db::DataType::Date, day)
            .in(QStringLiteral("p2"), db::DataType::Date, day)
            .in(QStringLiteral("p3"), db::DataType::Char, 3, a)
            .in(QStringLiteral("p4"), db::DataType::Char, 3, a)
            .in(QStringLiteral("p5"), db::DataType::VarChar, 15, lottery.isEmpty() ? QVariant() : QVariant(lottery))
            .in(QStringLiteral("p6"), db::DataType::TinyInt, mode)
            .in(QStringLiteral("p7"), db::DataType::TinyInt, kind)
            .in(QStringLiteral("p8"), db::DataType::Char, 3, kB01);
        QVERIFY(report.run());
        QCOMPARE(core::connectionLost, 0);
        QList<qint64> sums(4, 0);
        int rows = 0;
        while (report.next()) {
            if (report.field(QStringLiteral("xcontrol")).toInt() != 1) continue;
            ++rows;
            for (int i = 0; i < 4; ++i) sums[i] += report.field(kAmounts[i]).toLongLong();
        }
        QCOMPARE(rows > 0, lines > 0);
        QCOMPARE(sums, expected);
        QCOMPARE(sums[3], sums[0] - sums[1] - sums[2]);
    }

private:
    // The amount fields, named alike in both procedures.
    inline static const QStringList kAmounts = {QStringLiteral("xmonto"), QStringLiteral("xcomision"),
                                                QStringLiteral("xpremio"), QStringLiteral("xtotal")};
};

QTEST_MAIN(TstResults)
#include "tst_results.moc"
