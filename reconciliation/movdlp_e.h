#pragma once
// The editor of one bank movement of the reconciliation list's agency on the reconciliation
// day: a deposit, cheque, credit note or debit note. A change of its key (account, type,
// number) is saved as the new movement and the old one's deletion, all or nothing.

#include "core/editor.h"

#include <QDate>
#include <QString>
#include <QVariant>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace reconciliation {

struct DepositRow;

class movdlp_e final : public core::EditorDialog {
    Q_OBJECT
public:
    explicit movdlp_e(const DepositRow* row, QWidget* parent = nullptr);

    void Form_Load();
    void b_aceptar_Click();

    QComboBox *tx_codbco, *tx_tipmov;
    QLineEdit *tx_nummov, *tx_concep, *tx_monto;
    QPushButton *b_aceptar, *b_cancelar;

private:
    const DepositRow* row_;
    QString agency_;
    QDate date_;
    // The key the movement had when the editor opened (Modificar).
    QVariant oldBank_, oldType_, oldNumber_;
};

// The type a new deposit proposes for the agency's Total: "DP" above zero, else "CH".
QString proposedDepositType(const QVariant& total);

} // namespace reconciliation
