#include "core/look.h"
#include "core/mainwindow.h"
#include "platform/db/recordset.h"
#include "platform/ui/ui.h"
#include "server/operations.h"
#include "server/server.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    db::keepAnswerMemory();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plexa"));
    core::registerFonts();

    // On a local database file the embedded stand-in serves the program; otherwise the
    // operator's SQL Server is reached through ODBC.
    const QString local = qEnvironmentVariable("PLEXA_LOCAL_DB");
    if (!local.isEmpty()) {
        try {
            server::installLocal(local);
            // The demo's sales days are made while the log-in is shown, not inside the first
            // window that reads them.
            server::sales::startDemoDays(*server::Server::current(), QString::fromLatin1(server::demo::kGroupCode));
        } catch (const std::exception& e) {
            ui::message(QString::fromUtf8(e.what()), ui::Icon::Critical);
            return 1;
        }
    }

    // The main window loads off the screen; its first activation shows the log-in.
    core::MainWindow w;
    w.show();
    // Some window managers never activate a window placed off the screen.
    QTimer::singleShot(0, &w, &core::MainWindow::MDIForm_Activate);
    return app.exec();
}
