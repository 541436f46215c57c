#pragma once
// "Cuentas Bancarias": the group's bank accounts, where they are inserted, changed and
// deleted, and from where the accounts that take deposits are marked. The account editor
// reads the current row's raw values from here.

#include "core/listwindow.h"

#include <QVariant>
#include <optional>

class QPushButton;
class QTreeWidget;

namespace banking {

// One account as `dspbco` sent it.
struct BankAccount {
    QVariant codbco, nombco, ctabco;
};

class ctabco final : public core::ListWindow {
    Q_OBJECT
public:
    explicit ctabco(QWidget* parent = nullptr);

    void Form_Load();

    // Public operations (buttons, double click and the main window's popup `menubco`).
    void b_incluir_Click();
    void b_modificar_Click();
    void b_eliminar_Click();
    void b_depot_Click();

    // The current row's raw values; nothing when the list has no current row.
    std::optional<BankAccount> currentAccount() const;
    int rowCount() const;

    QTreeWidget* lista;
    QPushButton *b_incluir, *b_modificar, *b_eliminar, *b_depot, *b_salir;

private:
    void buildLayout();
    void cargar_cuentas_bco();
    void focusList();
};

} // namespace banking
