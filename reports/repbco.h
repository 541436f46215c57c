#pragma once
// "Reporte - Movimientos Bancarios": the group's bank accounts over a range of dates and of
// accounts, each with its balance, and in the detailed form its opening balance and its
// movements.

#include "reports/reportform.h"

class QComboBox;

namespace reports {

class repbco final : public ReportForm {
    Q_OBJECT
public:
    explicit repbco(QWidget* parent = nullptr);

    QComboBox* lt_bco1 = nullptr;
    QComboBox* lt_bco2 = nullptr;
    core::DatePicker* tx_desde = nullptr;
    core::DatePicker* tx_hasta = nullptr;
    QComboBox* tx_modo = nullptr;

protected:
    void loadCriteria() override;
    Build armar_reporte() override;
};

} // namespace reports
