#pragma once
// "Usuarios": the users of the logged-in group, office users and agency cash registers.
// Opens the user editor and the permissions window, which read the selected row, and
// deletes a user. Its operations are also the items of the main window's popup `menuusr`.

#include "core/listwindow.h"
#include "users/userrows.h"

#include <QList>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace core {
class TypeAhead;
}

namespace users {

class usuarios final : public core::ListWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(usuarios)
public:
    explicit usuarios(QWidget* parent = nullptr);

    // Places the window, builds the columns and loads the list.
    void Form_Load();
    void cargar_usuarios();

    // Public operations (buttons and the popup's items).
    void b_incluir_Click();
    void b_modificar_Click();
    void b_eliminar_Click();
    void b_permiso_Click();
    void b_salir_Click();

    // The selected row's cells, as the editor and the permissions window read them; empty
    // when no row is selected.
    QString selectedLogin() const;
    QString selectedAgency() const;
    QString selectedRegister() const;
    int rowCount() const { return int(rows_.size()); }

    QTreeWidget* lista;
    QPushButton *b_incluir, *b_modificar, *b_eliminar, *b_permiso, *b_salir;
    QLineEdit* tx_busc;

private:
    void buildLayout();
    const UserRow* selectedUser() const;
    void focusList();

    QList<UserRow> rows_;
    core::TypeAhead* typeAhead_ = nullptr;
};

} // namespace users
