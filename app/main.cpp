#include "core/look.h"
#include "core/mainwindow.h"
#include "core/serverwait.h"
#include "core/startup.h"
#include "core/stopsignals.h"
#include "platform/db/recordset.h"
#include "platform/ui/ui.h"
#include "server/operations.h"
#include "server/server.h"

#include <QApplication>

int main(int argc, char** argv)
{
    db::keepAnswerMemory();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plexa"));
    core::registerFonts();
    // The toolkit's own texts (a box's right-click menu, the calendars) in the program's Spanish.
    core::loadToolkitTranslations();

    // On a local database file the embedded stand-in serves the program; otherwise the
    // operator's SQL Server is reached through ODBC.
    const QString local = qEnvironmentVariable("PLEXA_LOCAL_DB");
    if (!local.isEmpty()) {
        try {
            server::installLocal(local);
            // However the program ends, the stand-in's writer stops at its step and its
            // file is closed first.
            ui::beforeEnd(&server::Server::shutdown);
            // A window that reads a demo day not yet written says so while it waits.
            core::showServerWaits();
            // The demo's sales days are made while the log-in is shown, not inside the first
            // window that reads them.
            server::sales::startDemoDays(*server::Server::current(), QString::fromLatin1(server::demo::kGroupCode));
        } catch (const std::exception& e) {
            ui::message(QString::fromUtf8(e.what()), ui::Icon::Critical);
            return 1;
        }
    }

    core::endOnStopSignals(app);

    // The main window loads off the screen; its first activation shows the log-in.
    core::MainWindow w;
    w.startUp();
    const int code = app.exec();
    server::Server::shutdown();
    return code;
}
