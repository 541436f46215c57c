#pragma once
// "Histórico Line-Up": the reconciliation list's agency day by day, from the first of the
// month up to the list's day; each day opens in the day account, movements and deposits
// windows.

#include "core/listwindow.h"
#include "reconciliation/listparts.h"

#include <QDate>
#include <QString>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace reconciliation {

class movhlp final : public core::ModalList {
    Q_OBJECT
public:
    enum Column { cFecha, cDeuda, cCuenta, cMovimientos, cDepositos, cTotal, ColumnCount };

    // `date` is the day of the reconciliation list's rows.
    explicit movhlp(const QDate& date, QWidget* parent = nullptr);

    void Form_Load();
    void cargar_historico();
    void b_cuenta_Click();
    void b_movim_Click();
    void b_depot_Click();
    void b_salir_Click();

    int rowCount() const;
    int selectedPosition() const;

    QLineEdit* tx_vend;
    QTreeWidget* lista;
    QPushButton *b_cuenta, *b_movim, *b_depot, *b_salir;

private:
    void buildLayout();
    void fitListToDate();
    void openDay(const std::function<void()>& showChild, AfterChild after);

    QString agency_;
    QDate date_;
};

} // namespace reconciliation
