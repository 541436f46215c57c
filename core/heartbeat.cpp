#include "core/heartbeat.h"

#include "core/dates.h"

#include "core/dbcall.h"
#include "core/globals.h"
#include "core/look.h"
#include "core/mainwindow.h"
#include "core/windows.h"
#include "platform/ui/ui.h"

#include <QDate>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace core {

namespace {
constexpr int kInterval = 60000;

// The heartbeat's own reconnection: the call pattern's (the user proved again on the new
// connection), but its outcome only decides the connection-lost state; it never shows a message.
bool reconnect()
{
    abrir_cox();
    return dbConnection.isOpen();
}

enum class Check { Answered, Failed, Stopped };

// Runs `stacox` on the heartbeat's own command, reconnecting once when it fails. A check the
// user stopped (a window's close cancelled it) says nothing of the link: it is not retried.
Check checkConnection()
{
    heartbeatCommand.commandText = QStringLiteral("stacox");
    heartbeatCommand.append(QStringLiteral("t0"), db::DataType::Integer, db::Direction::ReturnValue);
    heartbeatCommand.activeConnection = &dbConnection;
    Check check = heartbeatCommand.execute() ? Check::Answered : Check::Failed;
    if (check == Check::Failed && stoppedByUser(heartbeatCommand.error())) {
        check = Check::Stopped;
    } else if (check == Check::Failed && reconnect()) {
        heartbeatCommand.activeConnection = &dbConnection;
        if (heartbeatCommand.execute()) check = Check::Answered;
    }
    heartbeatCommand.remove(QStringLiteral("t0"));
    return check;
}

void pollMessage()
{
    QVariant number = 0, date, time, text;
    db::Command& cmd = messageCommand;
    cmd.commandText = QStringLiteral("getmen");
    cmd.append(QStringLiteral("m1"), db::DataType::BigInt, db::Direction::Output);
    cmd.append(QStringLiteral("m2"), db::DataType::Char, db::Direction::Output, 10);
    cmd.append(QStringLiteral("m3"), db::DataType::Char, db::Direction::Output, 5);
    cmd.append(QStringLiteral("m4"), db::DataType::VarChar, db::Direction::Output, 500);
    cmd.append(QStringLiteral("m5"), db::DataType::Char, db::Direction::Input, 3, groupCode);
    cmd.activeConnection = &dbConnection;
    if (cmd.execute()) {
        number = cmd.item(QStringLiteral("m1"))->value;
        date = cmd.item(QStringLiteral("m2"))->value;
        time = cmd.item(QStringLiteral("m3"))->value;
        text = cmd.item(QStringLiteral("m4"))->value;
    } else {
        stoppedByUser(cmd.error());
    }
    for (const char* name : {"m1", "m2", "m3", "m4", "m5"}) cmd.remove(QString::fromLatin1(name));
    if (!number.isNull() && number.toLongLong() > 0) showSystemMessage(composeSystemMessage(date, time, text));
}

} // namespace

QTimer* heartbeatTimer()
{
    MainWindow* m = MainWindow::instance();
    return m ? m->findChild<QTimer*>(QStringLiteral("timers")) : nullptr;
}

QString composeSystemMessage(const QVariant& date, const QVariant& time, const QVariant& text)
{
    if (time.isNull() || text.isNull()) return QString();
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("Fecha : ") + showServerDate(date) + crlf + QStringLiteral("Hora  : ") + time.toString()
        + crlf + crlf + text.toString();
}

void showSystemMessage(const QString& text)
{
    if (Mensaje* open = existing<Mensaje>(); open && open->isVisible()) {
        // A tick while the window is open: the new text replaces the old, no second window.
        if (!text.isNull()) open->texto->setPlainText(text);
        return;
    }
    QPointer<Mensaje> m = instance<Mensaje>();
    if (!text.isNull()) m->texto->setPlainText(text);
    ui::execDialog(m.data());
    if (m) delete m.data();  // unloaded when closed; the next message loads it afresh
}

void timers_Timer()
{
    if (QTimer* t = heartbeatTimer()) {
        t->setInterval(kInterval);
        t->stop();
    }
    if (dbConnection.inTransaction() || dbConnection.busy()) {
        // A save waits in a dialog with its transaction open: its own calls find out whether
        // the connection works. A reconnection here would end the transaction and let the
        // rest of the save commit on its own. A request under way (a call that waits for the
        // server's own work, with or without a window showing it) holds the connection: its
        // check would be refused, which says nothing of the link, so the tick leaves it alone.
        if (QTimer* t = heartbeatTimer()) t->start(kInterval);
        return;
    }
    const Check check = checkConnection();
    if (check == Check::Stopped) {
        // Cancelled by the user, not lost: the title stays as it was, and the next tick checks
        // again. (Given up, the connection-lost state is already set.)
        if (QTimer* t = heartbeatTimer()) t->start(kInterval);
        return;
    }
    connectionLost = check == Check::Answered ? 0 : 1;
    rebuildCaption();
    if (connectionLost == 0) {
        if (pollCounter < 10) {
            ++pollCounter;
        } else {
            pollCounter = 1;
            pollMessage();  // may wait in the message window while later ticks run
        }
    }
    if (QTimer* t = heartbeatTimer()) t->start(kInterval);
}

// ---------------------------------------------------------------- Mensaje

Mensaje::Mensaje(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("mensaje"));
    setWindowTitle(QStringLiteral("Mensaje del Sistema"));
    applyWindowLook(this);
    setFixedSize(px(5925), px(3180));
    move(px(2500), px(2500));

    texto = new QPlainTextEdit(this);
    texto->setObjectName(QStringLiteral("texto"));
    texto->setReadOnly(true);
    texto->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont f(QStringLiteral("Courier New"));
    f.setPointSizeF(8.25);
    f.setBold(false);
    texto->setFont(f);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(px(100), px(100), px(5925 - 100 - 5700), px(3180 - 100 - 2970));
    layout->addWidget(texto);

    // Below the client area, out of sight: it is there for Esc.
    b_salir = makeButton(QStringLiteral("b_salir"), QStringLiteral("Salir"), this, AutoDefault::Off);
    b_salir->move(0, px(4000));
    connect(b_salir, &QPushButton::clicked, this, &Mensaje::b_salir_Click);

    setTabOrder(texto, b_salir);
    texto->setFocus();
}

void Mensaje::b_salir_Click() { reject(); }

} // namespace core
