#pragma once
// "Reporte - Resultados Agencias": the agencies' results over a range of dates, grouped by
// date, by agency, by agency and date, or by agency and date for one lottery and game kind.

#include "reports/reportform.h"

class QComboBox;

namespace reports {

class reprve final : public ReportForm {
    Q_OBJECT
public:
    explicit reprve(QWidget* parent = nullptr);

    // A mode chosen from the list: the lottery and game-kind boxes emptied, and open only
    // in the mode LOTERIAS.
    void tx_modo_Click();
    int mode() const { return mode_; }

    QComboBox* lt_vend1 = nullptr;
    QComboBox* lt_vend2 = nullptr;
    core::DatePicker* tx_desde = nullptr;
    core::DatePicker* tx_hasta = nullptr;
    QComboBox* tx_modo = nullptr;
    QComboBox* tx_lote = nullptr;
    QComboBox* tx_tipx = nullptr;

protected:
    void loadCriteria() override;
    Build armar_reporte() override;

private:
    int mode_ = 0;
};

} // namespace reports
