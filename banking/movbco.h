#pragma once
// "Movimientos Bancarios": the group's bank movements of the picked date for all agencies,
// where they are inserted, changed and deleted, and from where the agencies' reported
// deposits are processed. The movement editor reads the dates and the current row's raw
// values from here.

#include "core/listwindow.h"

#include <QDate>
#include <QVariant>
#include <optional>
#include <vector>

class QPushButton;
class QTreeWidget;

namespace core {
class DatePicker;
}

namespace banking {

// One movement as `dspmbc` sent it.
struct BankMovement {
    QVariant codbco, nombco, tipmov, nummov, concep, monto, codven, nomven;
};

class movbco final : public core::ListWindow {
    Q_OBJECT
public:
    explicit movbco(QWidget* parent = nullptr);

    void Form_Load();

    // Public operations (buttons, double click and the main window's popup `menumbc`).
    void b_incluir_Click();
    void b_modificar_Click();
    void b_eliminar_Click();
    void b_depositos_Click();

    // The picked date, and the date of the rows shown (set only by a load that succeeded).
    QDate pickedDate() const;
    QDate rowsDate() const { return rowsDate_; }
    // The current row's raw values; nothing when the list has no current row.
    std::optional<BankMovement> currentMovement() const;
    int rowCount() const { return int(rows_.size()); }

    core::DatePicker* tx_fech;
    QTreeWidget* lista;
    QPushButton *b_incluir, *b_modificar, *b_eliminar, *b_depositos, *b_salir;

private:
    void buildLayout();
    void cargar_movimientos_bco();
    void focusList();

    std::vector<BankMovement> rows_;
    QDate rowsDate_;
};

} // namespace banking
