#pragma once
// What the report tests share: the main window, a logged-in session, a report window opened
// from its menu item, the stand-in's data, and reading what the preview and the printer got.
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/report.h"
#include "core/notices.h"
#include "platform/printing.h"
#include "reports/reportform.h"
#include "server/operations.h"
#include "support/mainfixture.h"
#include "support/standin.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace reporttest {

using testenv::exec;

struct Fixture : testenv::MainFixture {
    void start(bool demoSales = false)
    {
        server::sales::setDemoDays(demoSales);
        startMain();
        // The demo's days of today, made once for the test program.
        if (demoSales) env->useDemoDays(QDate::currentDate());
        env->connect();
        env->bindSession(QString::fromLatin1(server::demo::kGroupCode));
        core::workDate = QDate(2026, 3, 5);
        printing::test::reset();
        printing::test::setPrinters(QStringList{QStringLiteral("REPORTES")});
        core::printerIndex = 0;
        core::printMode = QStringLiteral("NORMAL");
        ui::test::clearMessages();
    }
    void stop()
    {
        MainFixture::stop();
        printing::test::reset();
        server::sales::setDemoDays(true);
    }

    template <class T>
    T* open(const QString& item)
    {
        return testenv::openFromMenu<T>(item);
    }

    // A ticket of the group with its plays (lottery, game, number, amount in units).
    struct Play {
        const char* codlot;
        const char* game;
        const char* numero;
        qint64 monto;
    };
    void ticket(const QString& group, const QString& agency, const QString& date, const QString& number, const QString& time,
                const QString& caja, int anulado, qint64 premio, int pagado, const QList<Play>& plays)
    {
        server().run([&](server::Call& c) {
            c.exec(QStringLiteral("INSERT INTO tickets (grp, fecha, numtik, codven, hormov, caja, anulado, premio, pagado) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {group, date, number, agency, time, caja, anulado, premio, pagado});
            QSqlQuery id = c.exec(QStringLiteral("SELECT last_insert_rowid()"));
            id.next();
            for (const Play& p : plays)
                c.exec(QStringLiteral("INSERT INTO plays (ticket, grp, fecha, hormov, codven, codlot, game, numero, monto) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {id.value(0), group, date, time, agency, QString::fromLatin1(p.codlot), QString::fromLatin1(p.game),
                        QString::fromLatin1(p.numero), p.monto});
        });
    }
};

inline QStringList previewLines()
{
    auto* preview = core::existing<core::ReportPreview>();
    QStringList out;
    if (!preview) return out;
    for (int i = 0; i < preview->lista->count(); ++i) out << preview->lista->item(i)->text();
    return out;
}

// The demo group's bank movements replaced by these: accounts 001 and 002, one movement
// before the 4th of March 2026, the others on the 4th and the 5th, and one on the 6th.
inline void bankMovements(server::Server& s)
{
    constexpr qint64 unit = 100000000;
    const struct {
        const char* bank;
        const char* date;
        const char* kind;
        const char* number;
        const char* concepto;
        qint64 amount;
    } rows[] = {
        {"001", "2026-03-01", "DP", "0000000001", "APERTURA", 1000 * unit},
        {"001", "2026-03-04", "DP", "0000000002", "DEPOSITO AGENCIA 001", 250 * unit},
        {"001", "2026-03-05", "CH", "0000000003", "PAGO DE PREMIOS DEL DIA CINCO DE MARZO", 100 * unit},
        {"001", "2026-03-06", "DP", "0000000006", "DESPUES DEL RANGO", 40 * unit},
        {"002", "2026-03-05", "ND", "0000000004", "COMISION", 5 * unit},
        {"002", "2026-03-05", "NC", "0000000005", "INTERESES", 12 * unit},
    };
    s.run([&](server::Call& c) {
        c.exec(QStringLiteral("DELETE FROM bank_movements WHERE grp = 'B01'"));
        for (const auto& r : rows)
            c.exec(QStringLiteral("INSERT INTO bank_movements (grp, codbco, fecha, tipmov, nummov, concep, monto) "
                                  "VALUES ('B01', ?, ?, ?, ?, ?, ?)"),
                   {r.bank, r.date, r.kind, r.number, r.concepto, r.amount});
    });
}

// Types into a box that takes typed text, then moves the focus away, so that the box is
// matched as a user leaving it would see; false when the window never became active.
inline bool leaveBox(QComboBox* box, const QString& typed)
{
    box->window()->activateWindow();
    if (!QTest::qWaitForWindowActive(box->window())) return false;
    box->setFocus(Qt::MouseFocusReason);
    box->lineEdit()->clear();
    QTest::keyClicks(box, typed);
    box->clearFocus();
    QApplication::processEvents();
    return true;
}

// "Emitir", then "Imprimir", with criteria that give nothing to report: each shows "No hay
// información." once, the preview keeps the report it showed and nothing is printed.
inline void checkNothingToReport(reports::ReportForm* w)
{
    const QStringList shown = previewLines();
    ui::test::clearMessages();
    w->bt_emitir->click();
    EXPECT_ONE_MESSAGE(core::notice::noData, ui::Icon::Information);
    QCOMPARE(previewLines(), shown);
    ui::test::clearMessages();
    w->bt_imprimir->click();
    EXPECT_ONE_MESSAGE(core::notice::noData, ui::Icon::Information);
    QVERIFY(printing::test::jobs().isEmpty());
}

// Chooses a box's item as the user does, which runs the box's Click.
inline void choose(QComboBox* box, const QString& item)
{
    const int i = box->findText(item);
    QVERIFY(i >= 0);
    box->setCurrentIndex(i);
    emit box->activated(i);
}

inline QStringList comboItems(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

} // namespace reporttest
