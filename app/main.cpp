#include "core/demo.h"
#include "core/globals.h"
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

#include <cstdio>
#include <cstring>
#include <optional>

namespace {
// What the command line asks for: read before the window system is asked for, so that
// --help and --version answer with no display, and a mistyped option starts nothing.
struct Start {
    bool demo = false;
    std::optional<int> exitCode;  // set: answered, the program ends with this code
};

Start readCommandLine(int argc, char** argv)
{
    Start start;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::printf("Usage: plexa [--demo]\n"
                        "The back-office program of a lottery operator group.\n"
                        "\n"
                        "Options:\n"
                        "  --demo         Starts on the demo database with no server: the embedded\n"
                        "                 stand-in, with the demo's database and settings in the\n"
                        "                 user's data folder (~/.local/share/plexa/demo/).\n"
                        "  -h, --help     Displays this help and exits.\n"
                        "  -v, --version  Displays the version and exits.\n"
                        "\n"
                        "Settings, the deployment file and the environment: man plexa.\n");
            start.exitCode = 0;
            return start;
        }
        if (!std::strcmp(a, "--version") || !std::strcmp(a, "-v")) {
            std::printf("plexa %s\n", qPrintable(core::versionNumber + core::versionBuild));
            start.exitCode = 0;
            return start;
        }
        if (!std::strcmp(a, "--demo")) {
            start.demo = true;
            continue;
        }
        std::fprintf(stderr, "plexa: %s '%s'\nTry 'plexa --help'.\n",
                     a[0] == '-' ? "unknown option" : "unexpected argument", a);
        start.exitCode = 2;
        return start;
    }
    return start;
}
} // namespace

int main(int argc, char** argv)
{
    const Start start = readCommandLine(argc, argv);
    if (start.exitCode) return *start.exitCode;
    db::keepAnswerMemory();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plexa"));
    // Names the program's desktop entry to the window system: a launcher groups its windows.
    QGuiApplication::setDesktopFileName(QStringLiteral(PLEXA_APP_ID));
    core::registerFonts();
    // The toolkit's own texts (a box's right-click menu, the calendars) in the program's Spanish.
    core::loadToolkitTranslations();

    if (start.demo) {
        if (const QString failed = core::prepareDemo(); !failed.isEmpty()) {
            ui::message(failed, ui::Icon::Critical);
            return 1;
        }
    }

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
    // Before a log-in the main window is hidden and the log-in dialog belongs to it, so the
    // toolkit takes a window shown over the log-in (a message, the update window) for the last
    // one when it closes, and would end the program. Then the log-in's own close ends it; after
    // a log-in, the main window's close does, as the last window.
    app.setQuitOnLastWindowClosed(false);
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, [] {
        if (!core::groupCode.isEmpty() && core::groupCode != QLatin1String("***")) QCoreApplication::quit();
    });

    // The main window loads off the screen; its first activation shows the log-in.
    core::MainWindow w;
    w.startUp();
    const int code = app.exec();
    server::Server::shutdown();
    return code;
}
