// The reports over the real data path: the windows reach the stand-in through the ODBC
// provider and the TDS front, as they reach an operator's SQL Server.
#include "reportfixture.h"
#include "core/dates.h"
#include "core/windows.h"
#include "core/report.h"
#include "reports/repbco.h"
#include "reports/reprge.h"
#include "reports/repvtq.h"
#include "server/operations.h"
#include "support/tdsfixture.h"
#include "support/zones.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using reports::repbco;
using reports::reprge;
using reports::repvtq;

namespace {
constexpr qint64 kUnit = 100000000;

using reporttest::previewLines;
} // namespace

class TestReportsOverTds : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::Env> env_;
    std::unique_ptr<testenv::TdsFixture> tds_;

private slots:
    void init()
    {
        server::sales::setDemoDays(false);
        env_ = std::make_unique<testenv::Env>();
        env_->server().run([](server::Call& c) {
            c.exec(QStringLiteral("INSERT INTO tickets (grp, fecha, numtik, codven, hormov, caja, anulado, premio, pagado) "
                                  "VALUES ('B01', '2026-03-05', '000123', '001', '10:15:00', '01', 0, ?, 1)"),
                   {250 * kUnit});
            QSqlQuery id = c.exec(QStringLiteral("SELECT last_insert_rowid()"));
            id.next();
            c.exec(QStringLiteral("INSERT INTO plays (ticket, grp, fecha, hormov, codven, codlot, game, numero, monto) VALUES "
                                  "(?, 'B01', '2026-03-05', '10:15:00', '001', '020', 'ZT', '123B', ?), "
                                  "(?, 'B01', '2026-03-05', '10:15:00', '001', '001', 'TP', '456', ?)"),
                   {id.value(0), qint64(1234567) * kUnit / 100, id.value(0), 5 * kUnit});
        });
        tds_ = std::make_unique<testenv::TdsFixture>(*env_);
        tds_->logIn(QString::fromLatin1(server::demo::kGroupCode), QString::fromLatin1(server::demo::kGroupName));
        core::workDate = QDate(2026, 3, 5);
    }
    void cleanup()
    {
        delete core::existing<repvtq>();
        delete core::existing<reprge>();
        delete core::existing<repbco>();
        delete core::existing<core::ReportPreview>();
        tds_.reset();
        env_.reset();
        server::sales::setDemoDays(true);
    }

    // A day has no zone: in Santiago, whose clocks skip the midnight that starts 6 September
    // 2026, the ticket list of that day over the wire lists its ticket, dated as sold.
    void ticketListOfADayWhoseMidnightTheZoneSkips()
    {
        env_->server().run([](server::Call& c) {
            c.exec(QStringLiteral("INSERT INTO tickets (grp, fecha, numtik, codven, hormov, caja, anulado, premio, pagado) "
                                  "VALUES ('B01', '2026-09-06', '000777', '001', '00:30:00', '01', 0, 0, 0)"));
            QSqlQuery id = c.exec(QStringLiteral("SELECT last_insert_rowid()"));
            id.next();
            c.exec(QStringLiteral("INSERT INTO plays (ticket, grp, fecha, hormov, codven, codlot, game, numero, monto) VALUES "
                                  "(?, 'B01', '2026-09-06', '00:30:00', '001', '001', 'TP', '456', ?)"),
                   {id.value(0), 5 * kUnit});
        });
        const testenv::InZone inZone(testenv::kSantiago);
        QCOMPARE(testenv::shiftOf(testenv::kSkippedMidnight, QTime(0, 0)), testenv::Shift::Skipped);
        core::workDate = testenv::kSkippedMidnight;
        QVERIFY(core::invokeMenuHandler(QStringLiteral("rep_vtq")));
        repvtq* w = core::existing<repvtq>();
        QVERIFY(w);
        QCOMPARE(w->tx_desd->date(), testenv::kSkippedMidnight);
        QCOMPARE(w->tx_hast->date(), testenv::kSkippedMidnight);
        w->tx_vend->setCurrentIndex(w->tx_vend->findText(QStringLiteral("001"), Qt::MatchStartsWith));
        w->cargar_cajas();
        w->bt_emitir->click();
        QVERIFY2(ui::test::messages().empty(), qPrintable(testenv::messageTexts().join('|')));
        const QStringList lines = previewLines();
        QCOMPARE(lines.size(), 6 + 1 + 3);
        QVERIFY2(lines[6].startsWith(QStringLiteral("00000777      01      06-09-2026      00:30:00     NORMAL   ")), qPrintable(lines[6]));
    }

    void ticketListAndDetail()
    {
        QVERIFY(core::invokeMenuHandler(QStringLiteral("rep_vtq")));
        repvtq* w = core::existing<repvtq>();
        QVERIFY(w);
        QVERIFY(w->tx_vend->count() > 1);
        w->tx_vend->setCurrentIndex(w->tx_vend->findText(QStringLiteral("001"), Qt::MatchStartsWith));
        w->cargar_cajas();
        w->bt_emitir->click();
        QVERIFY2(ui::test::messages().empty(), qPrintable(testenv::messageTexts().join('|')));
        QStringList lines = previewLines();
        QCOMPARE(lines.size(), 6 + 1 + 3);
        QVERIFY(lines[6].startsWith(QStringLiteral("00000123      01      05-03-2026      10:15:00     PAGADO   ")));
        QVERIFY(lines[6].endsWith(QStringLiteral("    12350.67") + QString(5, u' ') + QStringLiteral("       250.00")));

        // The detail: ten outputs (a date, fixed texts, big integers) read after the rows.
        w->tx_ntik->setText(QStringLiteral("123"));
        w->bt_emitir->click();
        lines = previewLines();
        QCOMPARE(lines[6], QStringLiteral("FECHA    : 05-03-2026"));
        QCOMPARE(lines[7], QStringLiteral("HORA     : 10:15:00"));
        QCOMPARE(lines[8], QStringLiteral("MONTO    :     12350.67"));
        QCOMPARE(lines[10], QStringLiteral("STATUS   : PAGADO"));
        QCOMPARE(lines[14].mid(23, 29), QStringLiteral("TPL ZOD   123     ConCacho   "));
    }

    void generalResults()
    {
        QVERIFY(core::invokeMenuHandler(QStringLiteral("rep_rge")));
        reprge* w = core::existing<reprge>();
        QVERIFY(w);
        QVERIFY(w->tx_lote->count() > 0);
        w->bt_emitir->click();
        const QStringList lines = previewLines();
        QCOMPARE(lines.size(), 5 + 1 + 3);
        QCOMPARE(lines[5].mid(17, 15), QStringLiteral("      -12350.67"));
    }

    // Dates, Null fields of every type and amounts with their signs over the wire.
    void bankMovements()
    {
        reporttest::bankMovements(env_->server());
        QVERIFY(core::invokeMenuHandler(QStringLiteral("rep_bco")));
        repbco* w = core::existing<repbco>();
        QVERIFY(w);
        QCOMPARE(w->lt_bco1->itemText(1), QStringLiteral("002  BANCO DOS  0134-22-0000000002"));
        w->lt_bco1->setCurrentIndex(0);
        w->lt_bco2->setCurrentIndex(1);
        w->tx_desde->setDateFromCode(QDate(2026, 3, 4));
        w->tx_modo->setEditText(QStringLiteral("DETALLADO"));
        w->bt_emitir->click();
        QVERIFY2(ui::test::messages().empty(), qPrintable(testenv::messageTexts().join('|')));
        const QStringList lines = previewLines();
        QCOMPARE(lines.size(), 5 + 8 + 3);
        QCOMPARE(lines[5], QStringLiteral("001 BANCO UNO                     0102-11-1234567890                               1150.00"));
        QCOMPARE(lines[6], QStringLiteral("     04-03-2026  Saldo                                                             1000.00"));
        QCOMPARE(lines[8], QStringLiteral("     05-03-2026  Cheque      0000000003  PAGO DE PREMIOS DEL DIA CINCO             -100.00"));
        QCOMPARE(lines[10], QStringLiteral("     04-03-2026  Saldo                                                                   0"));
        QCOMPARE(lines[12], QStringLiteral("     05-03-2026  Débito      0000000004  COMISION                                    -5.00"));
        QCOMPARE(lines[14], QStringLiteral("                                                                TOTAL :            1157.00"));
    }
};

QTEST_MAIN(TestReportsOverTds)
#include "tst_reports_overtds.moc"
