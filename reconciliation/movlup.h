#pragma once
// "Cuadre de Cuentas": every agency of the group with its debt, account, movements,
// deposits and total for one date, and its status. From the selected row the other
// reconciliation windows open modally; they read the row and the day from the shared
// reconciliation context, and this window refreshes the row or reloads the date afterwards.

#include "core/listwindow.h"
#include "reconciliation/listparts.h"

#include <QDate>
#include <QString>
#include <functional>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QDialog;

namespace core {
class DatePicker;
class TypeAhead;
}

namespace reconciliation {

class movlup final : public core::ListWindow {
    Q_OBJECT
public:
    enum Column { cAgencia, cDeuda, cCuenta, cMovimientos, cDepositos, cTotal, cStatus, ColumnCount };

    explicit movlup(QWidget* parent = nullptr);

    void Form_Load();

    // Public operations (buttons and the main window's popup `menulup`).
    void b_histor_Click();
    void b_cuenta_Click();
    void b_movim_Click();
    void b_depot_Click();
    void b_incluir_Click();
    void b_status_Click();
    void b_salir_Click();

    void cargar_lup();
    void refrescar_lup();
    void habilitar_botones();

    // The day of the rows shown (the picker's day after a successful load).
    QDate shownDate() const { return shownDate_; }
    int rowCount() const;
    // 1-based position of the selected row; 0 when none.
    int selectedPosition() const;

    core::DatePicker* tx_fech;
    QLineEdit* tx_busc;
    QTreeWidget* lista;
    QPushButton *b_histor, *b_cuenta, *b_movim, *b_depot, *b_incluir, *b_status, *b_salir;

private:
    // Which day a child works on: the list's own (it becomes reconciliationDate) or one the
    // child is given.
    enum class ChildDay { Shown, Given };
    void buildLayout();
    // Opens a child over the selected row, then does `after` and selects the row at the
    // same position again.
    void drillDown(const std::function<void()>& showChild, ChildDay day, AfterChild after);
    void publishSelection();
    void colourRow(QTreeWidgetItem* item, const QColor& colour);

    QDate shownDate_;
    core::TypeAhead* typeAhead_ = nullptr;
};

} // namespace reconciliation
