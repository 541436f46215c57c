#pragma once
// "Mensajes": the group's messages to its agencies, newest first. Writes a new message and
// then asks for its recipients, deletes a message, and shows who received one (double
// click). Its operations are also the items of the main window's popup `menumen`.

#include "core/listwindow.h"
#include "users/messagerows.h"

#include <QList>

class QPushButton;
class QTreeWidget;

namespace users {

class mensajes final : public core::ListWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(mensajes)
public:
    explicit mensajes(QWidget* parent = nullptr);

    // Places the window, builds the columns and loads the list.
    void Form_Load();
    // True when the list was loaded (false: the connection is lost and the rows stay).
    bool cargar_mensajes();

    // Public operations (buttons and the popup's items).
    void b_incluir_Click();
    void b_eliminar_Click();
    void b_salir_Click();
    // A double click: the agencies of the selected message.
    void lista_DblClick();

    const QList<MessageRow>& messageRows() const { return rows_; }
    // The selected row's message, or null.
    const MessageRow* selectedMessage() const;

    QTreeWidget* lista;
    QPushButton *b_incluir, *b_eliminar, *b_salir;

private:
    void buildLayout();
    void showRecipients(int mode, qint64 number);

    QList<MessageRow> rows_;
};

} // namespace users
