#pragma once
// "Movimientos Bancarios - Incluir" / "- Modificar": one bank movement of the date the
// movements list works on. A refused save keeps the editor open with what was typed; a
// changed key is saved as the new movement and the old one's delete, in one save.

#include "banking/bankrows.h"
#include "core/editor.h"

#include <QDate>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace core {
class Call;
}

namespace banking {

class movbco_e final : public core::EditorDialog {
    Q_OBJECT
public:
    explicit movbco_e(QWidget* parent = nullptr);

    void Form_Load();
    void b_aceptar_Click();

    QDate movementDate() const { return movementDate_; }

    QComboBox *tx_codbco, *tx_tipmov, *tx_codven;
    QLineEdit *tx_nummov, *tx_concep, *tx_monto;
    QPushButton *b_aceptar, *b_cancelar;

private:
    void buildLayout();
    void installRules();
    // The ten parameters of a save with the boxes' values and the given operation.
    void fillSave(core::Call& c, const QString& op, const QVariant& amount) const;
    void saveKeyChange(const QVariant& amount);

    QDate movementDate_;
    MovementKey oldKey_;
};

} // namespace banking
