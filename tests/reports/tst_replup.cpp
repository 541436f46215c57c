// The account report window against the stand-in: its criteria and their check, the five
// reports' lines, a lost connection, the reports beside the reconciliation windows, and the
// reports over the ODBC provider.
#include "reportfixture.h"
#include "reconciliation/reconfixture.h"
#include "reports/accountrows.h"
#include "reports/replup.h"

#include "core/dates.h"
#include "core/listwindow.h"
#include "core/notices.h"
#include "reconciliation/context.h"
#include "reconciliation/movdlp.h"
#include "reconciliation/movdlp_e.h"
#include "reconciliation/movlup.h"
#include "reconciliation/movmlp.h"
#include "reconciliation/movmlp_e.h"
#include "support/standin.h"
#include "support/tdsfixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace reporttest;
using namespace reports;

namespace {
constexpr qint64 kUnit = 100000000;
const QDate kDay(2026, 3, 5);
const QString kRefusal = QStringLiteral("Opciones no son válidas.          ");
const QString kLongPhone = QStringLiteral("0212-5551020 / 0414-5551020 / 0424-5551020 (SR. PEDRO RUBIO)");

qint64 units(double v) { return qint64(std::llround(v * double(kUnit))); }
QString iso(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
} // namespace

class TstReplup : public QObject {
    Q_OBJECT
    Fixture f;

    // An agency's movement of a day: 1 difference, 2 loan, 3 instalment.
    void movement(const QString& agency, const QDate& day, int type, double amount)
    {
        exec(f.server(), QStringLiteral("INSERT INTO account_movements (grp, codven, fecha, tipmov, concep, monto) "
                                        "VALUES ('B01', ?, ?, ?, 'PRUEBA', ?)"),
             {agency, iso(day), type, units(amount)});
    }
    void deposit(const QString& agency, const QString& number, double amount)
    {
        exec(f.server(), QStringLiteral("INSERT INTO bank_movements (grp, codbco, fecha, tipmov, nummov, concep, monto, codven) "
                                        "VALUES ('B01', '001', ?, 'DP', ?, 'DEPOSITO', ?, ?)"),
             {iso(kDay), number, units(amount), agency});
    }

    // On the day: 001 owes 150 (a loan of 200 the day before, a difference of 300 and an
    // instalment of 50), 020 owes 10; 002 (BANCO DOS) and 007 (no bank data) are owed 40 and 25.
    void accounts()
    {
        movement(QStringLiteral("001"), kDay.addDays(-1), 2, -200);
        movement(QStringLiteral("001"), kDay, 1, 300);
        movement(QStringLiteral("001"), kDay, 3, 50);
        movement(QStringLiteral("020"), kDay, 1, 10);
        deposit(QStringLiteral("002"), QStringLiteral("D-1"), 40);
        deposit(QStringLiteral("007"), QStringLiteral("D-2"), 25);
    }

    replup* open() { return f.open<replup>(QStringLiteral("rep_lup")); }

    static void criteria(replup* w, const QString& mode, const QDate& from, const QDate& to, const QString& first,
                         const QString& last)
    {
        choose(w->tx_modo, mode);
        w->tx_desde->setDateFromCode(from);
        w->tx_hasta->setDateFromCode(to);
        w->lt_vend1->setEditText(first);
        w->lt_vend2->setEditText(last);
    }
    static QStringList body(const QStringList& lines) { return lines.mid(5); }

    // The next list of a reconciliation window adds a row: `fill` fills its editor, which then saves.
    template <class List, class Editor, class Fill>
    static void addThrough(Fill fill)
    {
        ui::test::queueDialogAction([fill](QDialog* d) {
            auto* list = qobject_cast<List*>(d);
            if (!list) return d->reject();
            ui::test::queueDialogAction([fill](QDialog* e) {
                auto* editor = qobject_cast<Editor*>(e);
                if (!editor) return e->reject();
                fill(editor);
                editor->b_aceptar->click();
                if (editor->isVisible()) editor->reject();
            });
            list->b_incluir_Click();
            list->b_salir_Click();
        });
    }

private slots:
    void init()
    {
        f.start();
        reconciliation::resetContext();
        exec(f.server(), QStringLiteral("DELETE FROM account_movements"));
        exec(f.server(), QStringLiteral("DELETE FROM bank_movements"));
    }
    void cleanup()
    {
        f.stop();
        reconciliation::resetContext();
    }

    // ---- lines ----
    void headers_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("dates");
        QTest::addColumn<QString>("columns");
        const QDate next = kDay.addDays(1);
        QTest::newRow("accounts, several dates") << "CU" << next << "DESDE : 05-03-2026  HASTA : 06-03-2026"
            << "AGENCIA        FECHA                DEUDA          CUENTA     MOVIMIENTOS       DEPOSITOS           TOTAL";
        QTest::newRow("collections, one date always") << "CO" << next << "FECHA : 05-03-2026"
            << "AGENCIA                   TELEFONO                                                   TOTAL";
        QTest::newRow("payments") << "PA" << kDay << "FECHA : 05-03-2026"
            << "AGENCIA                   BANCO      CUENTA                                          TOTAL";
        QTest::newRow("loans, one date") << "PR" << kDay << "FECHA : 05-03-2026"
            << "AGENCIA                                                                                   SALDO";
        QTest::newRow("group account") << "PL" << next << "DESDE : 05-03-2026  HASTA : 06-03-2026"
            << "FECHA                      DEUDA           CUENTA      MOVIMIENTOS        DEPOSITOS            TOTAL";
    }
    void headers()
    {
        QFETCH(QString, code);
        QFETCH(QDate, to);
        QFETCH(QString, dates);
        QFETCH(QString, columns);
        const AccountReport* report = accountReport(code);
        QVERIFY(report);
        const QStringList head = accountReportHeader(*report, kDay, to);
        QCOMPARE(head.size(), 5);
        QCOMPARE(head[0], report->title);
        QCOMPARE(head[1], dates);
        QCOMPARE(head[2], QString(report->width, u'-'));
        QCOMPARE(head[3], columns);
        QCOMPARE(head[4], head[2]);
        QCOMPARE(int(columns.size()), report->width);
        QVERIFY(!accountReport(QStringLiteral("cu")));
        QVERIFY(!accountReport(QString()));
    }

    void accountLinesWithAndWithoutTotals()
    {
        const QList<AccountRow> rows = {
            {"001", "LA FORTUNA DEL ESTE", kDay, units(100), units(87.5), units(-10.5), units(50), units(127)},
            {"002", "EL TREBOL", kDay, 0, 0, 0, 0, units(5)},  // four zero figures: skipped, its total too
            {"003", "LA SUERTE", kDay, units(0.004), 0, QVariant(), 0, QVariant()},  // a Null is no "0": kept
        };
        const QStringList lines = {
            "001 LA FORTUNA 05-03-2026          100.00           87.50          -10.50           50.00          127.00",
            "003 LA SUERTE  05-03-2026               0               0                               0                "};
        const AccountLines one = accountLines(rows, true);
        QCOMPARE(one.body, lines);
        QCOMPARE(one.footer,
                 (QStringList{QString(105, u'-'),
                              "TOTALES :                          100.00           87.50          -10.50           50.00          127.00",
                              " "}));
        const AccountLines several = accountLines(rows, false);
        QCOMPARE(several.body, lines);
        QVERIFY(several.footer.isEmpty());
        QVERIFY(accountLines({rows[1]}, true).body.isEmpty());
    }

    void groupAccountLinesTurnEverySign()
    {
        const QList<AccountRow> rows = {
            {QVariant(), QVariant(), kDay, units(150), units(-20), 0, 0, units(130)},
            {QVariant(), QVariant(), kDay.addDays(1), 0, 0, 0, 0, units(7)},
        };
        const AccountLines out = groupAccountLines(rows);
        QCOMPARE(out.body, QStringList{"05-03-2026               -150.00            20.00                0                0          -130.00"});
        QVERIFY(out.footer.isEmpty());
    }

    void collectionLines()
    {
        const QList<CollectionRow> rows = {
            {"020", "LOS ANDES", kLongPhone, units(10)},
            {"001", "UNA AGENCIA CON NOMBRE LARGO", QVariant(), units(0.001)},  // formats "0": skipped
            {"002", "EL TREBOL", QVariant(), units(1234.5)},
        };
        const AccountLines out = reports::collectionLines(rows);
        QCOMPARE(out.body, (QStringList{
                               "020 LOS ANDES            0212-5551020 / 0414-5551020 / 0424-5551020 (SR. PE          10.00",
                               "002 EL TREBOL                                                                      1234.50"}));
        QCOMPARE(out.footer, (QStringList{QString(90, u'-'),
                                          "TOTAL :                                                                            1244.50",
                                          " "}));
    }

    void paymentLines()
    {
        const QList<PaymentRow> rows = {
            {"002", "EL TREBOL", "BANCO DOS", "0134-0000-22-0000000002-EXTRA-LARGA-123", units(40)},
            {"007", "SAN JOSE", QVariant(), QVariant(), units(25)},
            {"011", "TRES ESQUINAS", "BANCO UNO", "1", 0},
        };
        const AccountLines out = reports::paymentLines(rows);
        QCOMPARE(out.body, (QStringList{
                               "002 EL TREBOL             BANCO DOS  0134-0000-22-0000000002-EXTRA-LARGA             40.00",
                               "007 SAN JOSE                                                                         25.00"}));
        QCOMPARE(out.footer[1], QStringLiteral("TOTAL :                                                                              65.00"));
    }

    void loanLines()
    {
        const QList<LoanRow> rows = {
            {"001", "LA FORTUNA", "P", kDay.addDays(-1), units(-200), 0},
            {"001", "LA FORTUNA", "C", kDay, units(50), 0},
            {"001", "LA FORTUNA", "S", kDay, units(-150), 1},
            {"002", "EL TREBOL", "C", kDay, units(0.001), 1},  // formats "0": skipped, not summed
            {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
            {"006", "MI NEGOCIO", "X", kDay, units(25), 1},
        };
        const AccountLines out = reports::loanLines(rows);
        QCOMPARE(out.body,
                 (QStringList{"001  LA FORTUNA                         Préstamo            04-03-2026                  -200.00",
                              "001  LA FORTUNA                         Cuota               05-03-2026                    50.00",
                              "001  LA FORTUNA                         Saldo               05-03-2026                  -150.00",
                              QString(95, u' '),
                              "006  MI NEGOCIO                         Saldo               05-03-2026                    25.00"}));
        QCOMPARE(out.footer, (QStringList{QString(95, u'-'),
                                          "TOTAL :                                                                                 -125.00",
                                          " "}));
    }

    void anAmountWiderThanItsColumnIsWrittenWhole()
    {
        const qint64 huge = -9000000000000000000LL;  // -90000000000.00: 15 characters
        const AccountLines out = reports::collectionLines({{"001", "X", "1", huge}});
        QVERIFY(out.body[0].endsWith(QStringLiteral(" -90000000000.00")));
        QCOMPARE(out.body[0].left(76), QStringLiteral("001 X                    1") + QString(50, u' '));
    }

    // ---- the window ----
    void optionCheck_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("days");  // the last date after the first
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("built");
        const QString a = QStringLiteral("001  LA FORTUNA"), b = QStringLiteral("002  EL TREBOL");
        QTest::newRow("CU one date, all agencies") << "CUENTAS" << 0 << "" << "" << true;
        QTest::newRow("CU two dates, all agencies") << "CUENTAS" << 1 << "" << "" << false;
        QTest::newRow("CU two dates, one agency") << "CUENTAS" << 1 << a << a << true;
        QTest::newRow("CU two dates, two agencies") << "CUENTAS" << 1 << a << b << false;
        QTest::newRow("CU two dates, first only") << "CUENTAS" << 1 << a << "" << false;
        QTest::newRow("CU two dates, last only") << "CUENTAS" << 1 << "" << a << false;
        QTest::newRow("CO one date") << "COBRANZAS" << 0 << a << b << true;
        QTest::newRow("CO two dates") << "COBRANZAS" << 1 << a << a << false;
        QTest::newRow("PA one date") << "PAGOS" << 0 << "" << "" << true;
        QTest::newRow("PA two dates") << "PAGOS" << 1 << "" << "" << false;
        QTest::newRow("PR two dates, all agencies") << "PRESTAMOS" << 1 << "" << "" << true;
        QTest::newRow("PR one date, two agencies") << "PRESTAMOS" << 0 << a << b << true;
        QTest::newRow("PL two dates, agencies ignored") << "PLEXA" << 1 << a << b << true;
    }
    void optionCheck()
    {
        QFETCH(QString, mode);
        QFETCH(int, days);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(bool, built);
        accounts();
        replup* w = open();
        QVERIFY(w);
        // The day before leaves a report in the preview.
        criteria(w, QStringLiteral("PLEXA"), kDay.addDays(-1), kDay.addDays(-1), QString(), QString());
        w->bt_emitir->click();
        const QStringList before = previewLines();
        QCOMPARE(before.value(1), QStringLiteral("FECHA : 04-03-2026"));

        criteria(w, mode, kDay, kDay.addDays(days), first, last);
        const AccountReport* report = accountReport(mode.left(2));
        QVERIFY(report);
        f.server().clearCounters();
        ui::test::clearMessages();
        w->bt_emitir->click();
        QCOMPARE(w->optionsRefused(), !built);
        if (built) {
            QVERIFY(ui::test::messages().empty());
            QCOMPARE(f.server().executions(report->procedure), 1);
            QCOMPARE(previewLines().value(0), report->title);
        } else {
            EXPECT_ONE_MESSAGE(kRefusal, ui::Icon::Warning);
            QCOMPARE(f.server().executions(report->procedure), 0);
            QCOMPARE(previewLines(), before);
            ui::test::clearMessages();
            w->bt_imprimir->click();
            EXPECT_ONE_MESSAGE(kRefusal, ui::Icon::Warning);
            QVERIFY(printing::test::jobs().isEmpty());
        }
    }

    void anUnknownModeIsRefusedWithoutAWord()
    {
        accounts();
        replup* w = open();
        QVERIFY(w);
        w->tx_modo->setEditText(QStringLiteral("cuentas"));
        f.server().clearCounters();
        w->bt_emitir->click();
        QVERIFY(w->optionsRefused());
        QVERIFY(ui::test::messages().empty());
        QVERIFY(previewLines().isEmpty());
        QCOMPARE(f.server().executions(QStringLiteral("repluv")), 0);
    }

    void opensWithItsCriteriaAndTheBankBoxOnlyForPayments()
    {
        replup* w = open();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Reporte - Cuadre de Cuentas"));
        QCOMPARE(comboItems(w->tx_modo), (QStringList{"CUENTAS", "COBRANZAS", "PAGOS", "PRESTAMOS", "PLEXA"}));
        QCOMPARE(w->tx_modo->currentText(), QStringLiteral("CUENTAS"));
        QCOMPARE(w->tx_desde->date(), kDay);
        QCOMPARE(w->tx_hasta->date(), kDay);
        QVERIFY(w->lt_vend1->itemText(0).startsWith(QStringLiteral("001  LA FORTUNA ")));
        QCOMPARE(comboItems(w->lt_vend1), comboItems(w->lt_vend2));
        QVERIFY(w->lt_vend1->currentText().isEmpty());
        QVERIFY(!w->tx_banc->isEnabled());

        for (const QString& mode : comboItems(w->tx_modo)) {
            choose(w->tx_modo, mode);
            QCOMPARE(w->tx_banc->isEnabled(), mode == QLatin1String("PAGOS"));
        }
        choose(w->tx_modo, QStringLiteral("PAGOS"));
        w->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w->window()));
        w->tx_banc->setFocus();
        QTest::keyClicks(w->tx_banc, "banco dos y mas");
        QCOMPARE(w->tx_banc->text(), QStringLiteral("BANCO DOS "));
        choose(w->tx_modo, QStringLiteral("PAGOS"));
        QCOMPARE(w->tx_banc->text(), QStringLiteral("BANCO DOS "));  // choosing PAGOS again keeps it
        choose(w->tx_modo, QStringLiteral("PRESTAMOS"));
        QVERIFY(!w->tx_banc->isEnabled());
        QVERIFY(w->tx_banc->text().isEmpty());
        testenv::grabTo(w, QStringLiteral("replup"));
    }

    void aLostConnectionBuildsNothing()
    {
        accounts();
        replup* w = open();
        QVERIFY(w);
        w->bt_emitir->click();
        const QStringList shown = previewLines();
        QVERIFY(!shown.isEmpty());
        criteria(w, QStringLiteral("PRESTAMOS"), kDay, kDay, QString(), QString());
        f.server().failNext(2, server::FailMode::BeforeServer);
        ui::test::clearMessages();
        w->bt_imprimir->click();
        EXPECT_ONE_MESSAGE(QStringLiteral("No hay conexión con el servidor.          "), ui::Icon::Critical);
        QCOMPARE(core::connectionLost, 1);
        QVERIFY(!w->optionsRefused());
        QVERIFY(printing::test::jobs().isEmpty());
        QCOMPARE(previewLines(), shown);
        QCOMPARE(core::reportHeader.value(0), QStringLiteral("REPORTE CUADRE DE CUENTAS"));
    }

    void openedWithoutTheServer()
    {
        f.server().failNext(2, server::FailMode::BeforeServer);
        replup* w = open();
        QVERIFY(w);
        QCOMPARE(w->lt_vend1->count(), 0);
        QCOMPARE(w->tx_modo->count(), 0);
        QVERIFY(w->tx_banc->isEnabled());
        ui::test::clearMessages();
        w->bt_emitir->click();  // no mode: nothing built, nothing said
        QVERIFY(ui::test::messages().empty());
        QVERIFY(w->optionsRefused());
    }

    void accountsOfOneDayAndOfSeveral()
    {
        accounts();
        replup* w = open();
        QVERIFY(w);
        w->bt_emitir->click();
        QStringList lines = previewLines();
        QCOMPARE(lines.mid(0, 2), (QStringList{"REPORTE CUADRE DE CUENTAS", "FECHA : 05-03-2026"}));
        testenv::grabTo(core::existing<core::ReportPreview>(), QStringLiteral("replup_preview"));
        // 001: a debt of -200, movements 350; 002 and 007 deposits; 020 a difference.
        QCOMPARE(body(lines),
                 (QStringList{
                     "001 LA FORTUNA 05-03-2026         -200.00               0          350.00               0          150.00",
                     "002 EL TREBOL  05-03-2026               0               0               0           40.00          -40.00",
                     "007 SAN JOSE   05-03-2026               0               0               0           25.00          -25.00",
                     "020 LOS ANDES  05-03-2026               0               0           10.00               0           10.00",
                     QString(105, u'-'),
                     "TOTALES :                         -200.00               0          360.00           65.00           95.00",
                     " "}));

        // One agency over three days: a line a day from its first figures, no totals.
        criteria(w, QStringLiteral("CUENTAS"), kDay.addDays(-3), kDay.addDays(1), QStringLiteral("001  LA FORTUNA"),
                 QStringLiteral("001"));
        w->bt_emitir->click();
        lines = previewLines();
        QCOMPARE(lines[1], QStringLiteral("DESDE : 02-03-2026  HASTA : 06-03-2026"));
        QCOMPARE(body(lines),
                 (QStringList{
                     "001 LA FORTUNA 04-03-2026               0               0         -200.00               0         -200.00",
                     "001 LA FORTUNA 05-03-2026         -200.00               0          350.00               0          150.00",
                     "001 LA FORTUNA 06-03-2026          150.00               0               0               0          150.00",
                     ""}));

        // Every row filtered out: the header and one empty line, not "No hay información.".
        criteria(w, QStringLiteral("CUENTAS"), kDay.addDays(-1), kDay.addDays(-1), QStringLiteral("002"), QStringLiteral("002"));
        w->bt_emitir->click();
        QVERIFY(ui::test::messages().empty());
        QCOMPARE(body(previewLines()), (QStringList{"", QString(105, u'-'),
                 "TOTALES :                               0               0               0               0               0", " "}));

        // Nothing before the group's first figures: no rows at all.
        criteria(w, QStringLiteral("CUENTAS"), QDate(2026, 1, 1), QDate(2026, 1, 1), QString(), QString());
        w->bt_emitir->click();
        EXPECT_ONE_MESSAGE(core::notice::noData, ui::Icon::Information);
    }

    void groupCollectionsPaymentsAndLoans()
    {
        accounts();
        replup* w = open();
        QVERIFY(w);
        criteria(w, QStringLiteral("PLEXA"), kDay, kDay.addDays(1), QString(), QString());
        w->bt_emitir->click();
        QCOMPARE(body(previewLines()),
                 (QStringList{"05-03-2026                200.00                0          -360.00           -65.00           -95.00",
                              "06-03-2026                -95.00                0                0                0           -95.00",
                              ""}));

        criteria(w, QStringLiteral("COBRANZAS"), kDay, kDay, QString(), QString());
        w->bt_emitir->click();
        QCOMPARE(body(previewLines()),
                 (QStringList{"001 LA FORTUNA           0212-5551001                                               150.00",
                              "020 LOS ANDES            0212-5551020 / 0414-5551020 / 0424-5551020 (SR. PE          10.00",
                              QString(90, u'-'),
                              "TOTAL :                                                                             160.00",
                              " "}));

        criteria(w, QStringLiteral("PAGOS"), kDay, kDay, QStringLiteral("002"), QString());
        w->bt_emitir->click();
        QCOMPARE(body(previewLines()).mid(0, 2),
                 (QStringList{"002 EL TREBOL             BANCO DOS  0134-0000-22-0000000002                         40.00",
                              "007 SAN JOSE                                                                         25.00"}));
        QCOMPARE(previewLines().value(previewLines().size() - 2),
                 QStringLiteral("TOTAL :                                                                              65.00"));

        // The bank text: a prefix, in capitals, its wildcard characters taken literally.
        w->tx_banc->setText(QStringLiteral("banco d"));
        w->bt_emitir->click();
        QCOMPARE(body(previewLines()).size(), 1 + 3);
        QVERIFY(body(previewLines())[0].startsWith(QStringLiteral("002 EL TREBOL")));
        w->tx_banc->setText(QStringLiteral("%"));
        w->bt_emitir->click();
        EXPECT_ONE_MESSAGE(core::notice::noData, ui::Icon::Information);
        ui::test::clearMessages();

        criteria(w, QStringLiteral("PRESTAMOS"), kDay.addDays(-1), kDay, QString(), QString());
        w->bt_emitir->click();
        QCOMPARE(body(previewLines()),
                 (QStringList{"001  LA FORTUNA                         Préstamo            04-03-2026                  -200.00",
                              "001  LA FORTUNA                         Cuota               05-03-2026                    50.00",
                              "001  LA FORTUNA                         Saldo               05-03-2026                  -150.00",
                              QString(95, u'-'),
                              "TOTAL :                                                                                 -150.00",
                              " "}));
        // Printed at the size a 95-column report fits.
        w->bt_imprimir->click();
        QCOMPARE(int(printing::test::jobs().size()), 1);
        QCOMPARE(printing::test::jobs().front().pointSize, 9.0);
    }

    void onlyTheSessionsGroup()
    {
        accounts();
        exec(f.server(), QStringLiteral("INSERT INTO account_movements (grp, codven, fecha, tipmov, concep, monto) "
                                        "VALUES ('B02', '001', ?, 2, 'NORTE', ?)"),
             {iso(kDay), units(-999)});
        core::groupCode = QStringLiteral("B02");  // whatever the client sends
        replup* w = open();
        QVERIFY(w);
        QVERIFY(w->lt_vend1->itemText(0).startsWith(QStringLiteral("001  LA FORTUNA ")));
        criteria(w, QStringLiteral("PRESTAMOS"), kDay.addDays(-1), kDay, QString(), QString());
        w->bt_emitir->click();
        QVERIFY(!previewLines().join(u'\n').contains(QStringLiteral("999")));
        QCOMPARE(body(previewLines()).size(), 3 + 3);
        exec(f.server(), QStringLiteral("INSERT INTO account_movements (grp, codven, fecha, tipmov, concep, monto) "
                                        "VALUES ('B02', '002', ?, 1, 'NORTE', ?)"),
             {iso(kDay), units(-999)});
        for (const QString& mode : {QStringLiteral("CUENTAS"), QStringLiteral("COBRANZAS"), QStringLiteral("PAGOS")}) {
            criteria(w, mode, kDay, kDay, QString(), QString());
            w->bt_emitir->click();
            QVERIFY(!previewLines().join(u'\n').contains(QStringLiteral("999")));
            QVERIFY(body(previewLines()).value(0).startsWith(mode == QLatin1String("PAGOS") ? QStringLiteral("002 EL TREBOL ")
                                                                                          : QStringLiteral("001 LA FORTUNA ")));
        }
    }

    // The report and the reconciliation list give every agency the same figures, day by day.
    void agreesWithTheReconciliationListForEveryAgency()
    {
        accounts();
        f.ticket(QStringLiteral("B01"), QStringLiteral("002"), iso(kDay), QStringLiteral("000001"), QStringLiteral("10:00:00"),
                 QStringLiteral("01"), 0, 0, 0, {{"001", "TP", "123", 100 * kUnit}});
        const auto figures = [](core::Call& c) {
            QMap<QString, QVariantList> out;
            while (c.next())
                out.insert(c.text(QStringLiteral("codven")).trimmed(),
                           {c.field(QStringLiteral("deuda")), c.field(QStringLiteral("cuenta")),
                            c.field(QStringLiteral("movimiento")), c.field(QStringLiteral("deposito")),
                            c.field(QStringLiteral("total"))});
            return out;
        };
        for (const QDate& day : {kDay.addDays(-1), kDay, kDay.addDays(2)}) {
            core::Call list(QStringLiteral("dspluv"));
            list.in(QStringLiteral("p1"), db::DataType::Char, 10, iso(day))
                .in(QStringLiteral("p2"), db::DataType::Char, 3, QVariant())
                .in(QStringLiteral("p3"), db::DataType::Char, 3, core::groupCode);
            QVERIFY(list.run());
            core::Call report(QStringLiteral("repluv"));
            report.in(QStringLiteral("p1"), db::DataType::Date, iso(day))
                .in(QStringLiteral("p2"), db::DataType::Date, iso(day))
                .in(QStringLiteral("p3"), db::DataType::Char, 3, QVariant())
                .in(QStringLiteral("p4"), db::DataType::Char, 3, QVariant())
                .in(QStringLiteral("p5"), db::DataType::Char, 3, core::groupCode);
            QVERIFY(report.run());
            const QMap<QString, QVariantList> expected = figures(list);
            QCOMPARE(expected.keys(), testenv::agencyCodes(f.server()));
            QCOMPARE(figures(report), expected);
        }
    }

    // A movement and a deposit saved through the reconciliation windows: the report of that
    // agency and day shows the list's figures, and the loans report lists the loan.
    void agreesWithTheReconciliationWindows()
    {
        movement(QStringLiteral("002"), kDay.addDays(-1), 1, 3);
        QVERIFY(core::invokeMenuHandler(QStringLiteral("mov_lup")));
        auto* list = core::existing<reconciliation::movlup>();
        QVERIFY(list);
        QVERIFY(QTest::qWaitForWindowExposed(list));
        QVERIFY(recontest::selectAgency(list, QStringLiteral("002")));

        addThrough<reconciliation::movmlp, reconciliation::movmlp_e>([](reconciliation::movmlp_e* ed) {
            ed->tx_tipo->setEditText(QStringLiteral("PRESTAMO"));
            ed->tx_monto->setText(QStringLiteral("120"));
        });
        list->b_movim_Click();
        addThrough<reconciliation::movdlp, reconciliation::movdlp_e>([](reconciliation::movdlp_e* ed) {
            ed->tx_codbco->setEditText(QStringLiteral("002"));
            ed->tx_tipmov->setCurrentIndex(ed->tx_tipmov->findText(QStringLiteral("DP")));
            ed->tx_nummov->setText(QStringLiteral("DP-7"));
            ed->tx_monto->setText(QStringLiteral("20.25"));
        });
        list->b_depot_Click();
        QCOMPARE(testenv::scalar(f.server(), "SELECT COUNT(*) FROM account_movements WHERE codven = '002' AND tipmov = 2").toInt(), 1);
        QCOMPARE(testenv::scalar(f.server(), "SELECT COUNT(*) FROM bank_movements WHERE codven = '002'").toInt(), 1);
        const QTreeWidgetItem* row = list->lista->currentItem();
        QVERIFY(row && row->text(0).startsWith(QStringLiteral("002")));
        QStringList figures;
        for (int c = 1; c <= 5; ++c) figures << row->text(c);
        QCOMPARE(figures, (QStringList{"3.00", "0", "-120.00", "20.25", "-137.25"}));

        replup* w = open();
        QVERIFY(w);
        criteria(w, QStringLiteral("CUENTAS"), kDay, kDay, QStringLiteral("002"), QStringLiteral("002"));
        w->bt_emitir->click();
        const QString line = previewLines().value(5);
        QVERIFY(line.startsWith(QStringLiteral("002 EL TREBOL  05-03-2026")));
        QStringList reported;
        for (int i = 0; i < 5; ++i) reported << line.mid(27 + 16 * i, 14).trimmed();
        QCOMPARE(reported, figures);

        criteria(w, QStringLiteral("PRESTAMOS"), kDay, kDay, QString(), QString());
        w->bt_emitir->click();
        QCOMPARE(previewLines().value(5),
                 QStringLiteral("002  EL TREBOL                          Préstamo            05-03-2026                  -120.00"));
    }

    void overTheOdbcProvider()
    {
        accounts();
        testenv::TdsFixture tds(*f.env);
        tds.logIn(QStringLiteral("B01"), QStringLiteral("BANCA DEMO"));
        core::workDate = kDay;
        replup* w = open();
        QVERIFY(w);
        w->bt_emitir->click();
        QCOMPARE(previewLines().value(5),
                 QStringLiteral("001 LA FORTUNA 05-03-2026         -200.00               0          350.00               0          150.00"));
        // Null bank data and a bound bank text over the wire.
        criteria(w, QStringLiteral("PAGOS"), kDay, kDay, QString(), QString());
        w->bt_emitir->click();
        QCOMPARE(previewLines().value(6),
                 QStringLiteral("007 SAN JOSE                                                                         25.00"));
        w->tx_banc->setText(QStringLiteral("BANCO_"));
        w->bt_emitir->click();
        EXPECT_ONE_MESSAGE(core::notice::noData, ui::Icon::Information);
        ui::test::clearMessages();
        w->tx_banc->setText(QStringLiteral("banco d"));
        w->bt_emitir->click();
        QVERIFY(previewLines().value(5).startsWith(QStringLiteral("002 EL TREBOL")));
        QCOMPARE(previewLines().value(6), QString(90, u'-'));
        QCOMPARE(core::connectionLost, 0);
        QVERIFY(ui::test::messages().empty());
    }
};

QTEST_MAIN(TstReplup)
#include "tst_replup.moc"
