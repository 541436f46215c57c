#pragma once
// "Cuentas Bancarias - Incluir" / "- Modificar": one bank account of the group. In
// Modificar it is filled from the bank account list's current row and the code is locked,
// so an update always names the account it changes.

#include "core/editor.h"

class QLineEdit;
class QPushButton;

namespace banking {

class ctabco_e final : public core::EditorDialog {
    Q_OBJECT
public:
    explicit ctabco_e(QWidget* parent = nullptr);

    void Form_Load();
    void b_aceptar_Click();

    QLineEdit *tx_codigo, *tx_nombre, *tx_cuenta;
    QPushButton *b_aceptar, *b_cancelar;

private:
    void buildLayout();
    void installRules();
};

} // namespace banking
