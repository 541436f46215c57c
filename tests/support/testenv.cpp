#include "testenv.h"

#include "core/conexion.h"
#include "core/look.h"
#include "core/startup.h"
#include "platform/printing.h"
#include "server/operations.h"
#include "support/standin.h"

#include <QDir>
#include <QFile>
#include <map>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>

namespace testenv {

namespace {
// Where a grab called `name` is saved; empty when there is no folder for it.
QString grabPath(const QString& name)
{
    // PLEXA_GRAB_DIR keeps them in a folder of one's choice, to be looked at.
    static const QTemporaryDir folder;
    const QString kept = qEnvironmentVariable("PLEXA_GRAB_DIR");
    if (!kept.isEmpty()) return QDir(kept).filePath(name + QStringLiteral(".png"));
    return folder.isValid() ? folder.filePath(name + QStringLiteral(".png")) : QString();
}
} // namespace

void grabTo(QWidget* window, const QString& name)
{
    if (const QString path = grabPath(name); !path.isEmpty()) window->grab().save(path);
}

void grabScreenTo(const QString& name)
{
    if (const QString path = grabPath(name); !path.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(path);
}

std::function<void(QDialog*)> closingAfter(std::function<void(QDialog*)> check)
{
    return [check = std::move(check)](QDialog* d) {
        const auto close = qScopeGuard([d] { d->reject(); });
        check(d);
    };
}

Env::Env(const QDateTime& clock)
{
    if (!tmp_.isValid()) qFatal("no temporary folder");
    core::registerFonts();  // the windows' own fonts, as the program has them
    core::loadToolkitTranslations();  // and the toolkit's texts in its language
    qputenv("PLEXA_SETTINGS_DIR", tmp_.path().toUtf8());
    core::dbConnection.close();
    core::resetGlobals();
    core::forgetUser();
    core::lastError.clear();
    ui::test::enable();
    ui::test::reset();
    printing::test::reset();
    server::installLocal(dbPath(), clock);
    server_ = server::Server::current();
}

server::Server& Env::restartServer()
{
    core::dbConnection.close();
    server::Server::shutdown();
    server::installLocal(dbPath());
    server_ = server::Server::current();
    return *server_;
}

QString makeDemoDaysFile(const QString& path, const QDate& day)
{
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) QFile::remove(path + suffix);
    server::Server& s = server::Server::open(path);
    s.setClock(QDateTime(day, QTime(12, 0)));
    server::sales::setDemoDays(true);
    server::sales::startDemoDays(s, QString::fromLatin1(server::demo::kGroupCode));
    s.awaitBackground();
    const QString fault = demoDaysFault(s, day, server::sales::kDemoPlays);
    // Closed, the file holds everything: nothing is left in its write-ahead log.
    server::Server::shutdown();
    return fault;
}

QString demoDaysFault(server::Server& s, const QDate& day, int plays)
{
    const QString group = QString::fromLatin1(server::demo::kGroupCode);
    QStringList faults;
    const auto expect = [&](const QString& what, const QVariant& got, const QVariant& wanted) {
        if (got.toString() != wanted.toString())
            faults << QStringLiteral("%1: %2, not %3").arg(what, got.toString(), wanted.toString());
    };
    for (const QDate& date : {day, day.addDays(-1)}) {
        const QString d = date.toString(QStringLiteral("yyyy-MM-dd"));
        expect(d + QStringLiteral(" plays"),
               scalar(s, QStringLiteral("SELECT COUNT(*) FROM plays WHERE grp = ? AND fecha = ?"), {group, d}), plays);
        expect(d + QStringLiteral(" tickets without plays"),
               scalar(s, QStringLiteral("SELECT COUNT(*) FROM tickets t WHERE grp = ? AND fecha = ? "
                                        "AND NOT EXISTS (SELECT 1 FROM plays p WHERE p.ticket = t.id)"),
                      {group, d}),
               0);
        expect(d + QStringLiteral(" hourly sums"),
               scalar(s, QStringLiteral("SELECT SUM(plays) || '|' || SUM(monto) FROM play_hours WHERE grp = ? AND fecha = ?"),
                      {group, d}),
               scalar(s, QStringLiteral("SELECT COUNT(*) || '|' || SUM(p.monto) FROM plays p JOIN tickets t ON t.id = p.ticket "
                                        "WHERE p.grp = ? AND p.fecha = ? AND t.anulado = 0"),
                      {group, d}));
        expect(d + QStringLiteral(" hours whose sums are not their plays'"),
               scalar(s, QStringLiteral("SELECT COUNT(*) FROM play_hours h WHERE grp = ? AND fecha = ? AND (plays, monto) "
                                        "IS NOT (SELECT COUNT(*), COALESCE(SUM(monto), 0) FROM plays p WHERE p.grp = h.grp "
                                        "AND p.fecha = h.fecha AND substr(p.hormov, 1, 2) = h.hora AND p.codlot = h.codlot "
                                        "AND p.game = h.game AND p.codven = h.codven AND NOT EXISTS (SELECT 1 FROM tickets t "
                                        "WHERE t.id = p.ticket AND t.anulado <> 0))"),
                      {group, d}),
               0);
    }
    expect(QStringLiteral("ticket numbers used twice"),
           scalar(s, QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT CAST(numtik AS INTEGER)) FROM tickets WHERE grp = ?"),
                  {group}),
           0);
    expect(QStringLiteral("days being written"),
           scalar(s, QStringLiteral("SELECT COUNT(*) FROM sales_days WHERE grp = ? AND written IS NOT NULL"), {group}), 0);
    return faults.join(QStringLiteral("; "));
}

server::Server& Env::useDemoDays(const QDate& day)
{
    // One database a day: the test run's fixture makes them before the tests that start from
    // them (PLEXA_DEMO_DAYS_DIR); a test run alone makes its own, once for the program.
    static QTemporaryDir made;
    static std::map<QDate, QString> templates;
    core::dbConnection.close();
    core::forgetUser();
    server::Server::shutdown();
    QString& file = templates[day];
    if (file.isEmpty()) {
        const QString name = day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".db");
        const QString shared = qEnvironmentVariable("PLEXA_DEMO_DAYS_DIR") + QLatin1Char('/') + name;
        if (qEnvironmentVariableIsSet("PLEXA_DEMO_DAYS_DIR") && QFile::exists(shared)) {
            file = shared;
        } else {
            file = made.filePath(name);
            const QString fault = makeDemoDaysFile(file, day);
            if (!fault.isEmpty()) qFatal("the demo days were not made whole: %s", qPrintable(fault));
        }
    }
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) QFile::remove(dbPath() + suffix);
    if (!QFile::copy(file, dbPath())) qFatal("cannot copy the demo days' database");
    server::installLocal(dbPath());
    server_ = server::Server::current();
    return *server_;
}

Env::~Env()
{
    core::dbConnection.close();
    server::Server::shutdown();
    ui::test::reset();
    printing::test::reset();
}

void Env::connect()
{
    if (!connectTo(QString::fromLatin1(server::demo::kAddress), QString::fromLatin1(server::demo::kPort)))
        qFatal("the demo server did not answer: %s", qPrintable(core::lastError.text));
}

bool Env::connectTo(const QString& address, const QString& port)
{
    core::serverAddress = address;
    core::serverPort = port;
    core::dbUser = QString::fromLatin1(server::demo::kLogin);
    core::dbPassword = QString::fromLatin1(server::demo::kPassword);
    core::databaseName = QString::fromLatin1(server::demo::kCatalog);
    core::applicationName = core::versionNumber + core::versionBuild;
    core::workstationId = core::nuevo_id();
    core::abrir_cox();
    if (!core::dbConnection.isOpen())
        qWarning("no connection to %s:%s: %s", qPrintable(address), qPrintable(port), qPrintable(core::lastError.text));
    return core::dbConnection.isOpen();
}

void Env::bindSession(const QString& group, const QString& user)
{
    // As after an accepted log-in: the group and the user exist (the demo user with its own
    // password, any other with a test password), and the program holds the user, so each
    // reconnection proves it again with the user check.
    const bool demoUser = user == QLatin1String(server::demo::kUser);
    const QString password = demoUser ? QString::fromLatin1(server::demo::kUserPassword) : QStringLiteral("TEST2026");
    server_->run([&](server::Call& c) {
        c.exec(QStringLiteral("INSERT OR IGNORE INTO groups (grp, databs, status, service) VALUES (?, ?, 'A', 'A')"),
               {group, QString::fromLatin1(server::demo::kCatalog)});
        if (!demoUser)
            c.exec(QStringLiteral("INSERT OR REPLACE INTO users (login, grp, password_hash) VALUES (?, ?, ?)"),
                   {user, group, server::Server::hashPassword(password)});
    });
    core::groupCode = group;
    core::rememberUser(user, password);
    // In process the session is bound on the spot, so a fault a test has set up for the next
    // calls is left for them; over the wire the user check itself binds it.
    if (server::Session* s = server::sessionOf(core::dbConnection.backend()))
        server_->bind(*s, group, user);
    else if (!core::proveUser())
        qFatal("the user check did not bind the session: %s", qPrintable(core::lastError.text));
}

void Env::logIn(const QString& group, const QString& name)
{
    connect();
    bindSession(group);
    core::groupName = name;
    core::dataCode = QStringLiteral("DEMO");
}

bool logInByDialog(QWidget* parent)
{
    core::conexion dlg(parent);
    dlg.show();
    if (!QTest::qWaitForWindowActive(&dlg)) {
        qWarning("the log-in dialog never became the active window");
        return false;
    }
    logInAsDemoUser(&dlg);
    return true;
}

void logInAsDemoUser(core::conexion* login)
{
    login->tx_user->setText(QString::fromLatin1(server::demo::kUser));
    login->tx_clav->setText(QString::fromLatin1(server::demo::kUserPassword));
    login->tx_dtbs->setEditText(QString::fromLatin1(server::demo::kDataCode));
    QTest::mouseClick(login->b_conectar, Qt::LeftButton);
}

QStringList messageTexts()
{
    QStringList out;
    for (const auto& m : ui::test::messages()) out << m.text;
    return out;
}

} // namespace testenv

namespace testenv {
ui::MessageRecord onlyMessage()
{
    const auto& m = ui::test::messages();
    if (m.size() != 1) {
        QTest::qFail(qPrintable(QStringLiteral("expected one message, got %1: %2")
                                    .arg(m.size()).arg(messageTexts().join(QStringLiteral(" | ")))),
                     __FILE__, __LINE__);
        return ui::MessageRecord{};
    }
    return m.front();
}
} // namespace testenv
