#include "users/mensajes.h"

#include "core/dbcall.h"
#include "core/globals.h"
#include "core/look.h"
#include "core/mainwindow.h"
#include "core/notices.h"
#include "core/waitcursor.h"
#include "core/windows.h"
#include "platform/ui/ui.h"
#include "users/listparts.h"
#include "users/mensajes_e.h"
#include "users/mensajes_v.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace users {

namespace {

using core::px;
using db::DataType;

enum Column { cNumber, cDate, cTime, cText };

const core::MenuRegistrar openItem(QStringLiteral("men_sys"), [] { core::openWorkWindow<mensajes>(); });
const core::PopupItems<mensajes> popupItems{
    {"men_incluir", &mensajes::b_incluir_Click},
    {"men_eliminar", &mensajes::b_eliminar_Click}
};

} // namespace

mensajes::mensajes(QWidget* parent) : core::ListWindow(QStringLiteral("Mensajes"), parent)
{
    setObjectName(QStringLiteral("mensajes"));
    buildLayout();
}

void mensajes::buildLayout()
{
    lista = makeUserList(
        this, {QStringLiteral("Número"), QStringLiteral("Fecha"), QStringLiteral("Hora"), QStringLiteral("Texto")}, 8900);
    lista->setUniformRowHeights(false);  // a message of several lines takes as many

    b_incluir = core::makeButton(QStringLiteral("b_incluir"), QStringLiteral("Incluir"), this);
    b_eliminar = core::makeButton(QStringLiteral("b_eliminar"), QStringLiteral("Eliminar"), this);
    b_salir = core::makeButton(QStringLiteral("b_salir"), QStringLiteral("Salir"), this);

    core::layOutList(this, nullptr, lista, {b_incluir, b_eliminar}, b_salir);

    setCancelButton(b_salir);
    setActionButtons({b_incluir, b_eliminar});
    setPopupMenu(lista, QStringLiteral("menumen"));
    keepRowSelected(lista);

    connect(b_incluir, &QPushButton::clicked, this, &mensajes::b_incluir_Click);
    connect(b_eliminar, &QPushButton::clicked, this, &mensajes::b_eliminar_Click);
    connect(b_salir, &QPushButton::clicked, this, &mensajes::b_salir_Click);
    core::onListDoubleClick(lista, [this] { lista_DblClick(); });
}

void mensajes::Form_Load()
{
    core::placeWindow(this, 1250, 1000);
    lista->clear();
    rows_.clear();
    lista->setColumnWidth(cNumber, px(1200));
    lista->setColumnWidth(cDate, px(1200));
    core::fitDateColumn(lista, cDate);
    lista->setColumnWidth(cTime, px(1200));
    lista->setColumnWidth(cText, px(25000));
    cargar_mensajes();
    lista->setFocus();
}

bool mensajes::cargar_mensajes()
{
    core::WaitCursor busy;
    core::Call c(QStringLiteral("dspmen"));
    c.in(QStringLiteral("p1"), DataType::Char, 3, core::groupCode);
    if (!runLoadCall(c)) return false;  // the rows shown stay as they were
    QList<MessageRow> rows;
    QList<QTreeWidgetItem*> items;
    while (c.next()) {
        const MessageRow row{c.field(QStringLiteral("nummen")), c.field(QStringLiteral("fecmov")),
                             c.field(QStringLiteral("hormov")), c.field(QStringLiteral("texto"))};
        auto* item = new QTreeWidgetItem;
        item->setText(cNumber, row.numberText());
        item->setText(cDate, row.dateText());
        item->setText(cTime, row.timeText());
        // A message's line breaks show: its row grows to hold them.
        item->setText(cText, row.shownText());
        core::setRawValue(item, cNumber, row.nummen);
        core::setRowIndex(item, int(rows.size()) + 1);
        rows << row;
        items << item;
    }
    selectItem(lista, nullptr);
    lista->clear();
    rows_ = rows;
    lista->addTopLevelItems(items);
    if (!rows_.isEmpty()) selectRow(lista, 1);  // the newest message
    return true;
}

const MessageRow* mensajes::selectedMessage() const
{
    return currentRow(lista, rows_);
}

void mensajes::showRecipients(int mode, qint64 number)
{
    core::formMode = mode;
    core::runChild<mensajes_v>(this, mode, number);
}

void mensajes::b_incluir_Click()
{
    // Recipients go to this user's message only: the first row after the reload may be
    // another user's, or an older one when the reload failed.
    const qint64 highestBefore = highestNumber(rows_);
    core::formMode = 1;
    bool saved = false;
    QString sent;
    core::runChildThenRead<mensajes_e>(this, [&](const mensajes_e& editor) {
        saved = editor.saved();
        sent = editor.sentText();
    });
    const bool loaded = cargar_mensajes();
    if (saved && loaded) {
        const int row = savedMessageRow(rows_, highestBefore, sent);
        if (row >= 0) {
            selectRow(lista, row + 1);
            showRecipients(1, rows_[row].number());
        }
    }
    lista->setFocus();
}

void mensajes::b_eliminar_Click()
{
    if (rows_.isEmpty()) {
        ui::message(core::notice::noRowsToDelete, ui::Icon::Information);
        lista->setFocus();
        return;
    }
    const MessageRow* message = selectedMessage();
    if (!message) return;
    const qint64 number = message->number();
    if (ui::message(core::notice::askDelete, ui::Icon::Question, ui::Buttons::OkCancel)
        != ui::Answer::Ok) {
        lista->setFocus();
        return;
    }
    core::Call del(QStringLiteral("actmen"));
    del.in(QStringLiteral("p1"), DataType::VarChar, 1, QStringLiteral("3"))
        .in(QStringLiteral("p2"), DataType::Integer, number)
        .in(QStringLiteral("p3"), DataType::VarChar, 500, QString())
        .in(QStringLiteral("p4"), DataType::VarChar, 3, core::groupCode)
        .in(QStringLiteral("p5"), DataType::VarChar, 10, core::loginUser);
    del.run();
    if (core::connectionLost != 0) return;
    // A refused delete shows nothing: the reloaded list still holds the message.
    cargar_mensajes();
    lista->setFocus();
}

void mensajes::lista_DblClick()
{
    if (rows_.isEmpty()) {
        ui::message(core::notice::noRowsToConfigure, ui::Icon::Information);
    } else if (const MessageRow* message = selectedMessage()) {
        showRecipients(2, message->number());
    }
    lista->setFocus();
}

void mensajes::b_salir_Click() { closeWindow(); }

} // namespace users
