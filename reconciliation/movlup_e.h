#pragma once
// A new movement for any agency of the group, on the reconciliation list's day. Insert only;
// the list reloads the day when it closes.

#include "core/editor.h"

#include <QDate>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace reconciliation {

class movlup_e final : public core::EditorDialog {
    Q_OBJECT
public:
    explicit movlup_e(QWidget* parent = nullptr);

    void Form_Load();
    void b_aceptar_Click();

    QComboBox *tx_codven, *tx_tipmov;
    QLineEdit *tx_concep, *tx_monto;
    QPushButton *b_aceptar, *b_cancelar;

private:
    QDate date_;
};

} // namespace reconciliation
