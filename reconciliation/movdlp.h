#pragma once
// "Depósitos": the bank movements tagged with the reconciliation list's agency on the
// reconciliation day, with their editor. Modal; the opener refreshes its own row when it
// closes.

#include "reconciliation/daylist.h"

#include <QString>
#include <QVariant>

namespace reconciliation {

// What the editor reads of the selected bank movement: the raw key and values, and the cells.
struct DepositRow {
    QVariant codbco, tipmov, nummov, monto;
    QString accountText, typeText, numberText, concep, montoText;
};

class movdlp final : public AgencyDayList {
    Q_OBJECT
public:
    enum Column { cCuenta, cTipo, cNumero, cConcepto, cMonto, ColumnCount };

    explicit movdlp(QWidget* parent = nullptr);

    void cargar_depositos();
    DepositRow selectedDeposit() const;

private:
    void reload() override { cargar_depositos(); }
    void edit(EditedRow edited) override;
    bool deleteSelected() override;
};

} // namespace reconciliation
