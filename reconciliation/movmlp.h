#pragma once
// "Movimientos": the movements (differences, loans, instalments) of the reconciliation
// list's agency on the reconciliation day, with their editor. Modal; the opener refreshes
// its own row when it closes.

#include "core/listwindow.h"

#include <QDate>
#include <QString>
#include <QVariant>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace reconciliation {

// What the editor reads of the selected movement: its raw values and its cells.
struct MovementRow {
    QVariant idmov, tipmov, monto;
    QString typeText, concep, montoText;
};

class movmlp final : public core::ModalList {
    Q_OBJECT
public:
    enum Column { cId, cTipo, cConcepto, cMonto, ColumnCount };

    explicit movmlp(QWidget* parent = nullptr);

    void Form_Load();
    void cargar_movimientos();
    void b_incluir_Click();
    void b_modificar_Click();
    void b_eliminar_Click();
    void b_salir_Click();

    int rowCount() const;
    int selectedPosition() const;
    MovementRow selectedMovement() const;

    QLineEdit *tx_vend, *tx_fech;
    QTreeWidget* lista;
    QPushButton *b_incluir, *b_modificar, *b_eliminar, *b_salir;

private:
    void buildLayout();
    void showEditor(const MovementRow* row);

    QString agency_;
    QDate date_;
};

} // namespace reconciliation
