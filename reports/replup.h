#pragma once
// "Reporte - Cuadre de Cuentas": five reports of the agencies' accounts chosen by mode:
// the reconciliation (CUENTAS), collections (COBRANZAS), payments (PAGOS, filtered by
// bank), loans (PRESTAMOS) and the group's own account (PLEXA). The criteria are checked
// before the call; a refusal says "Opciones no son válidas." and builds nothing.

#include "reports/reportform.h"

class QComboBox;
class QLineEdit;

namespace reports {

class replup final : public ReportForm {
    Q_OBJECT
public:
    explicit replup(QWidget* parent = nullptr);

    // A mode chosen from the list: the bank box open, with its text, only for PAGOS;
    // otherwise closed and emptied.
    void tx_modo_Click();

    // Set by the last build when it refused its criteria.
    bool optionsRefused() const { return optionsRefused_; }

    QComboBox* lt_vend1 = nullptr;
    QComboBox* lt_vend2 = nullptr;
    core::DatePicker* tx_desde = nullptr;
    core::DatePicker* tx_hasta = nullptr;
    QComboBox* tx_modo = nullptr;
    QLineEdit* tx_banc = nullptr;

protected:
    void loadCriteria() override;
    Build armar_reporte() override;

private:
    bool optionsRefused_ = false;
};

} // namespace reports
