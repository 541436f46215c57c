#pragma once
// "Movimientos": the movements (differences, loans, instalments) of the reconciliation
// list's agency on the reconciliation day, with their editor. Modal; the opener refreshes
// its own row when it closes.

#include "reconciliation/daylist.h"

#include <QString>
#include <QVariant>

namespace reconciliation {

// What the editor reads of the selected movement: its raw values and its cells.
struct MovementRow {
    QVariant idmov, tipmov, monto;
    QString typeText, concep, montoText;
};

class movmlp final : public AgencyDayList {
    Q_OBJECT
public:
    enum Column { cId, cTipo, cConcepto, cMonto, ColumnCount };

    explicit movmlp(QWidget* parent = nullptr);

    void cargar_movimientos();
    MovementRow selectedMovement() const;

private:
    void reload() override { cargar_movimientos(); }
    void edit(EditedRow edited) override;
    bool deleteSelected() override;
};

} // namespace reconciliation
