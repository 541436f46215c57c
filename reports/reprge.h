#pragma once
// "Reporte - Resultados Generales": the group's results over a range of dates by date or by
// lottery, the bank's side beside the sellers'.

#include "reports/reportform.h"

class QComboBox;

namespace reports {

class reprge final : public ReportForm {
    Q_OBJECT
public:
    explicit reprge(QWidget* parent = nullptr);

    // A mode chosen from the list: the lottery box emptied, open only in the mode LOTERIAS.
    void tx_modo_Click();
    int mode() const { return mode_; }

    core::DatePicker* tx_desde = nullptr;
    core::DatePicker* tx_hasta = nullptr;
    QComboBox* tx_modo = nullptr;
    QComboBox* tx_lote = nullptr;

protected:
    void loadCriteria() override;
    Build armar_reporte() override;

private:
    int mode_ = 0;
};

} // namespace reports
