#pragma once
// "Reporte - Ventas Agencias": the tickets of one agency in a date range, the day sales of
// every agency ("TOTAL GENERAL"), or the detail of one ticket when its number is typed.

#include "reports/reportform.h"

class QComboBox;
class QLineEdit;

namespace reports {

class repvtq final : public ReportForm {
    Q_OBJECT
public:
    explicit repvtq(QWidget* parent = nullptr);

    // Loads the chosen agency's cash registers and resets the cash register and status
    // boxes; "TOTAL GENERAL" or an empty box empties and disables both.
    void cargar_cajas();

    QComboBox* tx_vend = nullptr;
    QComboBox* tx_caja = nullptr;
    core::DatePicker* tx_desd = nullptr;
    core::DatePicker* tx_hast = nullptr;
    QComboBox* tx_stat = nullptr;
    QLineEdit* tx_ntik = nullptr;

protected:
    void loadCriteria() override;
    Build armar_reporte() override;

private:
    Build ticketList();
    Build daySales();
    Build ticketDetail();
};

} // namespace reports
