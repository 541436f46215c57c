#include "core/look.h"
#include "core/mainwindow.h"
#include "core/startup.h"
#include "platform/db/recordset.h"
#include "platform/ui/ui.h"
#include "server/operations.h"
#include "server/server.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// SIGINT and SIGTERM end the program as its own "Salir" does: the signal handler only writes
// to a socket the event loop watches.
int stopSignals[2] = {-1, -1};
void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopSignals[1], &byte, 1);
}
void endOnStopSignals(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, stopSignals) != 0) return;
    auto* notifier = new QSocketNotifier(stopSignals[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { ui::endProgram(0); });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
} // namespace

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
            // The demo's sales days are made while the log-in is shown, not inside the first
            // window that reads them.
            server::sales::startDemoDays(*server::Server::current(), QString::fromLatin1(server::demo::kGroupCode));
        } catch (const std::exception& e) {
            ui::message(QString::fromUtf8(e.what()), ui::Icon::Critical);
            return 1;
        }
    }

    endOnStopSignals(app);

    // The main window loads off the screen; its first activation shows the log-in.
    core::MainWindow w;
    w.show();
    // Some window managers never activate a window placed off the screen.
    QTimer::singleShot(0, &w, &core::MainWindow::MDIForm_Activate);
    const int code = app.exec();
    server::Server::shutdown();
    return code;
}
