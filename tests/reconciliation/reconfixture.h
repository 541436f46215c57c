#pragma once
// What the reconciliation tests share: a fresh stand-in with no demo sales (or the whole
// demo on its work date), the main window with its popups, the reconciliation list opened
// from its menu item on a fixed day, the day's data written straight into the stand-in,
// and reading the list's rows.
#include "reconciliation/context.h"
#include "reconciliation/movlup.h"

#include "core/listwindow.h"
#include "server/operations.h"
#include "support/keys.h"
#include "support/mainfixture.h"
#include "support/standin.h"

#include <QApplication>
#include <QTreeWidget>

namespace recontest {

constexpr qint64 kUnit = 100000000;  // one currency unit at the default scale
inline const QDate kDay(2026, 3, 10);
inline const QTime kDemoHour(15, 0);
inline QString iso(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
inline qint64 units(double v) { return qint64(std::llround(v * double(kUnit))); }

using testenv::exec;
using testenv::focusBox;
using testenv::scalar;

struct Fixture : testenv::MainFixture {
    // `demo`: the demo as it runs, on the server's work date, sales days included.
    void start(bool demo = false)
    {
        server::sales::setDemoDays(demo);
        startMain(1400, 900);
        if (demo) {
            // The demo's data is dated from the day the stand-in is made: its work date is
            // today, seen at a fixed hour.
            env->useDemoDays(QDate::currentDate());
            server().setClock(QDateTime(QDate::currentDate(), kDemoHour));
        }
        env->connect();
        env->bindSession(QStringLiteral("B01"));
        core::groupName = QStringLiteral("BANCA DEMO");
        reconciliation::resetContext();
        if (demo) {
            server().run([](server::Call& c) { core::workDate = server::sales::workDate(c, QStringLiteral("B01")); });
            return;
        }
        core::workDate = kDay;
        // Each case brings its own data.
        exec(server(), "DELETE FROM account_movements");
        exec(server(), "DELETE FROM bank_movements");
    }
    void stop()
    {
        MainFixture::stop();
        reconciliation::resetContext();
        server::sales::setDemoDays(true);
    }

    // Data of a day, straight into the stand-in.
    void movement(const QString& agency, double amount, const QDate& day = kDay, int type = 1,
                  const QString& concep = QStringLiteral("AJUSTE"))
    {
        exec(server(), "INSERT INTO account_movements (grp, codven, fecha, tipmov, concep, monto) VALUES ('B01', ?, ?, ?, ?, ?)",
             {agency, iso(day), type, concep, units(amount)});
    }
    void nullMovement(const QString& agency, const QDate& day = kDay)
    {
        exec(server(), "INSERT INTO account_movements (grp, codven, fecha, tipmov, concep, monto) VALUES ('B01', ?, ?, 1, 'X', NULL)",
             {agency, iso(day)});
    }
    void deposit(const QString& agency, const QString& number, double amount, const QDate& day = kDay,
                 const QString& type = QStringLiteral("DP"), const QString& bank = QStringLiteral("001"))
    {
        exec(server(), "INSERT INTO bank_movements (grp, codbco, fecha, tipmov, nummov, concep, monto, codven) "
                       "VALUES ('B01', ?, ?, ?, ?, 'DEPOSITO', ?, ?)",
             {bank, iso(day), type, number, units(amount), agency});
    }
    void sale(const QString& agency, const QString& lottery, const QString& game, double amount, const QDate& day = kDay)
    {
        server().run([&](server::Call& c) {
            c.exec(QStringLiteral("INSERT INTO tickets (grp, fecha, numtik, codven, hormov) VALUES ('B01', ?, 'T', ?, '10:00:00')"),
                   {iso(day), agency});
            QSqlQuery id = c.exec(QStringLiteral("SELECT MAX(id) FROM tickets"));
            id.next();
            c.exec(QStringLiteral("INSERT INTO plays (ticket, grp, fecha, hormov, codven, codlot, game, numero, monto) "
                                  "VALUES (?, 'B01', ?, '10:00:00', ?, ?, ?, '123', ?)"),
                   {id.value(0), iso(day), agency, lottery, game, units(amount)});
        });
    }
    void status(const QString& agency, int staven)
    {
        exec(server(), "UPDATE agencies SET staven = ? WHERE grp = 'B01' AND codven = ?", {staven, agency});
    }

    reconciliation::movlup* open() { return testenv::openFromMenu<reconciliation::movlup>(QStringLiteral("mov_lup")); }
};

// Makes a window the active one, as the user's click would: keys typed into it then reach
// its shortcuts and move its focus.
inline bool activate(QWidget* window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

inline QStringList rowTexts(const QTreeWidget* list, int column = 0) { return testenv::columnTexts(list, column); }

inline QStringList rowCells(const QTreeWidget* list, int row)
{
    QStringList out;
    const QTreeWidgetItem* item = list->topLevelItem(row);
    for (int c = 0; item && c < list->columnCount(); ++c) out << item->text(c);
    return out;
}

inline void clickRow(QTreeWidget* list, int row, Qt::MouseButton button = Qt::LeftButton)
{
    QTreeWidgetItem* item = list->topLevelItem(row);
    QTest::mouseClick(list->viewport(), button, {}, list->visualItemRect(item).center());
}

// Selects a row of the reconciliation list by its agency code.
inline bool selectAgency(reconciliation::movlup* w, const QString& code)
{
    for (int i = 0; i < w->lista->topLevelItemCount(); ++i)
        if (w->lista->topLevelItem(i)->text(0).startsWith(code)) {
            clickRow(w->lista, i);
            return true;
        }
    return false;
}

} // namespace recontest
