// The sales report window driven through its controls against the stand-in.
#include "reportfixture.h"
#include "reports/repvtq.h"

#include "core/dates.h"
#include "core/notices.h"
#include "support/datetyping.h"
#include "support/keys.h"
#include "support/zones.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace reporttest;
using testenv::scalar;
using reports::repvtq;

namespace {
constexpr qint64 kUnit = 100000000;
const QString kB01 = QStringLiteral("B01");
const QDate kDemoWorkDate(2026, 3, 14);
const QDate kShown(2026, 12, 16);  // "Hasta" before a date is typed into it
// An agency's item and its name as the server sends them: the name padded to 30.
QString item(const QString& code, const QString& name) { return code + QStringLiteral(" - ") + name.leftJustified(30); }
} // namespace

class TstRepvtq : public QObject {
    Q_OBJECT
    Fixture f;

    repvtq* open() { return f.open<repvtq>(QStringLiteral("rep_vtq")); }

    // Agency 001 of the demo group with two cash registers, and its tickets of one day.
    void sales()
    {
        exec(f.server(), QStringLiteral("DELETE FROM users WHERE agency = '001'"));
        exec(f.server(), QStringLiteral("INSERT INTO users (login, grp, password_hash, agency, register) VALUES "
                                        "('CAJA01', 'B01', 'x', '001', '01'), ('CAJA02', 'B01', 'x', '001', '02'), "
                                        "('OTRA', 'B02', 'x', '001', '07')"));
        f.ticket(kB01, QStringLiteral("001"), QStringLiteral("2026-03-05"), QStringLiteral("000123"), QStringLiteral("10:15:00"),
                 QStringLiteral("01"), 0, 0, 0, {{"001", "TP", "123", 10 * kUnit}, {"010", "ZT", "123B", 5 * kUnit}});
        f.ticket(kB01, QStringLiteral("001"), QStringLiteral("2026-03-05"), QStringLiteral("000124"), QStringLiteral("11:00:00"),
                 QStringLiteral("02"), 1, 0, 0, {{"001", "TR", "45", 7 * kUnit}});
        f.ticket(kB01, QStringLiteral("001"), QStringLiteral("2026-03-05"), QStringLiteral("000125"), QStringLiteral("12:30:00"),
                 QStringLiteral("01"), 0, 300 * kUnit, 0, {{"020", "ZR", "45C", 3 * kUnit}});
        f.ticket(kB01, QStringLiteral("001"), QStringLiteral("2026-03-05"), QStringLiteral("000126"), QStringLiteral("12:45:00"),
                 QStringLiteral("02"), 0, 100 * kUnit, 1, {{"031", "MR", "123456", 2 * kUnit}});
        f.ticket(kB01, QStringLiteral("002"), QStringLiteral("2026-03-05"), QStringLiteral("000001"), QStringLiteral("09:00:00"),
                 QStringLiteral("01"), 0, 0, 0, {{"001", "TP", "777", 20 * kUnit}});
        // Another group's ticket, with a number the demo group does not have.
        f.ticket(QStringLiteral("B02"), QStringLiteral("001"), QStringLiteral("2026-03-05"), QStringLiteral("000900"),
                 QStringLiteral("09:00:00"), QStringLiteral("01"), 0, 0, 0, {{"001", "TP", "111", 9 * kUnit}});
    }

    void chooseAgency(repvtq* w, const QString& typed) { QVERIFY(leaveBox(w->tx_vend, typed)); }

private slots:
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void opening()
    {
        sales();
        repvtq* w = open();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Reporte - Ventas Agencias"));
        QCOMPARE(w->tx_vend->itemText(0), QStringLiteral("TOTAL GENERAL"));
        QVERIFY(comboItems(w->tx_vend).contains(item(QStringLiteral("001"), QStringLiteral("LA FORTUNA"))));
        QCOMPARE(w->tx_vend->currentText(), QStringLiteral("TOTAL GENERAL"));
        QVERIFY(!w->tx_caja->isEnabled());
        QVERIFY(!w->tx_stat->isEnabled());
        QCOMPARE(w->tx_stat->count(), 4);
        QCOMPARE(w->tx_desd->date(), QDate(2026, 3, 5));
        QCOMPARE(w->tx_hast->date(), QDate(2026, 3, 5));

        // The menu item again only brings the window forward, its criteria as they are.
        w->tx_desd->setDateFromCode(QDate(2026, 3, 1));
        w->tx_ntik->setText(QStringLiteral("5"));
        QCOMPARE(open(), w);
        QCOMPARE(w->tx_desd->date(), QDate(2026, 3, 1));
        QCOMPARE(w->tx_ntik->text(), QStringLiteral("5"));

        // After "Salir" the next opening starts afresh.
        w->b_salir->click();
        QTRY_VERIFY(!core::existing<repvtq>());
        repvtq* again = open();
        QVERIFY(again);
        QCOMPARE(again->tx_desd->date(), QDate(2026, 3, 5));
        QVERIFY(again->tx_ntik->text().isEmpty());
    }

    void agencyBoxMatching_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one digit is not padded") << "1" << "";
        QTest::newRow("a code") << "001" << item("001", "LA FORTUNA");
        QTest::newRow("a code and more") << "001XYZ" << item("001", "LA FORTUNA");
        QTest::newRow("lower case as capitals") << "a01" << item("A01", "AGENCIA MOVIL");
        QTest::newRow("the first three letters of TOTAL") << "TOT" << "TOTAL GENERAL";
        QTest::newRow("no such code") << "999" << "";
    }
    void agencyBoxMatching()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        repvtq* w = open();
        QVERIFY(w);
        chooseAgency(w, typed);
        QCOMPARE(w->tx_vend->currentText(), shown);
    }

    void sharedPrefixTakesTheFirstItem()
    {
        exec(f.server(), QStringLiteral("UPDATE agencies SET codven = '00X' WHERE grp = 'B01' AND codven = '002'"));
        exec(f.server(), QStringLiteral("UPDATE agencies SET codven = '00' WHERE grp = 'B01' AND codven = '003'"));
        repvtq* w = open();
        QVERIFY(w);
        const QStringList before = comboItems(w->tx_vend);
        // Items "001 - …" and "00X - …" share "00"; "00 " matches neither; "00X" the second.
        chooseAgency(w, QStringLiteral("00X"));
        QVERIFY(w->tx_vend->currentText().startsWith(QStringLiteral("00X - ")));
        QCOMPARE(comboItems(w->tx_vend), before);
    }

    void cashRegistersOfTheChosenAgency()
    {
        sales();
        repvtq* w = open();
        QVERIFY(w);
        chooseAgency(w, QStringLiteral("001"));
        QCOMPARE(comboItems(w->tx_caja), (QStringList{QStringLiteral("TODAS"), QStringLiteral("01"), QStringLiteral("02")}));
        QCOMPARE(w->tx_caja->currentText(), QStringLiteral("TODAS"));
        QVERIFY(w->tx_caja->isEnabled());
        QCOMPARE(w->tx_stat->currentText(), QStringLiteral("TODOS     "));
        QVERIFY(w->tx_stat->isEnabled());
        // Back to TOTAL GENERAL: both boxes empty and disabled.
        chooseAgency(w, QStringLiteral("TOT"));
        QVERIFY(!w->tx_caja->isEnabled());
        QVERIFY(w->tx_caja->currentText().isEmpty());
        QVERIFY(!w->tx_stat->isEnabled());
    }

    void ticketListThroughThePreviewAndThePrinter()
    {
        sales();
        repvtq* w = open();
        QVERIFY(w);
        chooseAgency(w, QStringLiteral("001"));
        w->bt_emitir->click();
        QVERIFY(ui::test::messages().empty());
        const QStringList lines = previewLines();
        QCOMPARE(lines.size(), 6 + 4 + 3);
        QCOMPARE(lines[0], QStringLiteral("REPORTE VENTAS AGENCIAS"));
        QCOMPARE(lines[2], QStringLiteral("AGENCIA : ") + item("001", "LA FORTUNA"));
        QVERIFY(lines[6].startsWith(QStringLiteral("00000123      01      05-03-2026      10:15:00     NORMAL   ")));
        QVERIFY(lines[6].endsWith(QStringLiteral("       15.00") + QString(5 + 12, u' ') + u'0'));
        QCOMPARE(lines[7].mid(51, 9), QStringLiteral("ANULADO  "));
        QCOMPARE(lines[8].mid(51, 9), QStringLiteral("NO PAGADO"));
        QCOMPARE(lines[9].mid(51, 9), QStringLiteral("PAGADO   "));
        QCOMPARE(lines[10], QString(95, u'-'));
        // The annulled ticket's 7.00 is listed but not summed: 15 + 3 + 2 and prizes 300 + 100.
        QCOMPARE(lines[11], QStringLiteral("TOTALES : ") + QString(52, u' ') + QStringLiteral("          20.00") + QString(3, u' ')
                                + QStringLiteral("         400.00"));
        QCOMPARE(lines[12], QStringLiteral(" "));

        w->bt_imprimir->click();
        QCOMPARE(int(printing::test::jobs().size()), 1);
        QCOMPARE(int(printing::test::jobs().front().pages.size()), 1);
        const QStringList page = printing::test::jobs().front().pages.front();
        QVERIFY2(page.size() >= 2 + lines.size(), qPrintable(page.join(u'\n')));
        QCOMPARE(page.mid(2 + 1, lines.size() - 1), lines.mid(1));
        QVERIFY(page[2].startsWith(QStringLiteral("REPORTE VENTAS AGENCIAS")));
        QCOMPARE(printing::test::jobs().front().pointSize, 9.0);  // 95 columns
    }

    // A day has no zone: in Santiago, whose clocks skip the midnight that starts 6 September
    // 2026, the day is the work date's box's, can be typed into the other box, and its ticket
    // list is that day's tickets, dated as sold.
    void ticketListOfADayWhoseMidnightTheZoneSkips()
    {
        const testenv::InZone inZone(testenv::kSantiago);
        const QDate day = testenv::kSkippedMidnight;
        QCOMPARE(testenv::shiftOf(day, QTime(0, 0)), testenv::Shift::Skipped);
        f.ticket(kB01, QStringLiteral("001"), QStringLiteral("2026-09-05"), QStringLiteral("000776"), QStringLiteral("23:30:00"),
                 QStringLiteral("01"), 0, 0, 0, {{"001", "TP", "123", 4 * kUnit}});
        f.ticket(kB01, QStringLiteral("001"), QStringLiteral("2026-09-06"), QStringLiteral("000777"), QStringLiteral("00:30:00"),
                 QStringLiteral("01"), 0, 0, 0, {{"001", "TP", "123", 10 * kUnit}});
        f.ticket(kB01, QStringLiteral("001"), QStringLiteral("2026-09-07"), QStringLiteral("000778"), QStringLiteral("00:00:00"),
                 QStringLiteral("01"), 0, 0, 0, {{"001", "TP", "123", 6 * kUnit}});
        core::workDate = day;
        repvtq* w = open();
        QVERIFY(w);
        QCOMPARE(w->tx_desd->date(), day);
        // The other box from the 10th to the 6th, typed.
        w->tx_hast->setDateFromCode(day.addDays(4));
        QVERIFY(testenv::focusBox(w->tx_hast));
        QVERIFY(testenv::clickAtCaret(w->tx_hast, 1));
        QVERIFY(testenv::typeIntoFocus(QStringLiteral("06\t")));
        QCOMPARE(w->tx_hast->date(), day);
        QCOMPARE(w->tx_hast->text(), QStringLiteral("06-09-2026"));
        chooseAgency(w, QStringLiteral("001"));
        w->bt_emitir->click();
        QVERIFY2(ui::test::messages().empty(), qPrintable(testenv::messageTexts().join('|')));
        const QStringList lines = previewLines();
        QCOMPARE(lines.size(), 6 + 1 + 3);
        QVERIFY2(lines[6].startsWith(QStringLiteral("00000777      01      06-09-2026      00:30:00     NORMAL   ")), qPrintable(lines[6]));
    }

    void ticketListFilters_data()
    {
        QTest::addColumn<QString>("caja");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("tickets");
        QTest::newRow("all") << "TODAS" << "TODOS     " << QStringList{"00000123", "00000124", "00000125", "00000126"};
        QTest::newRow("one register") << "02" << "TODOS     " << QStringList{"00000124", "00000126"};
        QTest::newRow("annulled") << "TODAS" << "ANULADOS  " << QStringList{"00000124"};
        QTest::newRow("paid") << "TODAS" << "PAGADOS   " << QStringList{"00000126"};
        QTest::newRow("unpaid") << "TODAS" << "NO PAGADOS" << QStringList{"00000125"};
    }
    void ticketListFilters()
    {
        QFETCH(QString, caja);
        QFETCH(QString, status);
        QFETCH(QStringList, tickets);
        sales();
        repvtq* w = open();
        QVERIFY(w);
        chooseAgency(w, QStringLiteral("001"));
        w->tx_caja->setEditText(caja);
        w->tx_stat->setEditText(status);
        w->bt_emitir->click();
        const QStringList lines = previewLines();
        QStringList got;
        for (int i = 6; i < lines.size() - 3; ++i) got << lines[i].left(8);
        QCOMPARE(got, tickets);
    }

    void daySales()
    {
        sales();
        repvtq* w = open();
        QVERIFY(w);
        w->tx_desd->setDateFromCode(QDate(2026, 3, 1));  // not used by the day sales
        w->bt_emitir->click();
        const QStringList lines = previewLines();
        QCOMPARE(lines.size(), 10);
        QCOMPARE(lines[1], QStringLiteral("FECHA    : 05-03-2026"));
        QCOMPARE(lines[2], QStringLiteral("AGENCIA  : TOTAL GENERAL"));
        // The annulled ticket is not sold.
        QCOMPARE(lines[6], QStringLiteral("001 - LA FORTUNA") + QString(20 + 22, u' ') + QStringLiteral("       20.00"));
        QVERIFY(lines[7].startsWith(QStringLiteral("002 - EL TREBOL")));
        QCOMPARE(lines[8], QString(70, u'-'));
        QCOMPARE(lines[9], QStringLiteral("TOTAL VENTA (2) :   ") + QString(35, u' ') + QStringLiteral("          40.00"));
    }

    void ticketDetail()
    {
        sales();
        // A lottery name longer than the column the line gives it.
        exec(f.server(), QStringLiteral("UPDATE lotteries SET nomlot = 'ORIENTE 1 PM ESPECIAL' WHERE codlot = '001'"));
        repvtq* w = open();
        QVERIFY(w);
        chooseAgency(w, QStringLiteral("002"));  // any agency: the typed ticket wins
        w->tx_ntik->setText(QStringLiteral("00123"));
        w->bt_emitir->click();
        const QStringList lines = previewLines();
        QCOMPARE(lines.size(), 14 + 3 + 1);
        QCOMPARE(lines[2], QStringLiteral("TICKET   : 00123"));
        QCOMPARE(lines[3], QStringLiteral("SID      : 00000000"));
        QCOMPARE(lines[4], QStringLiteral("AGENCIA  : ") + item("001", "LA FORTUNA"));
        QCOMPARE(lines[5], QStringLiteral("CAJA     : 01"));
        QCOMPARE(lines[6], QStringLiteral("FECHA    : 05-03-2026"));
        QCOMPARE(lines[8], QStringLiteral("MONTO    :        15.00"));
        QCOMPARE(lines[10], QStringLiteral("STATUS   : NORMAL"));
        // The lottery's name cut to 15 characters.
        QCOMPARE(lines[14], QStringLiteral("001 - ORIENTE 1 PM ES  TRIPLE    123                       10.00"));
        QCOMPARE(lines[15], QStringLiteral("010 - ZODIACAL TARDE   TPL ZOD   123     Tauro              5.00"));
        QCOMPARE(lines[16], QString());
        QCOMPARE(lines[17], QString());
    }

    // The stand-in numbers tickets over its whole group, the day before's first: a number
    // typed opens the one ticket of that number, whichever agency sold it on whichever day,
    // and so does a ticket written after the demo's days. The agency's 14th ticket of the
    // day is the one whose number another agency's 14th had while each agency counted from 1.
    void ticketDetailOfAGroupNumber_data()
    {
        QTest::addColumn<QString>("agency");
        QTest::addColumn<int>("daysBefore");  // before the work date; 2: a day written after the demo's
        QTest::newRow("agency 001, work date") << "001" << 0;
        QTest::newRow("agency 011, work date") << "011" << 0;
        QTest::newRow("agency 011, the day before") << "011" << 1;
        QTest::newRow("agency 001, a day written after the demo's") << "001" << 2;
    }
    void ticketDetailOfAGroupNumber()
    {
        QFETCH(QString, agency);
        QFETCH(int, daysBefore);
        // The demo's days, the work date's sold by the server clock's time.
        server::Server& s = f.env->useDemoDays(kDemoWorkDate);
        s.setClock(QDateTime(kDemoWorkDate, QTime(23, 59, 59)));
        f.env->connect();
        f.env->bindSession(kB01);
        QDate work;
        s.run([&](server::Call& c) { work = server::sales::workDate(c, kB01); });
        const QDate day = work.addDays(-daysBefore);
        if (daysBefore == 2) s.run([&](server::Call& c) { server::sales::generateDay(c, kB01, day, 3000); });
        const auto iso = [](const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); };

        // One number a ticket, from 1 up without a gap, each day's above the day before's.
        const QString numbers = QStringLiteral("SELECT %1 FROM tickets WHERE grp = 'B01'");
        const int tickets = scalar(s, numbers.arg(QStringLiteral("COUNT(*)"))).toInt();
        QCOMPARE(scalar(s, numbers.arg(QStringLiteral("COUNT(DISTINCT CAST(numtik AS INTEGER))"))).toInt(), tickets);
        QCOMPARE(scalar(s, numbers.arg(QStringLiteral("MIN(CAST(numtik AS INTEGER))"))).toInt(), 1);
        QCOMPARE(scalar(s, numbers.arg(QStringLiteral("MAX(CAST(numtik AS INTEGER))"))).toInt(), tickets);
        QVERIFY(scalar(s, numbers.arg(QStringLiteral("MAX(CAST(numtik AS INTEGER))")) + QStringLiteral(" AND fecha = ?"),
                       {iso(work.addDays(-1))})
                    .toInt()
                < scalar(s, numbers.arg(QStringLiteral("MIN(CAST(numtik AS INTEGER))")) + QStringLiteral(" AND fecha = ?"),
                         {iso(work)})
                      .toInt());

        QStringList ticket;  // number, register, time, plays, the agency's name, the first play's lottery
        s.run([&](server::Call& c) {
            QSqlQuery q = c.exec(QStringLiteral("SELECT CAST(t.numtik AS INTEGER), t.caja, t.hormov, "
                                                "(SELECT COUNT(*) FROM plays p WHERE p.ticket = t.id), a.nomven, "
                                                "(SELECT codlot FROM plays p WHERE p.ticket = t.id ORDER BY p.id LIMIT 1) "
                                                "FROM tickets t JOIN agencies a ON a.grp = t.grp AND a.codven = t.codven "
                                                "WHERE t.grp = 'B01' AND t.codven = ? AND t.fecha = ? "
                                                "ORDER BY CAST(t.numtik AS INTEGER) LIMIT 1 OFFSET 13"),
                                 {agency, iso(day)});
            if (q.next())
                for (int i = 0; i < 6; ++i) ticket << q.value(i).toString();
        });
        QCOMPARE(ticket.size(), 6);
        QVERIFY(ticket[0] != QLatin1String("14"));

        repvtq* w = open();
        QVERIFY(w);
        w->tx_ntik->setText(ticket[0]);
        w->bt_emitir->click();
        const QStringList lines = previewLines();
        // The header, a line a play, the body's closing empty line and the preview's own.
        QCOMPARE(lines.size(), 14 + ticket[3].toInt() + 2);
        QCOMPARE(lines[2], QStringLiteral("TICKET   : ") + ticket[0]);
        QCOMPARE(lines[4], QStringLiteral("AGENCIA  : ") + item(agency, ticket[4]));
        QCOMPARE(lines[5], QStringLiteral("CAJA     : ") + ticket[1]);
        QCOMPARE(lines[6], QStringLiteral("FECHA    : ") + day.toString(QStringLiteral("dd-MM-yyyy")));
        QCOMPARE(lines[7], QStringLiteral("HORA     : ") + ticket[2]);
        QVERIFY(lines[14].startsWith(ticket[5] + QStringLiteral(" - ")));
    }

    void nothingToReport_data()
    {
        QTest::addColumn<QString>("agency");
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<QDate>("day");
        QTest::newRow("a day without sales") << "TOT" << "" << QDate(2026, 3, 4);
        QTest::newRow("an agency without tickets") << "003" << "" << QDate(2026, 3, 5);
        QTest::newRow("an unknown ticket") << "TOT" << "555" << QDate(2026, 3, 5);
        QTest::newRow("another group's ticket") << "TOT" << "900" << QDate(2026, 3, 5);
        QTest::newRow("a ticket text without digits") << "TOT" << "ABC" << QDate(2026, 3, 5);
    }
    void nothingToReport()
    {
        QFETCH(QString, agency);
        QFETCH(QString, ticket);
        QFETCH(QDate, day);
        sales();
        repvtq* w = open();
        QVERIFY(w);
        // A report already in the preview stays there.
        w->bt_emitir->click();
        QVERIFY(!previewLines().isEmpty());
        chooseAgency(w, agency);
        w->tx_ntik->setText(ticket);
        w->tx_desd->setDateFromCode(day);
        w->tx_hast->setDateFromCode(day);
        checkNothingToReport(w);
    }

    void lostConnectionBuildsNothing()
    {
        sales();
        repvtq* w = open();
        QVERIFY(w);
        w->bt_emitir->click();
        const QStringList shown = previewLines();
        f.server().failNext(2, server::FailMode::BeforeServer);
        ui::test::clearMessages();
        w->bt_imprimir->click();
        // Only the data path's own message; nothing printed, the preview as it was.
        EXPECT_ONE_MESSAGE(core::notice::noConnection, ui::Icon::Critical);
        QVERIFY(printing::test::jobs().isEmpty());
        QCOMPARE(previewLines(), shown);
        QCOMPARE(core::connectionLost, 1);
        ui::test::clearMessages();
        w->bt_emitir->click();
        QVERIFY(ui::test::messages().empty());
    }

    // "Hasta" clicked into, its text selected, a date typed and the box left by Tab: over the
    // whole text selected, however it was selected, the digits are a new date typed from the
    // day, as after Tab; over a part, they go where they always went.
    void aDateTypedOverASelection_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("taken");
        const QDate typed(2026, 12, 14);
        for (const QString& way : testenv::wholeDateSelections()) {
            QTest::addRow("%s, digits only", qPrintable(way)) << way << "14122026" << typed;
            QTest::addRow("%s, as shown", qPrintable(way)) << way << "14-12-2026" << typed;
            QTest::addRow("%s, 31 February", qPrintable(way)) << way << "31022026" << kShown;
        }
        // Over a part, as ever: digits fill the part selected alone, or are refused.
        const QStringList parts = testenv::partDateSelections();
        QTest::newRow("the mouse across the month") << parts.at(0) << "11" << QDate(2026, 11, 16);
        QTest::newRow("the mouse across the day and the month") << parts.at(1) << "14122026" << kShown;
        QTest::newRow("Shift+End from the month") << parts.at(2) << "14122026" << kShown;
    }
    void aDateTypedOverASelection()
    {
        QFETCH(QString, selection);
        QFETCH(QString, typed);
        QFETCH(QDate, taken);
        repvtq* w = open();
        QVERIFY(w);
        w->tx_hast->setDateFromCode(kShown);
        const QDate from = w->tx_desd->date();
        QSignalSpy reported(w->tx_hast, &core::DatePicker::changedByUser);
        QVERIFY(testenv::focusBox(w->tx_ntik));
        QVERIFY(testenv::clickAtCaret(w->tx_hast, 4));
        QVERIFY(testenv::selectInDate(w->tx_hast, selection));
        QVERIFY(testenv::typeIntoFocus(typed + QStringLiteral("\t")));
        QVERIFY(!w->tx_hast->hasFocus());
        QCOMPARE(w->tx_hast->text(), core::showDate(taken));
        QCOMPARE(w->tx_hast->date(), taken);
        QCOMPARE(w->tx_hast->completedDate(), taken);
        QCOMPARE(reported.count(), taken == kShown ? 0 : 1);
        QCOMPARE(w->tx_desd->date(), from);
    }

    void enterBuildsAndEscapeCloses()
    {
        sales();
        repvtq* w = open();
        QVERIFY(w);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->tx_ntik->setFocus();
        QTest::keyClick(w->tx_ntik, Qt::Key_Return);
        QCOMPARE(previewLines().value(2), QStringLiteral("AGENCIA  : TOTAL GENERAL"));
        w->activateWindow();
        w->tx_ntik->setFocus();
        QTest::keyClick(w->tx_ntik, Qt::Key_Escape);
        QTRY_VERIFY(!core::existing<repvtq>());
    }
};

QTEST_MAIN(TstRepvtq)
#include "tst_repvtq.moc"
