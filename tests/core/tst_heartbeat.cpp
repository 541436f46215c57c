// The heartbeat against the stand-in: the connection check and its own reconnection, the
// title, the message poll on every tenth working tick, and the system message window.
#include "core/heartbeat.h"
#include "core/mainwindow.h"
#include "core/windows.h"
#include "server/messages.h"
#include "support/testenv.h"
#include "support/zones.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <optional>

namespace {
const QString kLostSuffix = QStringLiteral(" Sin Conexión");

// What the log-in leaves prepared for the heartbeat.
void prepareCommands()
{
    core::messageCommand.activeConnection = &core::dbConnection;
    core::messageCommand.commandTimeout = 0;
    core::messageCommand.commandType = db::CommandType::StoredProcedure;
    core::heartbeatCommand.activeConnection = &core::dbConnection;
    core::heartbeatCommand.commandTimeout = 0;
    core::heartbeatCommand.commandType = db::CommandType::Text;
    core::heartbeatCommand.commandText = QStringLiteral("select getdate() as sysdate");
}

void setServerUp(testenv::Env& env, bool up)
{
    env.server().setEndpoint(QString::fromLatin1(server::demo::kAddress), QString::fromLatin1(server::demo::kPort), up);
}

struct Seen {
    QString text;
    QString title;
    QPoint pos;
};

// Queues an action for the next message window: records what it shows, then presses Esc.
void answerMessageWindow(QList<Seen>& seen)
{
    ui::test::queueDialogAction([&seen](QDialog* d) {
        auto* texto = d->findChild<QPlainTextEdit*>(QStringLiteral("texto"));
        seen.append({texto ? texto->toPlainText() : QStringLiteral("<no texto>"), d->windowTitle(), d->pos()});
        QTest::keyClick(texto ? static_cast<QWidget*>(texto) : d, Qt::Key_Escape);
    });
}
} // namespace

class TestHeartbeat : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        env_ = std::make_unique<testenv::Env>();
        main_ = std::make_unique<core::MainWindow>();
        env_->logIn(QStringLiteral("G01"), QStringLiteral("GRUPO UNO"));
        core::pollCounter = 10;
        prepareCommands();
        main_->main_caption();
        env_->server().clearCounters();
    }
    void cleanup()
    {
        const int unanswered = ui::test::unansweredDialogs();
        const bool leftOpen = core::existing<core::Mensaje>() != nullptr;
        delete core::existing<core::Mensaje>();
        main_.reset();
        env_.reset();
        QCOMPARE(unanswered, 0);
        QVERIFY(!leftOpen);
    }

    // Ticks 1, 11 and 21 with a working connection poll; every tick checks the connection.
    void pollsOnEveryTenthWorkingTick()
    {
        QList<int> polled;
        for (int tick = 1; tick <= 25; ++tick) {
            const int before = env_->server().executions(QStringLiteral("getmen"));
            core::timers_Timer();
            if (env_->server().executions(QStringLiteral("getmen")) > before) polled << tick;
        }
        QCOMPARE(polled, (QList<int>{1, 11, 21}));
        QCOMPARE(env_->server().executions(QStringLiteral("stacox")), 25);
        QCOMPARE(core::pollCounter, 5);
        QCOMPARE(core::connectionLost, 0);
        QVERIFY(ui::test::messages().empty());
        // The prepared commands are left without parameters and keep their types.
        QCOMPARE(core::heartbeatCommand.count(), 0);
        QCOMPARE(core::messageCommand.count(), 0);
        QCOMPARE(int(core::heartbeatCommand.commandType), int(db::CommandType::Text));
        QCOMPARE(core::heartbeatCommand.commandText, QStringLiteral("stacox"));
    }

    // The timer runs on after every tick, every 60 seconds, also while the connection is lost.
    void timerRunsOnAfterEveryTick()
    {
        QTimer* t = core::heartbeatTimer();
        QVERIFY(t);
        t->stop();
        t->setInterval(5);
        core::timers_Timer();
        QVERIFY(t->isActive());
        QCOMPARE(t->interval(), 60000);
        setServerUp(*env_, false);
        t->stop();
        core::timers_Timer();
        QVERIFY(t->isActive());
        QCOMPARE(t->interval(), 60000);
        QVERIFY(main_->windowTitle().endsWith(kLostSuffix));
    }

    // The main window's timer drives the tick.
    void timerTickRunsTheHeartbeat()
    {
        QTimer* t = core::heartbeatTimer();
        QVERIFY(t);
        t->start(1);
        QTRY_COMPARE(env_->server().executions(QStringLiteral("stacox")), 1);
        QCOMPARE(t->interval(), 60000);
        QVERIFY(t->isActive());
    }

    // How each failure of `stacox` ends: the reconnection decides, and nothing is shown.
    void connectionCheckOutcomes_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("lost");
        QTest::addColumn<bool>("open");
        QTest::newRow("server answers") << "none" << 0 << true;
        QTest::newRow("server restarted: reconnects") << "restart" << 0 << true;
        QTest::newRow("one lost request: reconnects") << "failnext" << 0 << true;
        QTest::newRow("server unreachable") << "down" << 1 << false;
        QTest::newRow("stacox raises an error") << "raise" << 1 << true;
    }
    void connectionCheckOutcomes()
    {
        QFETCH(QString, fault);
        QFETCH(int, lost);
        QFETCH(bool, open);
        if (fault == QLatin1String("restart")) env_->server().restart();
        if (fault == QLatin1String("failnext")) env_->server().failNext(1, server::FailMode::BeforeServer);
        if (fault == QLatin1String("down")) setServerUp(*env_, false);
        if (fault == QLatin1String("raise")) env_->server().failProcedure(QStringLiteral("stacox"));
        core::timers_Timer();
        QCOMPARE(core::connectionLost, lost);
        QCOMPARE(core::dbConnection.isOpen(), open);
        QCOMPARE(main_->windowTitle().endsWith(kLostSuffix), lost == 1);
        QVERIFY(ui::test::messages().empty());
        QCOMPARE(env_->server().executions(QStringLiteral("getmen")), lost ? 0 : 1);
    }

    // The server is unreachable for three ticks and answers at the fourth.
    void lossAndRecovery_data()
    {
        QTest::addColumn<int>("ticksBefore");
        QTest::addColumn<bool>("pollsOnRecovery");
        QTest::addColumn<int>("counterAfter");
        QTest::newRow("lost from the start: the first working tick polls") << 0 << true << 1;
        QTest::newRow("lost after a poll: the counter goes on") << 1 << false << 2;
        QTest::newRow("lost with the counter at 10: polls on recovery") << 10 << true << 1;
    }
    void lossAndRecovery()
    {
        QFETCH(int, ticksBefore);
        QFETCH(bool, pollsOnRecovery);
        QFETCH(int, counterAfter);
        for (int i = 0; i < ticksBefore; ++i) core::timers_Timer();
        const int counter = core::pollCounter;
        const int polls = env_->server().executions(QStringLiteral("getmen"));

        setServerUp(*env_, false);
        for (int i = 0; i < 3; ++i) {
            core::timers_Timer();
            QCOMPARE(core::connectionLost, 1);
            QVERIFY(main_->windowTitle().endsWith(kLostSuffix));
            QVERIFY(!main_->windowTitle().contains(QStringLiteral("GRUPO UNO")));
            QCOMPARE(core::pollCounter, counter);  // lost ticks neither poll nor count
        }
        QCOMPARE(env_->server().executions(QStringLiteral("getmen")), polls);

        setServerUp(*env_, true);
        core::timers_Timer();
        QCOMPARE(core::connectionLost, 0);
        QVERIFY(core::dbConnection.isOpen());
        QVERIFY(main_->windowTitle().startsWith(QStringLiteral("Plexa v3.8.2.4 - GRUPO UNO (B) ")));
        QCOMPARE(env_->server().executions(QStringLiteral("getmen")) - polls, pollsOnRecovery ? 1 : 0);
        QCOMPARE(core::pollCounter, counterAfter);
        QVERIFY(ui::test::messages().empty());
    }

    // A connection-lost state set elsewhere (a window's failed call) is cleared by the next
    // tick whose check answers, and the title is rebuilt.
    void clearsLostStateSetByAWindow()
    {
        core::connectionLost = 1;
        main_->main_caption();
        QVERIFY(main_->windowTitle().endsWith(kLostSuffix));
        core::dbConnection.close();
        core::timers_Timer();
        QCOMPARE(core::connectionLost, 0);
        QVERIFY(main_->windowTitle().contains(QStringLiteral(" - GRUPO UNO")));
    }

    // The message window shows the text exactly as composed, and closing it unloads it. The
    // time it was posted has no zone: in a zone with daylight saving, one the zone skips or
    // repeats is shown as posted.
    void showsTheMessageAsComposed_data()
    {
        QTest::addColumn<QByteArray>("zone");  // empty: the machine's own
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("shift");  // what the zone does to that wall-clock time
        QTest::newRow("a morning") << QByteArray() << QDate(2026, 3, 14) << QTime(9, 15, 40) << -1;
        for (const auto& t : testenv::kZoneTimes) QTest::newRow(t.name) << t.zone << t.day << t.time << int(t.shift);
    }
    void showsTheMessageAsComposed()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(QTime, time);
        QFETCH(int, shift);
        std::optional<testenv::InZone> inZone;
        if (!zone.isEmpty()) {
            inZone.emplace(zone);
            QCOMPARE(int(testenv::shiftOf(day, time)), shift);
        }
        server::postSystemMessage(env_->server(), QStringLiteral("G01"), QStringLiteral("Cierre adelantado hoy.\n<b>no</b> es HTML"),
                                  db::dateTimeValue(day, time));
        QList<Seen> seen;
        answerMessageWindow(seen);
        core::timers_Timer();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].text, QStringLiteral("Fecha : %1\nHora  : %2\n\nCierre adelantado hoy.\n<b>no</b> es HTML")
                                   .arg(day.toString(QStringLiteral("dd-MM-yyyy")), time.toString(QStringLiteral("HH:mm"))));
        QCOMPARE(seen[0].title, QStringLiteral("Mensaje del Sistema"));
        QCOMPARE(seen[0].pos, QPoint(2500 / 15, 2500 / 15));
    }

    void composesTheText_data()
    {
        QTest::addColumn<QVariant>("date");
        QTest::addColumn<QVariant>("time");
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("year-month-day") << QVariant(QStringLiteral("2026-03-14")) << QVariant(QStringLiteral("09:15"))
                                        << QVariant(QStringLiteral("Hola")) << "Fecha : 14-03-2026\r\nHora  : 09:15\r\n\r\nHola";
        QTest::newRow("day-month-year kept") << QVariant(QStringLiteral("01/02/2026")) << QVariant(QStringLiteral("23:59"))
                                             << QVariant(QStringLiteral("X")) << "Fecha : 01-02-2026\r\nHora  : 23:59\r\n\r\nX";
        QTest::newRow("a date value") << QVariant(QDate(2025, 12, 31)) << QVariant(QStringLiteral("00:00"))
                                      << QVariant(QString()) << "Fecha : 31-12-2025\r\nHora  : 00:00\r\n\r\n";
        QTest::newRow("not a date: as sent") << QVariant(QStringLiteral("mañana    ")) << QVariant(QStringLiteral("10:00"))
                                             << QVariant(QStringLiteral("T")) << "Fecha : mañana    \r\nHora  : 10:00\r\n\r\nT";
        QTest::newRow("null date") << QVariant() << QVariant(QStringLiteral("10:00")) << QVariant(QStringLiteral("T"))
                                   << "Fecha : \r\nHora  : 10:00\r\n\r\nT";
        QTest::newRow("null time: no text") << QVariant(QStringLiteral("2026-03-14")) << QVariant()
                                            << QVariant(QStringLiteral("T")) << QString();
        QTest::newRow("null text: no text") << QVariant(QStringLiteral("2026-03-14")) << QVariant(QStringLiteral("10:00"))
                                            << QVariant() << QString();
    }
    void composesTheText()
    {
        QFETCH(QVariant, date);
        QFETCH(QVariant, time);
        QFETCH(QVariant, text);
        QFETCH(QString, expected);
        const QString got = core::composeSystemMessage(date, time, text);
        QCOMPARE(got, expected);
        QCOMPARE(got.isNull(), expected.isNull());
    }

    // A 500-character text is shown whole, wrapped; a longer one comes cut to 500.
    void longTextsShownWhole()
    {
        const QString text500 = QString(499, QLatin1Char('a')) + QLatin1Char('Z');
        server::postSystemMessage(env_->server(), QStringLiteral("G01"), text500 + QStringLiteral("tail beyond 500"));
        QList<Seen> seen;
        QPlainTextEdit::LineWrapMode wrap = QPlainTextEdit::NoWrap;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* texto = d->findChild<QPlainTextEdit*>(QStringLiteral("texto"));
            wrap = texto->lineWrapMode();
            QVERIFY(texto->isReadOnly());
            seen.append({texto->toPlainText(), d->windowTitle(), d->pos()});
            d->findChild<QPushButton*>(QStringLiteral("b_salir"))->click();
        });
        core::timers_Timer();
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen[0].text.endsWith(QStringLiteral("\n\n") + text500));
        QCOMPARE(wrap, QPlainTextEdit::WidgetWidth);
    }

    // Esc, "Salir" and the close box each unload the window; the next message opens it again
    // at its place.
    void closingUnloadsTheWindow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Esc") << "esc";
        QTest::newRow("Salir") << "salir";
        QTest::newRow("close box") << "close";
    }
    void closingUnloadsTheWindow()
    {
        QFETCH(QString, how);
        QList<QPoint> places;
        for (int round = 0; round < 2; ++round) {
            server::postSystemMessage(env_->server(), QStringLiteral("G01"), QStringLiteral("Aviso %1").arg(round));
            ui::test::queueDialogAction([&](QDialog* d) {
                places << d->pos();
                d->move(10, 10);  // the next load places it afresh
                if (how == QLatin1String("esc")) QTest::keyClick(d->findChild<QPlainTextEdit*>(QStringLiteral("texto")), Qt::Key_Escape);
                if (how == QLatin1String("salir")) QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("b_salir")), Qt::LeftButton);
                if (how == QLatin1String("close")) d->close();
            });
            core::pollCounter = 10;
            core::timers_Timer();
            QVERIFY(!core::existing<core::Mensaje>());
        }
        QCOMPARE(places, (QList<QPoint>{QPoint(166, 166), QPoint(166, 166)}));
    }

    // A tick while the window is open replaces its text and opens no second window.
    void tickWhileOpenReplacesTheText()
    {
        server::postSystemMessage(env_->server(), QStringLiteral("G01"), QStringLiteral("Primero"),
                                  QDateTime(QDate(2026, 5, 1), QTime(8, 0)));
        QString before, after;
        bool sameWindow = false, stillShown = false;
        bool timerRanWhileOpen = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* texto = d->findChild<QPlainTextEdit*>(QStringLiteral("texto"));
            before = texto->toPlainText();
            timerRanWhileOpen = core::heartbeatTimer()->isActive();
            server::postSystemMessage(env_->server(), QStringLiteral("G01"), QStringLiteral("Segundo"),
                                      QDateTime(QDate(2026, 5, 1), QTime(8, 10)));
            core::pollCounter = 10;
            core::timers_Timer();
            after = texto->toPlainText();
            sameWindow = core::existing<core::Mensaje>() == d;
            stillShown = d->isVisible();
            QTest::keyClick(texto, Qt::Key_Escape);
        });
        core::timers_Timer();
        QCOMPARE(before, QStringLiteral("Fecha : 01-05-2026\nHora  : 08:00\n\nPrimero"));
        QCOMPARE(after, QStringLiteral("Fecha : 01-05-2026\nHora  : 08:10\n\nSegundo"));
        QVERIFY(sameWindow);
        QVERIFY(stillShown);
        QVERIFY(timerRanWhileOpen);
        QCOMPARE(env_->server().executions(QStringLiteral("getmen")), 2);
        QVERIFY(core::heartbeatTimer()->isActive());
    }

    // Each user is handed a message once; a newer message comes at the next poll.
    void aMessageComesOncePerUser()
    {
        server::postSystemMessage(env_->server(), QStringLiteral("G01"), QStringLiteral("Uno"));
        QList<Seen> seen;
        answerMessageWindow(seen);
        for (int tick = 0; tick < 11; ++tick) core::timers_Timer();  // polls at 1 and 11
        QCOMPARE(seen.size(), 1);
        QCOMPARE(env_->server().executions(QStringLiteral("getmen")), 2);

        server::postSystemMessage(env_->server(), QStringLiteral("G01"), QStringLiteral("Dos"));
        answerMessageWindow(seen);
        for (int tick = 0; tick < 10; ++tick) core::timers_Timer();  // polls at 21
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen[1].text.endsWith(QStringLiteral("\n\nDos")));
    }

    // The receipt is written once the answer has arrived (the client's next request proves
    // it): a message whose answer was lost comes at the next poll, one that arrived does not.
    void aLostAnswerIsHandedOutAgain_data()
    {
        QTest::addColumn<bool>("lost");
        QTest::addColumn<QList<int>>("shownAtPolls");
        QTest::newRow("answer arrives") << false << QList<int>{1};
        QTest::newRow("answer lost") << true << QList<int>{2};
    }
    void aLostAnswerIsHandedOutAgain()
    {
        QFETCH(bool, lost);
        QFETCH(QList<int>, shownAtPolls);
        server::postSystemMessage(env_->server(), QStringLiteral("G01"), QStringLiteral("Aviso"));
        QList<int> shownAt;
        for (int poll = 1; poll <= 3; ++poll) {
            QList<Seen> seen;
            if (shownAtPolls.contains(poll)) answerMessageWindow(seen);
            env_->server().loseAnswers(QStringLiteral("getmen"), lost && poll == 1);
            for (int tick = 0; tick < 10; ++tick) core::timers_Timer();  // one poll, nine ticks
            if (!seen.isEmpty()) shownAt << poll;
        }
        QCOMPARE(shownAt, shownAtPolls);
        QCOMPARE(env_->server().executions(QStringLiteral("getmen")), 3);
        QCOMPARE(core::connectionLost, 0);
    }

    // The server answers for the session's group only, whatever code the client sends.
    void onlyTheSessionsGroup_data()
    {
        QTest::addColumn<QString>("postedFor");
        QTest::addColumn<QString>("sentCode");
        QTest::addColumn<bool>("shown");
        QTest::newRow("own group") << "G01" << "G01" << true;
        QTest::newRow("other group") << "G02" << "G01" << false;
        QTest::newRow("other group asked by code") << "G02" << "G02" << false;
        QTest::newRow("own group, other code sent") << "G01" << "G02" << true;
    }
    void onlyTheSessionsGroup()
    {
        QFETCH(QString, postedFor);
        QFETCH(QString, sentCode);
        QFETCH(bool, shown);
        server::postSystemMessage(env_->server(), postedFor, QStringLiteral("Solo para ") + postedFor);
        core::groupCode = sentCode;
        QList<Seen> seen;
        if (shown) answerMessageWindow(seen);
        core::timers_Timer();
        QCOMPARE(seen.size(), shown ? 1 : 0);
        QCOMPARE(env_->server().executions(QStringLiteral("getmen")), 1);
    }

    // After a refused new log-in: "***", a session bound to nobody. The ticks go on, the
    // title says " Sin Conexión", the poll sends "***" and is refused; nothing is shown.
    void refusedLoginKeepsTicking()
    {
        server::postSystemMessage(env_->server(), QStringLiteral("G01"), QStringLiteral("No debe verse"));
        // A new log-in attempt: nobody is held, and a fresh, unbound session.
        core::forgetUser();
        core::workstationId = core::nuevo_id();
        core::abrir_cox();
        core::groupCode = QStringLiteral("***");
        core::timers_Timer();
        QCOMPARE(core::connectionLost, 0);
        QVERIFY(main_->windowTitle().endsWith(kLostSuffix));
        QCOMPARE(env_->server().executions(QStringLiteral("getmen")), 1);
        QCOMPARE(core::pollCounter, 1);
        QVERIFY(ui::test::messages().empty());
        QVERIFY(core::heartbeatTimer()->isActive());
    }

    // A failed poll shows nothing and the next poll is ten ticks later.
    void failedPollShowsNothing()
    {
        server::postSystemMessage(env_->server(), QStringLiteral("G01"), QStringLiteral("Aviso"));
        env_->server().failProcedure(QStringLiteral("getmen"));
        core::timers_Timer();
        QCOMPARE(core::connectionLost, 0);
        QCOMPARE(core::pollCounter, 1);
        QCOMPARE(core::messageCommand.count(), 0);
        env_->server().failProcedure(QStringLiteral("getmen"), false);
        for (int i = 0; i < 9; ++i) core::timers_Timer();
        QCOMPARE(env_->server().executions(QStringLiteral("getmen")), 1);
        QList<Seen> seen;
        answerMessageWindow(seen);
        core::timers_Timer();  // the eleventh
        QCOMPARE(seen.size(), 1);
    }

    // The demo installation has a message for the demo group.
    void demoMessage()
    {
        env_->bindSession(QString::fromLatin1(server::demo::kGroupCode));
        QList<Seen> seen;
        answerMessageWindow(seen);
        core::timers_Timer();
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen[0].text.startsWith(QStringLiteral("Fecha : ") + QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy"))));
    }

private:
    std::unique_ptr<testenv::Env> env_;
    std::unique_ptr<core::MainWindow> main_;
};

QTEST_MAIN(TestHeartbeat)
#include "tst_heartbeat.moc"
