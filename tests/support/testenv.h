#pragma once
// The environment of one test case: a fresh stand-in database and settings folder in a
// temporary directory, UI services in test mode, and the shared values reset.

#include "core/dbcall.h"
#include "core/globals.h"
#include "platform/ui/ui.h"
#include "server/server.h"

#include <QTemporaryDir>
#include <QtTest>
#include <QTcpServer>
#include <QSqlQuery>
#include <functional>
#include <memory>

class QDialog;

namespace core {
class conexion;
}

namespace testenv {

// Saves a window's look to `name`.png in a folder of the test run's own under the system's
// temporary folder (made on first use, removed when the run ends), or in the folder
// PLEXA_GRAB_DIR names.
void grabTo(QWidget* window, const QString& name);
// The whole screen, as the window system shows it (window managers' frames included), saved
// the same way.
void grabScreenTo(const QString& name);

// `check` for a dialog the program runs (ui::test::queueDialogAction): the dialog is closed
// once the check is over, whether it held or not.
std::function<void(QDialog*)> closingAfter(std::function<void(QDialog*)> check);

class Env {
public:
    // A valid `clock` fixes the stand-in's clock from its start: its demo data is made then.
    explicit Env(const QDateTime& clock = {});
    ~Env();
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

    server::Server& server() { return *server_; }
    // The stand-in stopped and started again on the same file, as when its process is
    // restarted; the program's connection is closed.
    server::Server& restartServer();
    // The demo's sales days of the work date `day` and the day before already made, as the
    // stand-in makes them for the demo group (full size): the stand-in starts again on a copy
    // of a database that holds them (makeDemoDaysFile), made once for the test run or the
    // test program. Called before connecting; a case that tests how the days are written
    // makes them itself.
    server::Server& useDemoDays(const QDate& day);
    QString dir() const { return tmp_.path(); }
    QString dbPath() const { return tmp_.path() + QStringLiteral("/standin.db"); }

    // Opens core::dbConnection as the log-in leaves it: the bootstrap login on the demo
    // endpoint, in the installation's database, with the connection values set.
    void connect();
    // The same connection values pointed at another endpoint, then abrir_cox; true when
    // the connection opened (core::lastError says why not).
    bool connectTo(const QString& address, const QString& port);
    // Binds the connection's session to a group and user through the user check, and holds
    // the user as an accepted log-in does.
    void bindSession(const QString& group, const QString& user = QStringLiteral("TEST"));
    // Both, and the log-in values the title shows: the state a successful log-in leaves.
    void logIn(const QString& group, const QString& name);

private:
    QTemporaryDir tmp_;
    server::Server* server_ = nullptr;
};

// A new database file at `path` (replacing one there) that holds the demo's data and its
// sales days of the work date `day` and the day before, at full size. Empty when it does;
// else what is not whole in them (demoDaysFault), and the file is not to be used.
QString makeDemoDaysFile(const QString& path, const QDate& day);

// What is not whole in the demo group's days of the work date `day` and the day before,
// `plays` plays each; empty when they are whole and there once: each day's plays all there,
// every ticket with its plays, each ticket number the group's alone, the hourly sums equal to
// the plays of the tickets not annulled, and no day left being written.
QString demoDaysFault(server::Server& s, const QDate& day, int plays);

// The log-in dialog over `parent`, filled with the demo user and its data code, then
// "Conectar"; false when the dialog never became active (nothing is typed then).
bool logInByDialog(QWidget* parent);
// A log-in dialog shown already filled with the demo user and its data code, then "Conectar".
void logInAsDemoUser(core::conexion* login);

// Messages shown since the last clear, as "text" lines, for compact assertions.
QStringList messageTexts();
// The one message shown since the last clear; fails the test when there is not exactly one.
ui::MessageRecord onlyMessage();

} // namespace testenv

// Checks, inside a test function, that exactly one message with this text and icon was shown.
#define EXPECT_ONE_MESSAGE(textValue, iconValue)                                     \
    do {                                                                             \
        QCOMPARE(int(ui::test::messages().size()), 1);                              \
        QCOMPARE(ui::test::messages().front().text, QString(textValue));            \
        QCOMPARE(int(ui::test::messages().front().icon), int(iconValue));          \
        QCOMPARE(ui::test::messages().front().title, QStringLiteral("Plexa"));       \
    } while (0)
