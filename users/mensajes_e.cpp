#include "users/mensajes_e.h"

#include "core/dbcall.h"
#include "core/globals.h"
#include "core/look.h"
#include "core/notices.h"
#include "core/waitcursor.h"
#include "platform/ui/ui.h"
#include "core/listwindow.h"
#include "users/messagerows.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace users {

namespace {

using core::px;
using db::DataType;

// The message box: typed letters become capitals, pasted text keeps its case, and the text
// never grows past its limit, where a line break counts the two characters it is sent as.
// Enter belongs to the dialog (its default button); Ctrl+Enter breaks the line.
class MessageText final : public QPlainTextEdit {
public:
    // `enter`: what Enter does (the dialog's default button).
    MessageText(std::function<void()> enter, QWidget* parent) : QPlainTextEdit(parent), enter_(std::move(enter)) {}

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (enter && (e->modifiers() & Qt::ControlModifier)) {
            insertLimited(QStringLiteral("\n"));
            return;
        }
        if (enter) {
            enter_();
            return;
        }
        const QString typed = e->text();
        const bool printable = !typed.isEmpty() && typed.at(0).isPrint()
                               && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (printable) {
            insertLimited(typed.toUpper());
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }

    void insertFromMimeData(const QMimeData* source) override
    {
        if (source && source->hasText()) insertLimited(source->text());
    }

private:
    // Inserts what still fits in place of the selection.
    void insertLimited(QString text)
    {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QTextCursor cursor = textCursor();
        const int kept = messageLength(toPlainText()) - messageLength(cursor.selectedText());
        const int room = mensajes_e::kMaxChars - kept;
        if (room <= 0) return;
        cursor.insertText(messageFitting(text, room));
        setTextCursor(cursor);
    }

    std::function<void()> enter_;
};

} // namespace

mensajes_e::mensajes_e(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("mensajes_e"));
    setWindowTitle(QStringLiteral("Mensaje"));
    core::applyWindowLook(this);

    tx_texm = new MessageText(
        [this] {
            if (b_aceptar->isEnabled()) b_aceptar->click();
        },
        this);
    tx_texm->setObjectName(QStringLiteral("tx_texm"));
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(8.25);
    tx_texm->setFont(font);
    tx_texm->setTabChangesFocus(true);
    tx_texm->setFixedSize(px(5500), px(2700));

    b_aceptar = core::makeButton(QStringLiteral("b_aceptar"), QStringLiteral("Aceptar"), this);
    b_aceptar->setDefault(true);
    b_cancelar = core::makeButton(QStringLiteral("b_cancelar"), QStringLiteral("Cancelar"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(b_aceptar);
    buttons->addWidget(b_cancelar);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(tx_texm);
    outer->addLayout(buttons);
    setTabOrder(tx_texm, b_aceptar);
    setTabOrder(b_aceptar, b_cancelar);

    connect(b_aceptar, &QPushButton::clicked, this, &mensajes_e::b_aceptar_Click);
    connect(b_cancelar, &QPushButton::clicked, this, &mensajes_e::b_cancelar_Click);
}

void mensajes_e::Form_Load()
{
    core::WaitCursor busy;
    move(px(6500), px(3000));
    setWindowTitle(QStringLiteral("Mensaje - Incluir"));
    tx_texm->clear();
    saved_ = false;
    sent_.clear();
    tx_texm->setFocus();
}

void mensajes_e::b_aceptar_Click()
{
    const QString text = messageTextToSend(tx_texm->toPlainText());
    if (text.trimmed().isEmpty()) {
        // Nothing to send: the box stays open for the text.
        ui::message(core::notice::incompleteData, ui::Icon::Warning);
        tx_texm->setFocus();
        return;
    }
    core::Call c(QStringLiteral("actmen"));
    c.in(QStringLiteral("p1"), DataType::VarChar, 1, QStringLiteral("1"))
        .in(QStringLiteral("p2"), DataType::BigInt, qint64(0))
        .in(QStringLiteral("p3"), DataType::VarChar, 500, text)
        .in(QStringLiteral("p4"), DataType::VarChar, 3, core::groupCode)
        .in(QStringLiteral("p5"), DataType::VarChar, 10, core::loginUser);
    c.run();
    if (core::connectionLost == 0) {
        saved_ = true;
        sent_ = text;
    }
    accept();
}

void mensajes_e::b_cancelar_Click() { reject(); }

} // namespace users
