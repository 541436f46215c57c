#pragma once
// The user editor: inserts a user of the group (formMode 1) with its agency and, for an
// agency's cash register, the register's code; or sets a new password for the user
// selected in the user list (any other formMode). A password is set, never read back.
// The editor closes after every "Aceptar", saved or not.

#include "core/editor.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace users {

class usuarios_e final : public core::EditorDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(usuarios_e)
public:
    explicit usuarios_e(QWidget* parent = nullptr);

    void Form_Load();
    void b_aceptar_Click();
    void b_cancelar_Click();

    QLineEdit *tx_user, *tx_clav;
    QComboBox* tx_vend;
    QLineEdit* tx_caja;
    QPushButton *b_aceptar, *b_cancelar;

private:
    void buildLayout();
    void installRules();
};

} // namespace users
