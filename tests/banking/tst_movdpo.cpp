// The agencies' reported deposits, opened from "Movimientos Bancarios" against the
// stand-in: processing and deleting the ticked rows.
#include "banking/bankrows.h"
#include "core/dates.h"
#include "banking/movbco.h"
#include "banking/movdpo.h"
#include "bankfixture.h"
#include "support/keys.h"

#include <QAction>
#include <QHeaderView>
#include <QLocale>

using banking::movbco;
using banking::movdpo;
using namespace banktest;
using testenv::clickHeader;

namespace {
const QString kNoConnection = QStringLiteral("No hay conexión con el servidor.          ");

QString iso(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

int pending(server::Server& s)
{
    return scalar(s, "SELECT count(*) FROM deposits WHERE grp = 'B01' AND codven <> grp AND procesado = 0").toInt();
}

QList<bool> ticks(const QTreeWidget* list)
{
    QList<bool> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << (list->topLevelItem(i)->checkState(0) == Qt::Checked);
    return out;
}

void tick(QTreeWidget* list, const QList<int>& rows)
{
    for (int r : rows) list->topLevelItem(r)->setCheckState(0, Qt::Checked);
}

int rowOfNumber(const QTreeWidget* list, const QString& number)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(4).trimmed() == number) return i;
    return -1;
}
} // namespace

class TestMovdpo : public QObject {
    Q_OBJECT
    Fixture fx_;

    // Opens the movements list, then this window from its "Depósitos" button; `act` runs
    // while it is open and must close it.
    movbco* run(const std::function<void(movdpo*)>& act)
    {
        movbco* w = fx_.open<movbco>(QStringLiteral("mov_bco"));
        if (!w) return nullptr;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* p = qobject_cast<movdpo*>(d);
            act(p);
            if (p->isVisible()) QTest::mouseClick(p->b_salir, Qt::LeftButton);
        });
        QTest::mouseClick(w->b_depositos, Qt::LeftButton);
        return ui::test::unansweredDialogs() == 0 ? w : nullptr;
    }

private slots:
    void init()
    {
        fx_.start();
        core::workDate = QDate::currentDate();
    }
    void cleanup()
    {
        QLocale::setDefault(QLocale::c());
        fx_.stop();
    }

    void listsThePendingDeposits()
    {
        QStringList numbers, amounts, agencies;
        int width = 0;
        QString firstDate;
        QVERIFY(run([&](movdpo* p) {
            numbers = columnTexts(p->lista, 4);
            amounts = columnTexts(p->lista, 5);
            agencies = columnTexts(p->lista, 2);
            firstDate = p->lista->topLevelItem(0)->text(1);
            width = widthTwips(p->lista, 2);
            grabTo(p, QStringLiteral("movdpo"));
        }));
        QCOMPARE(numbers.size(), 13);
        QCOMPARE(numbers.first(), QStringLiteral("099101    "));
        QCOMPARE(numbers.at(5), QStringLiteral("100001    "));
        QCOMPARE(amounts.at(5), QStringLiteral("1500.50"));
        QCOMPARE(agencies.first(), QStringLiteral("001"));
        QCOMPARE(firstDate, core::showDate(core::workDate.addDays(-1)));
        QCOMPARE(width, 2760 / 15 * 15);
    }

    void aNullAmountShowsAnEmptyCell()
    {
        testenv::dropConstraints(fx_.server(), QStringLiteral("deposits"));
        exec(fx_.server(), "UPDATE deposits SET monto = NULL WHERE grp = 'B01' AND numero LIKE '100001%'");
        QStringList amounts;
        int row = -1;
        QVERIFY(run([&](movdpo* p) {
            amounts = columnTexts(p->lista, 5);
            row = rowOfNumber(p->lista, QStringLiteral("100001"));
        }));
        QCOMPARE(amounts.size(), 13);
        QVERIFY(row >= 0);
        QCOMPARE(amounts.at(row), QString());
        QCOMPARE(amounts.count(QString()), 1);  // the other rows keep their amounts
    }

    void agencyColumnWidth_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("twips");
        QTest::newRow("10 rows") << 10 << 3020;
        QTest::newRow("11 rows") << 11 << 2760;
        QTest::newRow("none") << 0 << 3020;
    }
    void agencyColumnWidth()
    {
        QFETCH(int, rows);
        QFETCH(int, twips);
        exec(fx_.server(), "DELETE FROM deposits WHERE rowid IN (SELECT rowid FROM deposits WHERE grp = 'B01' "
                           "AND codven <> grp ORDER BY fecmov DESC, codven DESC LIMIT ?)",
             {13 - rows});
        int width = 0, count = -1;
        QVERIFY(run([&](movdpo* p) {
            width = widthTwips(p->lista, 2);
            count = p->lista->topLevelItemCount();
        }));
        QCOMPARE(count, rows);
        QCOMPARE(width, twips / 15 * 15);
    }

    void checkAll()
    {
        QList<QList<bool>> seen;
        QStringList firstAfterOtherHeader;
        QVERIFY(run([&](movdpo* p) {
            clickHeader(p->lista, 0);
            seen << ticks(p->lista);
            clickHeader(p->lista, 0);
            seen << ticks(p->lista);
            // Another header neither ticks nor sorts.
            p->lista->topLevelItem(3)->setCheckState(0, Qt::Checked);
            clickHeader(p->lista, 4);
            clickHeader(p->lista, 1);
            seen << ticks(p->lista);
            firstAfterOtherHeader << p->lista->topLevelItem(0)->text(4);
            // All ticked, processed (one refused), reloaded: the flag does not follow the rows.
            p->lista->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
            clickHeader(p->lista, 0);
            ui::test::queueAnswer(ui::Answer::Ok);
            p->b_procesar_Click();
            seen << ticks(p->lista);
            clickHeader(p->lista, 0);
            seen << ticks(p->lista);
            clickHeader(p->lista, 0);
            seen << ticks(p->lista);
        }));
        const auto all = [](int n, bool on) { return QList<bool>(n, on); };
        QList<bool> one = all(13, false);
        one[3] = true;
        QCOMPARE(seen.at(0), all(13, true));
        QCOMPARE(seen.at(1), all(13, false));
        QCOMPARE(seen.at(2), one);
        QCOMPARE(firstAfterOtherHeader, QStringList{QStringLiteral("099101    ")});
        QCOMPARE(seen.at(3), all(1, false));  // only the refused deposit is left
        QCOMPARE(seen.at(4), all(1, false));
        QCOMPARE(seen.at(5), all(1, true));
    }

    void messages_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("icon");
        const int info = int(ui::Icon::Information), question = int(ui::Icon::Question);
        QTest::newRow("process, empty") << "procesar" << "empty" << QStringList{"No hay registros para procesar.          "} << info;
        QTest::newRow("process, none ticked") << "procesar" << "none"
                                              << QStringList{"No hay registros seleccionados para procesar.          "} << info;
        QTest::newRow("process, cancel") << "procesar" << "cancel"
                                         << QStringList{"¿Desea procesar los registros seleccionados?     "} << question;
        QTest::newRow("delete, empty") << "eliminar" << "empty" << QStringList{"No hay registros para eliminar.          "} << info;
        QTest::newRow("delete, none ticked") << "eliminar" << "none"
                                             << QStringList{"No hay registros seleccionados para eliminar.          "} << info;
        QTest::newRow("delete, cancel") << "eliminar" << "cancel"
                                        << QStringList{"¿Desea eliminar los registros seleccionados?     "} << question;
    }
    void messages()
    {
        QFETCH(QString, action);
        QFETCH(QString, situation);
        QFETCH(QStringList, texts);
        QFETCH(int, icon);
        if (situation == "empty") exec(fx_.server(), "DELETE FROM deposits");
        bool listFocused = false;
        QVERIFY(run([&](movdpo* p) {
            if (situation == "cancel") {
                tick(p->lista, {1});
                ui::test::queueAnswer(ui::Answer::Cancel);
            }
            fx_.server().clearCounters();
            ui::test::clearMessages();
            p->b_salir->setFocus();
            QTest::mouseClick(action == "procesar" ? p->b_procesar : p->b_eliminar, Qt::LeftButton);
            listFocused = p->focusWidget() == p->lista;
        }));
        QCOMPARE(testenv::messageTexts(), texts);
        QCOMPARE(int(ui::test::messages().front().icon), icon);
        QCOMPARE(fx_.server().executions("actdpb") + fx_.server().executions("actdpo"), 0);
        QVERIFY(listFocused);
    }

    void processingGoesOnAfterARefusal()
    {
        QStringList left;
        int calls = 0, loads = 0;
        QVERIFY(run([&](movdpo* p) {
            tick(p->lista, {4, rowOfNumber(p->lista, "100001"), rowOfNumber(p->lista, "100010")});
            fx_.server().clearCounters();
            ui::test::queueAnswer(ui::Answer::Ok);
            QTest::mouseClick(p->b_procesar, Qt::LeftButton);
            calls = fx_.server().executions("actdpb");
            loads = fx_.server().executions("dspdpb");
            left = columnTexts(p->lista, 4);
        }));
        QCOMPARE(calls, 3);
        QCOMPARE(loads, 1);
        const auto& m = ui::test::messages();
        QCOMPARE(int(m.size()), 2);
        QCOMPARE(m.back().text, QStringLiteral("Depósito número: 100001 ya existe. No puede ser procesado.          "));
        QCOMPARE(int(m.back().icon), int(ui::Icon::Warning));
        QCOMPARE(left.size(), 11);
        QVERIFY(left.contains(QStringLiteral("100001    ")));
        QVERIFY(!left.contains(QStringLiteral("100010    ")));
        // The movements list reloaded after the window closed and shows the new deposit.
        movbco* w = core::existing<movbco>();
        QVERIFY(w);
        QVERIFY(columnTexts(w->lista, 2).contains(QStringLiteral("100010    ")));
        QCOMPARE(scalar(fx_.server(), "SELECT monto || '|' || codven FROM bank_movements WHERE nummov = '099102' AND fecha = ?",
                        {iso(core::workDate.addDays(-1))})
                     .toString(),
                 QStringLiteral("187550000000|020"));
    }

    // Two refused rows around a processed one: each warning shows once the save has ended
    // (the session holds no transaction and the processed row is committed), in list order.
    void refusalsAreShownAfterTheTransaction()
    {
        struct Seen {
            bool clientTransaction, serverTransaction;
            int pending;
        };
        std::vector<Seen> seen;
        const auto look = [&] {
            server::Session* s = server::sessionOf(core::dbConnection.backend());
            const bool open = core::dbConnection.inTransaction() || !s || s->inTransaction;
            // Another connection reads what is committed; it is asked only once nothing is held.
            seen.push_back({core::dbConnection.inTransaction(), s && s->inTransaction, open ? -1 : pending(fx_.server())});
        };
        QStringList order;
        QVERIFY(run([&](movdpo* p) {
            const int a = rowOfNumber(p->lista, "100001"), b = rowOfNumber(p->lista, "100010");
            QVERIFY(a >= 0 && b >= 0);
            tick(p->lista, {a, 4, b});
            order << (a < b ? "100001" : "100010") << (a < b ? "100010" : "100001");
            // The second deposit got its movement since the list was read: refused too.
            exec(fx_.server(), "INSERT INTO bank_movements (grp, codbco, fecha, tipmov, nummov, concep, monto, codven) "
                               "SELECT grp, codbco, fecmov, 'DP', numero, 'OTRA OFICINA', monto, codven FROM deposits "
                               "WHERE numero = '100010'");
            ui::test::clearMessages();
            ui::test::queueAnswer(ui::Answer::Ok);
            ui::test::duringNextMessage([&] {  // the question
                ui::test::duringNextMessage([&] {
                    look();
                    ui::test::duringNextMessage(look);
                });
            });
            QTest::mouseClick(p->b_procesar, Qt::LeftButton);
        }));
        const auto& m = ui::test::messages();
        QCOMPARE(int(m.size()), 3);
        QCOMPARE(m[1].text, banking::refusedDepositText(order[0]));
        QCOMPARE(m[2].text, banking::refusedDepositText(order[1]));
        QCOMPARE(int(seen.size()), 2);
        for (const Seen& s : seen) {
            QVERIFY(!s.clientTransaction);
            QVERIFY(!s.serverTransaction);
            QCOMPARE(s.pending, 12);
        }
    }

    void sendsTheRowsOwnValues()
    {
        // A short date with a two-digit year, and amounts that are no whole number of cents.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QDate old(1925, 3, 4);
        exec(fx_.server(), "INSERT INTO deposits (grp, codven, fecmov, codbco, numero, monto) VALUES "
                           "('B01', '002', ?, '002', 'OLD-1', 150050000001)",
             {iso(old)});
        exec(fx_.server(), "UPDATE deposits SET monto = 150050000000 WHERE numero = '099101'");
        QString shown;
        QVERIFY(run([&](movdpo* p) {
            shown = p->lista->topLevelItem(0)->text(1);
            tick(p->lista, {0, 1});
            ui::test::queueAnswer(ui::Answer::Ok);
            p->b_procesar_Click();
        }));
        QCOMPARE(shown, QStringLiteral("04-03-1925"));  // a date value shows dd-mm-yyyy in every locale
        QCOMPARE(scalar(fx_.server(), "SELECT monto FROM bank_movements WHERE nummov = 'OLD-1' AND fecha = '1925-03-04'")
                     .toLongLong(),
                 qint64(150050000001));
        QCOMPARE(scalar(fx_.server(), "SELECT monto FROM bank_movements WHERE nummov = '099101'").toLongLong(),
                 qint64(150050000000));
    }

    void deletesTheTickedRows()
    {
        QVERIFY(run([&](movdpo* p) {
            tick(p->lista, {0, 12});
            ui::test::queueAnswer(ui::Answer::Ok);
            QTest::mouseClick(p->b_eliminar, Qt::LeftButton);
        }));
        QCOMPARE(pending(fx_.server()), 11);
        QCOMPARE(scalar(fx_.server(), "SELECT count(*) FROM deposits WHERE numero IN ('099101', '700011')").toInt(), 0);
        QCOMPARE(scalar(fx_.server(), "SELECT count(*) FROM deposits").toInt(), 13 + 12 + 2 - 2);
    }

    void failureOnTheSecondRowChangesNothing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("procesar") << "procesar";
        QTest::newRow("eliminar") << "eliminar";
    }
    void failureOnTheSecondRowChangesNothing()
    {
        QFETCH(QString, action);
        QList<bool> before, after;
        int loads = -1;
        QVERIFY(run([&](movdpo* p) {
            tick(p->lista, {6, 7, 8});
            before = ticks(p->lista);
            QObject::connect(p->lista, &QTreeWidget::currentItemChanged, p, [&, p](QTreeWidgetItem* item) {
                if (p->lista->indexOfTopLevelItem(item) == 7) fx_.server().failNext(2, server::FailMode::BeforeServer);
            });
            fx_.server().clearCounters();
            ui::test::clearMessages();
            ui::test::queueAnswer(ui::Answer::Ok);
            if (action == "procesar")
                p->b_procesar_Click();
            else
                p->b_eliminar_Click();
            after = ticks(p->lista);
            loads = fx_.server().executions("dspdpb");
            QCOMPARE(p->lista->topLevelItemCount(), 13);
        }));
        QCOMPARE(testenv::messageTexts(), (QStringList{"¿Desea " + action + " los registros seleccionados?     ", kNoConnection}));
        QCOMPARE(after, before);
        QCOMPARE(loads, 0);
        QCOMPARE(pending(fx_.server()), 13);
        QCOMPARE(scalar(fx_.server(), "SELECT count(*) FROM bank_movements WHERE nummov IN ('100010', '200010')").toInt(), 0);
    }

    void lostLoadKeepsThePopup()
    {
        movbco* w = fx_.open<movbco>(QStringLiteral("mov_bco"));
        QVERIFY(w);
        bool procesar = true, eliminar = true;
        int rows = -1;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* p = qobject_cast<movdpo*>(d);
            procesar = p->b_procesar->isEnabled();
            eliminar = p->b_eliminar->isEnabled();
            rows = p->lista->topLevelItemCount();
            ui::test::clearMessages();
            core::mainPopupItem(QStringLiteral("dpo_eliminar"))->trigger();
            QTest::mouseClick(p->b_salir, Qt::LeftButton);
        });
        fx_.server().failNext(2, server::FailMode::BeforeServer);
        core::mainPopupItem(QStringLiteral("mbc_depositos"))->trigger();
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QVERIFY(!procesar);
        QVERIFY(!eliminar);
        QCOMPARE(rows, 0);
        QCOMPARE(testenv::messageTexts().first(), QStringLiteral("No hay registros para eliminar.          "));
    }
};

QTEST_MAIN(TestMovdpo)
#include "tst_movdpo.moc"
