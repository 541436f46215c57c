#pragma once
// The movement editor of the agency movements list: a difference, a loan or an instalment
// of the reconciliation list's agency on the reconciliation day, inserted or changed.

#include "core/editor.h"

#include <QDate>
#include <QVariant>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace reconciliation {

struct MovementRow;

class movmlp_e final : public core::EditorDialog {
    Q_OBJECT
public:
    // `row` is the movement to change (null for a new one); it is read at load.
    explicit movmlp_e(const MovementRow* row, QWidget* parent = nullptr);

    void Form_Load();
    void b_aceptar_Click();

    QComboBox* tx_tipo;
    QLineEdit *tx_concep, *tx_monto;
    QPushButton *b_aceptar, *b_cancelar;

private:
    const MovementRow* row_;
    QVariant idmov_;
    QString agency_;
    QDate date_;
};

// The rules of the reconciliation editors' concept and signed amount boxes.
void installConceptRules(QLineEdit* box);
void installSignedAmountRules(QLineEdit* box);

} // namespace reconciliation
