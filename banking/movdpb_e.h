#pragma once
// "Depósitos Banca - Incluir" / "- Modificar": one deposit of the group into one of its
// accounts that take deposits. In Modificar only the amount can change. The editor closes
// after every answer.

#include "core/editor.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace core {
class DatePicker;
}

namespace banking {

class movdpb_e final : public core::EditorDialog {
    Q_OBJECT
public:
    explicit movdpb_e(QWidget* parent = nullptr);

    void Form_Load();
    void b_aceptar_Click();

    QComboBox* tx_codbco;
    core::DatePicker* tx_fech;
    QLineEdit *tx_nummov, *tx_monto;
    QPushButton *b_aceptar, *b_cancelar;

private:
    void buildLayout();
    void installRules();
};

} // namespace banking
