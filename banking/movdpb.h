#pragma once
// "Depósitos Banca": the deposits the group makes into its own bank accounts, where they
// are inserted, changed (the amount only) and deleted. The deposit editor reads the current
// row's raw values from here.

#include "core/listwindow.h"

#include <QVariant>
#include <optional>
#include <vector>

class QPushButton;
class QTreeWidget;

namespace banking {

// One deposit of the group as `dspdpo` sent it.
struct GroupDeposit {
    QVariant fecmov, codbco, numero, monto;
};

class movdpb final : public core::ListWindow {
    Q_OBJECT
public:
    explicit movdpb(QWidget* parent = nullptr);

    void Form_Load();

    // Public operations (buttons, double click and the main window's popup `menudpb`).
    void b_incluir_Click();
    void b_modificar_Click();
    void b_eliminar_Click();

    std::optional<GroupDeposit> currentDeposit() const;
    int rowCount() const { return int(rows_.size()); }

    QTreeWidget* lista;
    QPushButton *b_incluir, *b_modificar, *b_eliminar, *b_salir;

private:
    void buildLayout();
    void cargar_depositos_banca();
    void focusList();

    std::vector<GroupDeposit> rows_;
};

} // namespace banking
