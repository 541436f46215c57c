// The reconciliation list on the demo's work date, as the running demo shows it: a long
// list, every status, an agency listed only for a figure without an amount, and the debts
// carried from the day before.
#include "reconfixture.h"

#include "core/dates.h"

#include <QMap>

using namespace recontest;
using reconciliation::movlup;

class TestMovlupDemo : public QObject {
    Q_OBJECT
    Fixture fx_;

private slots:
    void init() { fx_.start(true); }
    void cleanup() { fx_.stop(); }

    void theDemoWorkDate()
    {
        movlup* w = fx_.open();
        QVERIFY(w);
        QCOMPARE(w->shownDate(), core::workDate);
        testenv::grabTo(w, QStringLiteral("movlup_demo"));

        // More rows than fit: the narrower Agencia column; the agencies in code order.
        QVERIFY2(w->rowCount() > 20, qPrintable(QString::number(w->rowCount())));
        QCOMPARE(w->lista->columnWidth(movlup::cAgencia), 2670 / 15);
        QStringList codes;
        for (int i = 0; i < w->rowCount(); ++i) codes << core::rawValue(w->lista->topLevelItem(i), movlup::cAgencia).toString();
        QStringList sorted = codes;
        sorted.sort();
        QCOMPARE(codes, sorted);
        QCOMPARE(codes.removeDuplicates(), 0);

        // An inactive agency with nothing but a movement without an amount: four figures of
        // 0 and one Null, so it is listed, with empty Movimientos and Total cells.
        const int null = int(codes.indexOf(QStringLiteral("031")));
        QVERIFY(null >= 0);
        QCOMPARE(rowCells(w->lista, null), (QStringList{"031 - LA PROVIDENCIA      ", "0", "0", "", "0", "", "3"}));
        QVERIFY(core::rawValue(w->lista->topLevelItem(null), movlup::cMovimientos).isNull());

        // Every status, each in its colour.
        const QMap<QString, QColor> colours = {
            {"1", QColor(0, 0, 0)}, {"2", QColor(192, 64, 0)}, {"3", QColor(128, 0, 128)}};
        QSet<QString> statuses;
        for (int i = 0; i < w->rowCount(); ++i) {
            const QTreeWidgetItem* item = w->lista->topLevelItem(i);
            const QString status = item->text(movlup::cStatus);
            statuses << status;
            QVERIFY2(colours.contains(status), qPrintable(item->text(0)));
            QCOMPARE(item->foreground(movlup::cAgencia).color(), colours[status]);
            QCOMPARE(item->foreground(movlup::cTotal).color(), colours[status]);
        }
        QCOMPARE(statuses, (QSet<QString>{"1", "2", "3"}));

        // A day's debts are the totals of the day before: the user steps the date a day
        // (back, or forward from the first of a month, which the day section cannot leave).
        auto byCode = [w](int column) {
            QMap<QString, qint64> out;
            for (int i = 0; i < w->rowCount(); ++i) {
                const QTreeWidgetItem* item = w->lista->topLevelItem(i);
                out[core::rawValue(item, movlup::cAgencia).toString()] = core::rawValue(item, column).toLongLong();
            }
            return out;
        };
        const bool back = core::workDate.day() > 1;
        const QMap<QString, qint64> first = byCode(back ? movlup::cDeuda : movlup::cTotal);
        w->tx_fech->setFocus();
        w->tx_fech->setCurrentSection(QDateTimeEdit::DaySection);
        QTest::keyClick(w->tx_fech, back ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(w->shownDate(), core::workDate.addDays(back ? -1 : 1));
        const QMap<QString, qint64> second = byCode(back ? movlup::cTotal : movlup::cDeuda);
        int carried = 0;
        for (auto it = first.cbegin(); it != first.cend(); ++it) {
            if (!second.contains(it.key())) continue;
            QCOMPARE(it.value(), second[it.key()]);
            if (it.value() != 0) ++carried;
        }
        QVERIFY(carried > 0);
    }
};

QTEST_MAIN(TestMovlupDemo)
#include "tst_movlup_demo.moc"
