// The bank movements report: its lines as a table, and the window against the stand-in.
#include "reportfixture.h"
#include "reports/bankrows.h"
#include "reports/repbco.h"
#include "banking/movbco.h"

#include "core/dates.h"
#include "core/notices.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

using namespace reporttest;
using namespace reports;

Q_DECLARE_METATYPE(reports::BankReportRow)

namespace {
constexpr qint64 kUnit = 100000000;
const QVariant kNull;

QString blanks(int n) { return QString(n, u' '); }

// The lines of bankMovements' rows over the 4th and the 5th of March, accounts 001
// to 002.
const QString kAccount1 = QStringLiteral(
    "001 BANCO UNO                     0102-11-1234567890                               1150.00");
const QString kAccount2 = QStringLiteral(
    "002 BANCO DOS                     0134-22-0000000002                                  7.00");
const QStringList kDetail = {
    kAccount1,
    QStringLiteral("     04-03-2026  Saldo                                                             1000.00"),
    QStringLiteral("     04-03-2026  Depósito    0000000002  DEPOSITO AGENCIA 001                       250.00"),
    QStringLiteral("     05-03-2026  Cheque      0000000003  PAGO DE PREMIOS DEL DIA CINCO             -100.00"),
    kAccount2,
    QStringLiteral("     04-03-2026  Saldo                                                                   0"),
    QStringLiteral("     05-03-2026  Crédito     0000000005  INTERESES                                   12.00"),
    QStringLiteral("     05-03-2026  Débito      0000000004  COMISION                                    -5.00"),
};
const QString kRule(90, u'-');
const QString kLongBankName = QStringLiteral("BANCO NACIONAL DE CREDITO Y AHORRO DEL ESTADO LARA");
const QString kLongAccount = QStringLiteral("CUENTA CORRIENTE 0191-1212-12-0000000012");
const QString kColumns = QStringLiteral(
    "BANCO                             CUENTA                                             SALDO");
const QStringList kFooter = {
    kRule, QStringLiteral("                                                                TOTAL :            1157.00"),
    QStringLiteral(" ")};
} // namespace

class TstRepbco : public QObject {
    Q_OBJECT
    Fixture f;

    // The window with the range 001 to 002 from the 4th to the 5th of March.
    repbco* openWithRange()
    {
        bankMovements(f.server());
        auto* w = f.open<repbco>(QStringLiteral("rep_bco"));
        if (!w || !leaveBox(w->lt_bco1, QStringLiteral("001")) || !leaveBox(w->lt_bco2, QStringLiteral("002"))) return nullptr;
        w->tx_desde->setDateFromCode(QDate(2026, 3, 4));
        return w;
    }

    // Account 012 under a name longer than the report's column for it.
    // Account 012 under a name and an account text longer than the report's columns.
    void longBankName()
    {
        exec(f.server(), QStringLiteral("UPDATE bank_accounts SET nombco = ?, ctabco = ? WHERE grp = 'B01' AND codbco = '012'"),
             {kLongBankName, kLongAccount});
    }

private slots:
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    // ---- lines ----
    void kindTexts_data()
    {
        QTest::addColumn<QVariant>("tipo");
        QTest::addColumn<QString>("text");
        QTest::newRow("deposit") << QVariant(QStringLiteral("DP")) << QStringLiteral("Depósito  ");
        QTest::newRow("credit note") << QVariant(QStringLiteral("NC")) << QStringLiteral("Crédito   ");
        QTest::newRow("cheque") << QVariant(QStringLiteral("CH")) << QStringLiteral("Cheque    ");
        QTest::newRow("debit note") << QVariant(QStringLiteral("ND")) << QStringLiteral("Débito    ");
        QTest::newRow("a balance") << QVariant(QStringLiteral("SA")) << QStringLiteral("Saldo") + blanks(44);
        QTest::newRow("lower case is a balance") << QVariant(QStringLiteral("dp")) << QStringLiteral("Saldo") + blanks(44);
        QTest::newRow("null") << kNull << QString();
    }
    void kindTexts()
    {
        QFETCH(QVariant, tipo);
        QFETCH(QString, text);
        QCOMPARE(bankKindText(tipo), text);
    }

    void lines_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<BankReportRow>("row");
        QTest::addColumn<QString>("line");
        const QVariant name = QStringLiteral("BANCO UNO"), account = QStringLiteral("0102-11");
        const QVariant day = QDate(2026, 3, 5);
        // Fields as a server that trims them sends them: the client pads them.
        QTest::newRow("account, summary")
            << 0 << BankReportRow{QStringLiteral("001"), name, account, kNull, kNull, kNull, kNull, 1150 * kUnit, 1}
            << QStringLiteral("001 BANCO UNO                     0102-11                                          1150.00");
        QTest::newRow("account, detail")
            << 1 << BankReportRow{QStringLiteral("001"), name, account, kNull, kNull, kNull, kNull, -3 * kUnit / 2, 1}
            << QStringLiteral("001 BANCO UNO                     0102-11                                            -1.50");
        // Blank-padded and longer than their columns: cut.
        QTest::newRow("account, long name and account")
            << 0
            << BankReportRow{QStringLiteral("012"), kLongBankName.leftJustified(60),
                             QStringLiteral("CUENTA CORRIENTE 0191-1212-12-0000000012"), kNull, kNull, kNull, kNull, 0, 1}
            << QStringLiteral("012 BANCO NACIONAL DE CREDITO Y   CUENTA CORRIENTE 0191-1212-1                           0");
        QTest::newRow("account, Null account, summary: its blanks")
            << 0 << BankReportRow{QStringLiteral("001"), name, kNull, kNull, kNull, kNull, kNull, 7 * kUnit, 1}
            << QStringLiteral("001 BANCO UNO                                                                         7.00");
        QTest::newRow("account, Null account, detail: no room")
            << 1 << BankReportRow{QStringLiteral("001"), name, kNull, kNull, kNull, kNull, kNull, 7 * kUnit, 1}
            << QStringLiteral("001 BANCO UNO                                             7.00");
        QTest::newRow("movement")
            << 1
            << BankReportRow{kNull, kNull, kNull, day, QStringLiteral("CH"), QStringLiteral("3         "),
                             QStringLiteral("PAGO DE PREMIOS DEL DIA CINCO DE MARZO"), -100 * kUnit, 0}
            << QStringLiteral("     05-03-2026  Cheque      3           PAGO DE PREMIOS DEL DIA CINCO             -100.00");
        QTest::newRow("movement, date as text, long number")
            << 1
            << BankReportRow{kNull, kNull, kNull, QStringLiteral("2026-03-05 00:00:00"), QStringLiteral("DP"),
                             QStringLiteral("12345678901234"), QStringLiteral("DEPOSITO"), 250 * kUnit, 0}
            << QStringLiteral("     05-03-2026  Depósito    1234567890  DEPOSITO                                   250.00");
        QTest::newRow("balance")
            << 1 << BankReportRow{kNull, kNull, kNull, day, QStringLiteral("SA"), kNull, kNull, 1000 * kUnit, 0}
            << QStringLiteral("     05-03-2026  Saldo                                                             1000.00");
        QTest::newRow("balance, Null amount: blanks")
            << 1 << BankReportRow{kNull, kNull, kNull, day, QStringLiteral("SA"), kNull, kNull, kNull, 0}
            << QStringLiteral("     05-03-2026  Saldo") + blanks(68);
        QTest::newRow("Null kind: nothing between its blanks")
            << 1 << BankReportRow{kNull, kNull, kNull, day, kNull, QStringLiteral("9"), QStringLiteral("X"), 1 * kUnit, 0}
            << QStringLiteral("     05-03-2026    9           X                                            1.00");
        QTest::newRow("amount wider than its column: whole")
            << 1 << BankReportRow{kNull, kNull, kNull, day, QStringLiteral("SA"), kNull, kNull, 1e25, 0}
            << QStringLiteral("     05-03-2026  Saldo") + blanks(50) + QStringLiteral("100000000000000000.00");
    }
    void lines()
    {
        QFETCH(int, mode);
        QFETCH(BankReportRow, row);
        QFETCH(QString, line);
        QCOMPARE(bankReportLine(mode, row), line);
    }

    void total()
    {
        BankReportSum sum;
        const auto row = [](const QVariant& monto, const QVariant& control) {
            return BankReportRow{kNull, kNull, kNull, kNull, kNull, kNull, kNull, monto, control};
        };
        sum.add(row(1150 * kUnit, 1));
        sum.add(row(7 * kUnit, QStringLiteral("1 ")));
        sum.add(row(kNull, 1));              // a Null amount adds 0
        sum.add(row(1000 * kUnit, 0));       // balances and movements are not summed
        sum.add(row(-100 * kUnit, kNull));
        sum.add(row(5 * kUnit, 2));
        QCOMPARE(sum.total, 1157 * kUnit);
        QCOMPARE(bankReportFooter(sum.total), kFooter);
        QCOMPARE(bankReportFooter(0)[1], blanks(64) + QStringLiteral("TOTAL : ") + blanks(17) + u'0');
    }

    void header()
    {
        QCOMPARE(bankReportHeader(QDate(2026, 3, 5), QDate(2026, 3, 5)),
                 QStringList({QStringLiteral("REPORTE MOVIMIENTOS BANCARIOS"), QStringLiteral("FECHA : 05-03-2026"), kRule,
                              kColumns, kRule}));
        QCOMPARE(bankReportHeader(QDate(2026, 3, 4), QDate(2026, 3, 5))[1],
                 QStringLiteral("DESDE : 04-03-2026  HASTA : 05-03-2026"));
        // Dates compare as dates: a range across a year end is a range.
        QCOMPARE(bankReportHeader(QDate(2025, 12, 31), QDate(2026, 1, 1))[1],
                 QStringLiteral("DESDE : 31-12-2025  HASTA : 01-01-2026"));
    }

    void modes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::newRow("RESUMIDO") << QStringLiteral("RESUMIDO") << 0;
        QTest::newRow("DETALLADO") << QStringLiteral("DETALLADO") << 1;
        QTest::newRow("DETALLADO with blanks") << QStringLiteral(" DETALLADO  ") << 1;
        QTest::newRow("lower case") << QStringLiteral("detallado") << 0;
        QTest::newRow("other text") << QStringLiteral("DETALLE") << 0;
        QTest::newRow("empty") << QString() << 0;
    }
    void modes()
    {
        QFETCH(QString, text);
        QFETCH(int, mode);
        QCOMPARE(bankReportMode(text), mode);
    }

    // ---- the window ----
    void opening()
    {
        longBankName();
        auto* w = f.open<repbco>(QStringLiteral("rep_bco"));
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Reporte - Movimientos Bancarios"));
        const QStringList items = comboItems(w->lt_bco1);
        QCOMPARE(items.size(), 12);
        QCOMPARE(items[0], QStringLiteral("001  BANCO UNO  0102-11-1234567890"));
        QCOMPARE(items[11],
                 QStringLiteral("012  ") + kLongBankName + QStringLiteral("  ") + kLongAccount);
        QCOMPARE(comboItems(w->lt_bco2), items);
        QVERIFY(w->lt_bco1->currentText().isEmpty());
        QVERIFY(w->lt_bco2->currentText().isEmpty());
        QCOMPARE(comboItems(w->tx_modo), QStringList({QStringLiteral("RESUMIDO"), QStringLiteral("DETALLADO")}));
        QCOMPARE(w->tx_modo->currentText(), QStringLiteral("RESUMIDO"));
        QCOMPARE(w->tx_desde->date(), QDate(2026, 3, 5));
        QCOMPARE(w->tx_hasta->date(), QDate(2026, 3, 5));

        // Typed codes: in capitals, matched with the items when the box is left.
        QVERIFY(leaveBox(w->lt_bco1, QStringLiteral("004x")));
        QCOMPARE(w->lt_bco1->currentText(), QStringLiteral("004  BANCO FOMENTO  0128-44-0000000004"));
        QVERIFY(leaveBox(w->lt_bco2, QStringLiteral("012")));
        QCOMPARE(w->lt_bco2->currentIndex(), 11);
        QCOMPARE(w->lt_bco2->lineEdit()->cursorPosition(), 0);  // a long item shows its code
        QVERIFY(leaveBox(w->lt_bco2, QStringLiteral("99")));
        QVERIFY(w->lt_bco2->currentText().isEmpty());
    }

    void summaryAndDetail()
    {
        repbco* w = openWithRange();
        QVERIFY(w);
        w->bt_emitir->click();
        QVERIFY(ui::test::messages().empty());
        const QStringList head = {QStringLiteral("REPORTE MOVIMIENTOS BANCARIOS"),
                                  QStringLiteral("DESDE : 04-03-2026  HASTA : 05-03-2026"), kRule, kColumns, kRule};
        const QStringList summary = {kAccount1, kAccount2};
        QCOMPARE(previewLines(), head + summary + kFooter);

        // The detail: each account's row, its opening balance and its movements; only the
        // account rows make the total.
        w->tx_modo->setEditText(QStringLiteral("DETALLADO"));
        w->bt_emitir->click();
        QCOMPARE(previewLines(), head + kDetail + kFooter);

        // Printed on a portrait page at 10 points: the report is 90 columns wide.
        w->bt_imprimir->click();
        QCOMPARE(int(printing::test::jobs().size()), 1);
        QCOMPARE(printing::test::jobs().front().pointSize, 10.0);
        QVERIFY(printing::test::jobs().front().pages.front().contains(kDetail[3]));
    }

    void oneDateAndOpenRange()
    {
        bankMovements(f.server());
        longBankName();
        auto* w = f.open<repbco>(QStringLiteral("rep_bco"));
        QVERIFY(w);
        w->bt_emitir->click();
        const QStringList lines = previewLines();
        QCOMPARE(lines[1], QStringLiteral("FECHA : 05-03-2026"));
        // Both boxes empty: every account of the group, in code order, and never another
        // group's (the other group also has an account 001).
        QCOMPARE(lines.size(), 5 + 12 + 3);
        QCOMPARE(lines[5], kAccount1);
        QVERIFY(lines[16].startsWith(QStringLiteral("012 BANCO NACIONAL DE CREDITO Y   CUENTA CORRIENTE 0191-1212-1  ")));
        QVERIFY(!lines.join(u'\n').contains(QStringLiteral("NORTE")));

        // Only the first end of the range.
        QVERIFY(leaveBox(w->lt_bco1, QStringLiteral("011")));
        w->bt_emitir->click();
        QCOMPARE(previewLines().size(), 5 + 2 + 3);
    }

    void otherGroupCodeSent()
    {
        bankMovements(f.server());
        // The session's group answers, whatever group code the call carries.
        core::Call c(QStringLiteral("repbco"));
        c.in(QStringLiteral("p1"), db::DataType::Date, QStringLiteral("2026-03-04"))
            .in(QStringLiteral("p2"), db::DataType::Date, QStringLiteral("2026-03-05"))
            .in(QStringLiteral("p3"), db::DataType::Char, 3, QStringLiteral("001"))
            .in(QStringLiteral("p4"), db::DataType::Char, 3, QStringLiteral("001"))
            .in(QStringLiteral("p5"), db::DataType::Integer, 0)
            .in(QStringLiteral("p6"), db::DataType::Char, 3, QStringLiteral("B02"));
        QVERIFY(c.run());
        QVERIFY(c.next());
        QCOMPARE(c.text(QStringLiteral("nombco")).trimmed(), QStringLiteral("BANCO UNO"));
        QCOMPARE(c.field(QStringLiteral("monto")).toLongLong(), 1150 * kUnit);
        QVERIFY(!c.next());
    }

    void nothingToReport_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("first account after the last") << QStringLiteral("012") << QStringLiteral("001") << QDate(2026, 3, 4)
                                                      << QDate(2026, 3, 5);
        QTest::newRow("first date after the last") << QStringLiteral("001") << QStringLiteral("002") << QDate(2026, 3, 6)
                                                   << QDate(2026, 3, 5);
    }
    void nothingToReport()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        repbco* w = openWithRange();
        QVERIFY(w);
        w->tx_modo->setEditText(QStringLiteral("DETALLADO"));
        w->bt_emitir->click();
        QCOMPARE(previewLines().size(), 5 + 8 + 3);
        QVERIFY(leaveBox(w->lt_bco1, first));
        QVERIFY(leaveBox(w->lt_bco2, last));
        w->tx_desde->setDateFromCode(from);
        w->tx_hasta->setDateFromCode(to);
        checkNothingToReport(w);
    }

    void lostConnectionBuildsNothing()
    {
        repbco* w = openWithRange();
        QVERIFY(w);
        w->bt_emitir->click();
        const QStringList shown = previewLines();
        QCOMPARE(shown.size(), 5 + 2 + 3);
        w->tx_modo->setEditText(QStringLiteral("DETALLADO"));
        f.server().failNext(2, server::FailMode::BeforeServer);
        ui::test::clearMessages();
        w->bt_emitir->click();
        // Only the data path's own message; the preview keeps the previous report.
        EXPECT_ONE_MESSAGE(core::notice::noConnection, ui::Icon::Critical);
        QCOMPARE(core::connectionLost, 1);
        QCOMPARE(previewLines(), shown);
        ui::test::clearMessages();
        w->bt_imprimir->click();
        QVERIFY(ui::test::messages().empty());
        QVERIFY(printing::test::jobs().isEmpty());
    }

    // With "Movimientos Bancarios" opened before the report, closing the preview leaves the
    // report's window in front and in use, not the other one over its criteria.
    void previewGivesTheReportBack_data()
    {
        QTest::addColumn<bool>("byEscape");  // else by the frame's close box
        QTest::newRow("Escape") << true;
        QTest::newRow("close box") << false;
    }
    void previewGivesTheReportBack()
    {
        QFETCH(bool, byEscape);
        QVERIFY(f.open<banking::movbco>(QStringLiteral("mov_bco")));
        repbco* w = openWithRange();
        QVERIFY(w);
        QMdiArea* area = f.main->mdiArea();
        QVERIFY(QTest::qWaitForWindowActive(f.main.get()));
        QTest::mouseClick(w->bt_emitir, Qt::LeftButton);
        auto* preview = core::existing<core::ReportPreview>();
        QVERIFY(preview);
        QTRY_COMPARE(area->activeSubWindow() ? area->activeSubWindow()->widget() : nullptr, preview);
        QPointer<core::ReportPreview> guard(preview);
        if (byEscape)
            QTest::keyClick(preview->lista, Qt::Key_Escape);
        else
            area->activeSubWindow()->close();
        QTRY_VERIFY(guard.isNull());
        QTRY_COMPARE(area->activeSubWindow() ? area->activeSubWindow()->widget() : nullptr, static_cast<QWidget*>(w));
        QTRY_VERIFY(w->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(area->subWindowList(QMdiArea::StackingOrder).last()->widget(), static_cast<QWidget*>(w));
    }

    void openedWithoutConnection()
    {
        f.server().failNext(2, server::FailMode::BeforeServer);
        auto* w = f.open<repbco>(QStringLiteral("rep_bco"));
        QVERIFY(w);
        EXPECT_ONE_MESSAGE(core::notice::noConnection, ui::Icon::Critical);
        QCOMPARE(w->lt_bco1->count(), 0);
        QCOMPARE(w->lt_bco2->count(), 0);
        QCOMPARE(w->tx_modo->count(), 0);
    }
};

QTEST_MAIN(TstRepbco)
#include "tst_repbco.moc"
