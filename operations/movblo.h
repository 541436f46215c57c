#pragma once
// "Bloqueos": the group's blocked numbers. Inserts go through the dialog movblo_e, which
// reloads this list after each save; deletes take the selected rows' raw values.

#include "core/listwindow.h"

class QPushButton;
class QTreeWidget;

namespace operations {

class movblo final : public core::ListWindow {
    Q_OBJECT
public:
    explicit movblo(QWidget* parent = nullptr);

    void Form_Load();
    void x_datos();
    void b_incluir_Click();
    void b_eliminar_Click();
    void b_salir_Click();

    int rowCount() const { return rowCount_; }

    QTreeWidget* lista = nullptr;
    QPushButton* b_incluir = nullptr;
    QPushButton* b_eliminar = nullptr;
    QPushButton* b_salir = nullptr;

private:
    void buildLayout();
    int rowCount_ = 0;
};

} // namespace operations
