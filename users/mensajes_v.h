#pragma once
// The agencies of one message. Mode 1, "Mensajes - Seleccionar Agencias", right after the
// message was written: the ticked agencies become its recipients. Mode 2, "Mensajes -
// Recibidos": the message's recipients, ticked once they received it; nothing changes.

#include "core/listwindow.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace core {
class TypeAhead;
}

namespace users {

class mensajes_v final : public core::ModalList {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(mensajes_v)
public:
    // The agencies of message `number` in `mode` (1 choose, 2 received).
    mensajes_v(int mode, qint64 number, QWidget* parent = nullptr);

    void Form_Load();
    void b_aceptar_Click();
    void b_cancelar_Click();

    QTreeWidget* lista;
    QLineEdit* tx_busc;
    QPushButton *b_aceptar, *b_cancelar;

private:
    int mode_ = 0;
    qint64 number_ = 0;
    core::CheckColumn* checks_ = nullptr;
    core::TypeAhead* typeAhead_ = nullptr;
};

} // namespace users
