// Copying an agency's settings to other agencies, and the search by name, opened from the
// agency tree against the stand-in.
#include "agencies/busven.h"
#include "agencies/copven.h"
#include "treefixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

using agencies::busven;
using agencies::copven;
using agencies::ctaven;
using namespace agencytest;

namespace {

QStringList column(QTreeWidget* list, int col)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(col);
    return out;
}

QTreeWidgetItem* rowOfCode(QTreeWidget* list, const QString& code)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(1) == code) return list->topLevelItem(i);
    return nullptr;
}

// Ticks a row by clicking its check box.
void tick(QTreeWidget* list, QTreeWidgetItem* item)
{
    const QRect cell = list->visualRect(list->indexFromItem(item, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.center().y()));
}

void addAgencies(server::Server& s, int count)
{
    for (int i = 0; i < count; ++i)
        exec(s, "INSERT INTO agencies (grp, codven, nomven) VALUES ('B01', ?, ?)",
             {QStringLiteral("X%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("EXTRA %1").arg(i)});
}

} // namespace

class TestCopySearch : public QObject {
    Q_OBJECT
    Fixture fx_;

private slots:
    void init()
    {
        fx_.start();
        // Records the order in which the copies reach the stored agencies.
        exec(fx_.server(), "CREATE TABLE IF NOT EXISTS copy_log (id INTEGER PRIMARY KEY AUTOINCREMENT, codven TEXT)");
        exec(fx_.server(), "CREATE TRIGGER IF NOT EXISTS copy_logged AFTER UPDATE ON agencies "
                           "BEGIN INSERT INTO copy_log (codven) VALUES (new.codven); END");
    }
    void cleanup() { fx_.stop(); }

    void copiesToTheTickedAgenciesInListOrder()
    {
        ctaven* w = fx_.open();
        QVERIFY(w);
        QVERIFY(click(w, "001"));
        QString caption;
        QStringList codes;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* c = qobject_cast<copven*>(d);
            caption = c->windowTitle();
            codes = column(c->lista, 1);
            for (const char* code : {"012", "003", "006"}) tick(c->lista, rowOfCode(c->lista, QString::fromLatin1(code)));
            QTest::mouseClick(c->b_aceptar, Qt::LeftButton);
        });
        fx_.server().clearCounters();
        core::invokeMenuHandler(QStringLiteral("ven_copiar"));
        QCOMPARE(caption, QStringLiteral("Copiar Agencia - 001  LA FORTUNA"));
        QStringList others = testenv::agencyCodes(fx_.server());
        others.removeOne(QStringLiteral("001"));
        QCOMPARE(codes, others);
        QCOMPARE(fx_.server().executions(QStringLiteral("copven")), 3);
        QVariantList order;
        fx_.server().run([&](server::Call& c) {
            QSqlQuery q = c.exec(QStringLiteral("SELECT codven FROM copy_log ORDER BY id"));
            while (q.next()) order << q.value(0);
        });
        QCOMPARE(order, (QVariantList{"003", "006", "012"}));
        // The commercial terms of the source, not its identity.
        const QVariantList source = storedRow(fx_.server(), "B01", "001");
        for (const char* code : {"003", "006", "012"}) {
            const QVariantList target = storedRow(fx_.server(), "B01", QString::fromLatin1(code));
            for (int col = 6; col <= 19; ++col) QCOMPARE(target.value(col), source.value(col));
            QCOMPARE(target.value(22), source.value(22));
            QCOMPARE(target.value(23), source.value(23));
            QVERIFY(target.value(2) != source.value(2));
        }
        QCOMPARE(storedRow(fx_.server(), "B01", "004").value(6).toDouble(), 11.0);
        // The tree reloaded (the selection goes back to the group) and shows the new values.
        QCOMPARE(selectedCode(w), QStringLiteral("B01"));
        QVERIFY(click(w, "003"));
        QCOMPARE(w->tx_comt->text(), QStringLiteral("12.5"));
    }

    void headerTicksAndUnticksAll()
    {
        ctaven* w = fx_.open();
        QVERIFY(w);
        QStringList afterFirst, afterSecond, afterOther;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* c = qobject_cast<copven*>(d);
            auto states = [c] {
                QStringList s;
                for (int i = 0; i < c->lista->topLevelItemCount(); ++i)
                    s << (c->lista->topLevelItem(i)->checkState(0) == Qt::Checked ? "x" : "-");
                return s.join("");
            };
            tick(c->lista, c->lista->topLevelItem(1));
            clickHeader(c->lista, 0);
            afterFirst << states();
            tick(c->lista, c->lista->topLevelItem(2));  // unticked by hand in between
            clickHeader(c->lista, 0);
            afterSecond << states();
            clickHeader(c->lista, 2);  // other headers do nothing, and nothing is sorted
            afterOther << states() << column(c->lista, 1).join(",");
            QTest::mouseClick(c->b_cancelar, Qt::LeftButton);
        });
        fx_.server().clearCounters();
        w->copiar_ven();
        const QStringList agencies = testenv::agencyCodes(fx_.server());
        const auto all = [&agencies](char state) { return QStringList{QString(agencies.size(), QLatin1Char(state))}; };
        QCOMPARE(afterFirst, all('x'));  // the group's own row is the source
        QCOMPARE(afterSecond, all('-'));
        QCOMPARE(afterOther, all('-') << agencies.join(","));
        // Cancelar: no copy, no reload.
        QCOMPARE(fx_.server().executions(QStringLiteral("copven")), 0);
        QCOMPARE(fx_.server().executions(QStringLiteral("dspvev")), 0);
    }

    void acceptWithNothingTicked()
    {
        ctaven* w = fx_.open();
        QVERIFY(w);
        QVERIFY(click(w, "004"));
        ui::test::queueDialogAction([&](QDialog* d) { QTest::mouseClick(qobject_cast<copven*>(d)->b_aceptar, Qt::LeftButton); });
        fx_.server().clearCounters();
        w->copiar_ven();
        QCOMPARE(fx_.server().executions(QStringLiteral("copven")), 0);
        QCOMPARE(fx_.server().executions(QStringLiteral("dspvev")), 0);
        QCOMPARE(selectedCode(w), QStringLiteral("004"));
    }

    void typeAheadOnTheList()
    {
        ctaven* w = fx_.open();
        QVERIFY(w);
        QVERIFY(click(w, "001"));
        QStringList seen;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* c = qobject_cast<copven*>(d);
            c->lista->setFocus();
            for (char k : {'0', '1', '9'}) {
                QTest::keyClick(c->lista, k);
                seen << c->tx_busc->text() + ":" + (c->lista->currentItem() ? c->lista->currentItem()->text(1) : "");
            }
            QTest::mouseClick(c->b_cancelar, Qt::LeftButton);
        });
        w->copiar_ven();
        QCOMPARE(seen, (QStringList{"0:002", "01:010", "019:010"}));
        QCOMPARE(testenv::messageTexts(), QStringList{"Código no existe.          "});
    }

    void nameColumnNarrowsAboveFifteenRows_data()
    {
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("width");
        QTest::newRow("15 rows") << 15 << 3600 / 15;
        QTest::newRow("16 rows") << 16 << 3340 / 15;
    }
    void nameColumnNarrowsAboveFifteenRows()
    {
        QFETCH(int, listed);
        QFETCH(int, width);
        // The source and `listed` others.
        exec(fx_.server(), "DELETE FROM agencies WHERE grp = 'B01' AND codven NOT IN ('B01', '001')");
        addAgencies(fx_.server(), listed);
        ctaven* w = fx_.open();
        QVERIFY(w);
        QVERIFY(click(w, "001"));
        int rows = 0, shown = 0;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* c = qobject_cast<copven*>(d);
            rows = c->lista->topLevelItemCount();
            shown = c->lista->columnWidth(2);
            d->reject();
        });
        w->copiar_ven();
        QCOMPARE(rows, listed);
        QCOMPARE(shown, width);
    }

    void lostConnectionStopsTheCopies()
    {
        ctaven* w = fx_.open();
        QVERIFY(w);
        QVERIFY(click(w, "001"));
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* c = qobject_cast<copven*>(d);
            clickHeader(c->lista, 0);
            // The server goes away: the first copy fails, is retried once, and the loop stops.
            fx_.server().setEndpoint(QString::fromLatin1(server::demo::kAddress), QString::fromLatin1(server::demo::kPort),
                                     false);
            QTest::mouseClick(c->b_aceptar, Qt::LeftButton);
        });
        fx_.server().clearCounters();
        w->copiar_ven();
        QCOMPARE(core::connectionLost, 1);
        QCOMPARE(testenv::messageTexts(), QStringList{"No hay conexión con el servidor.          "});
        QCOMPARE(fx_.server().executions(QStringLiteral("copven")), 0);
        QCOMPARE(fx_.server().executions(QStringLiteral("dspvev")), 0);  // copyDone stayed false: no reload
    }

    void searchByName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("partial, lower case") << "la" << QStringList{"010", "028", "004", "001", "021", "026", "024", "031", "003"};
        QTest::newRow("blanks around") << "  trebol  " << QStringList{"002"};
        QTest::newRow("percent is literal") << "%" << QStringList{"099"};
        QTest::newRow("underscore is literal") << "_" << QStringList{};
        QTest::newRow("another group's agency") << "norte" << QStringList{};
        QTest::newRow("the group itself is no agency") << "banca" << QStringList{};
    }
    void searchByName()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, codes);
        exec(fx_.server(), "INSERT INTO agencies (grp, codven, nomven) VALUES ('B01', '099', '100% SUERTE')");
        ctaven* w = fx_.open();
        QVERIFY(w);
        QStringList listed, names;
        QString box;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* b = qobject_cast<busven*>(d);
            if (!focusBox(b->tx_busc)) return d->reject();
            typeText(b->tx_busc, typed);
            box = b->tx_busc->text();
            QTest::keyClick(b->tx_busc, Qt::Key_Return);  // Enter presses Buscar
            listed = column(b->lista, 0);
            names = column(b->lista, 1);
            QTest::mouseClick(b->b_salir, Qt::LeftButton);
        });
        fx_.server().clearCounters();
        core::invokeMenuHandler(QStringLiteral("ven_buscar"));
        QCOMPARE(box, typed.toUpper());
        QCOMPARE(listed, codes);
        QCOMPARE(fx_.server().executions(QStringLiteral("busvev")), 1);
        for (const QString& n : names) QVERIFY(n.contains(typed.trimmed().toUpper()));
        QCOMPARE(fx_.server().executions(QStringLiteral("dspvev")), 0);  // nothing reloaded
    }

    void searchReplacesTheListAndItsWidth()
    {
        addAgencies(fx_.server(), 20);
        ctaven* w = fx_.open();
        QVERIFY(w);
        QList<int> widths, counts;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* b = qobject_cast<busven*>(d);
            b->tx_busc->setText(QStringLiteral("EXTRA"));
            QTest::mouseClick(b->b_buscar, Qt::LeftButton);
            counts << b->lista->topLevelItemCount();
            widths << b->lista->columnWidth(1);
            b->tx_busc->setText(QStringLiteral("TREBOL"));
            QTest::mouseClick(b->b_buscar, Qt::LeftButton);
            counts << b->lista->topLevelItemCount();
            widths << b->lista->columnWidth(1);
            // A failed search keeps the previous rows.
            fx_.server().failProcedure(QStringLiteral("busvev"));
            b->tx_busc->setText(QStringLiteral("EXTRA"));
            QTest::mouseClick(b->b_buscar, Qt::LeftButton);
            counts << b->lista->topLevelItemCount();
            fx_.server().failProcedure(QStringLiteral("busvev"), false);
            d->reject();
        });
        w->buscar_ven();
        QCOMPARE(counts, (QList<int>{20, 1, 1}));
        QCOMPARE(widths, (QList<int>{3340 / 15, 3600 / 15}));
    }
};

QTEST_MAIN(TestCopySearch)
#include "tst_copven.moc"
