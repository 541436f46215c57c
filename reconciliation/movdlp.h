#pragma once
// "Depósitos": the bank movements tagged with the reconciliation list's agency on the
// reconciliation day, with their editor. Modal; the opener refreshes its own row when it
// closes.

#include "core/listwindow.h"

#include <QDate>
#include <QString>
#include <QVariant>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace reconciliation {

// What the editor reads of the selected bank movement: the raw key and values, and the cells.
struct DepositRow {
    QVariant codbco, tipmov, nummov, monto;
    QString accountText, typeText, numberText, concep, montoText;
};

class movdlp final : public core::ModalList {
    Q_OBJECT
public:
    enum Column { cCuenta, cTipo, cNumero, cConcepto, cMonto, ColumnCount };

    explicit movdlp(QWidget* parent = nullptr);

    void Form_Load();
    void cargar_depositos();
    void b_incluir_Click();
    void b_modificar_Click();
    void b_eliminar_Click();
    void b_salir_Click();

    int rowCount() const;
    int selectedPosition() const;
    DepositRow selectedDeposit() const;

    QLineEdit *tx_vend, *tx_fech;
    QTreeWidget* lista;
    QPushButton *b_incluir, *b_modificar, *b_eliminar, *b_salir;

private:
    void buildLayout();
    void showEditor(const DepositRow* row);

    QString agency_;
    QDate date_;
};

} // namespace reconciliation
