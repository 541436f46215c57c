#pragma once
// The heartbeat of the logged-in program: the tick of the main window's timer `timers`
// checks the connection with `stacox` (reconnecting on its own, without a message), rebuilds
// the title, and on every tenth tick with a working connection, the first included, polls
// `getmen` for a system message, shown in the modal window `mensaje`. A tick while a save
// holds a transaction open, or while a request of the connection is under way, leaves the
// connection alone.

#include <QDialog>
#include <QVariant>

class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace core {

// One tick of `timers`.
void timers_Timer();

// The main window's heartbeat timer (null while there is no main window).
QTimer* heartbeatTimer();

// The text of the message window: "Fecha : " date (dd-mm-yyyy), CR LF, "Hora  : " time,
// two CR LF, the text. Null when the time or the text is null.
QString composeSystemMessage(const QVariant& date, const QVariant& time, const QVariant& text);

// Shows a system message: opens `mensaje` modally, or, when it is already open, replaces
// its text. A null text leaves the box as it is.
void showSystemMessage(const QString& text);

// "Mensaje del Sistema": one instance, loaded when first used and unloaded when closed.
class Mensaje : public QDialog {
    Q_OBJECT
public:
    explicit Mensaje(QWidget* parent = nullptr);

    QPlainTextEdit* texto = nullptr;
    QPushButton* b_salir = nullptr;

    void b_salir_Click();
};

} // namespace core
