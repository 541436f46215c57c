#pragma once
// "Cuentas Bancarias - Depósitos": the group's bank accounts as a check list, ticked where
// the account takes deposits. "Aceptar" writes every row's tick back as one save.

#include "core/listwindow.h"

class QPushButton;
class QTreeWidget;

namespace banking {

class padbco final : public core::ModalList {
    Q_OBJECT
public:
    explicit padbco(QWidget* parent = nullptr);

    void Form_Load();
    void b_aceptar_Click();

    QTreeWidget* lista;
    QPushButton *b_aceptar, *b_cancelar;

private:
    void buildLayout();
    void cargar_depositos_bco();
    void guardar_depositos_bco();

    core::CheckColumn* checks_ = nullptr;
};

} // namespace banking
