#pragma once
// What the report tests share: the main window, a logged-in session, a report window opened
// from its menu item, the stand-in's data, and reading what the preview and the printer got.
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/mainwindow.h"
#include "core/report.h"
#include "core/windows.h"
#include "platform/printing.h"
#include "server/operations.h"
#include "support/testenv.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>

namespace reporttest {

inline void exec(server::Server& s, const QString& sql, const QVariantList& binds = {})
{
    s.run([&](server::Call& c) { c.exec(sql, binds); });
}

struct Fixture {
    std::unique_ptr<testenv::Env> env;
    std::unique_ptr<core::MainWindow> main;

    void start(bool demoSales = false)
    {
        server::sales::setDemoDays(demoSales);
        env = std::make_unique<testenv::Env>();
        main = std::make_unique<core::MainWindow>();
        main->resize(1200, 800);
        main->show();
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
        main.reset();
        env.reset();
        printing::test::reset();
        server::sales::setDemoDays(true);
    }
    server::Server& server() { return env->server(); }

    template <class T>
    T* open(const QString& item)
    {
        if (!core::invokeMenuHandler(item)) return nullptr;
        T* w = core::existing<T>();
        if (w && !QTest::qWaitForWindowExposed(w)) return nullptr;
        return w;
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

inline QStringList comboItems(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

} // namespace reporttest
