#pragma once
// "Permisos": the menus one user may use, ticked, and those the user may not, unticked,
// from the catalogue of the user's program (this program's menus for an office user, the
// agency program's for a cash register). "Aceptar" replaces the user's locked codes, which
// take effect at the user's next log-in. Works on the row selected in the user list.

#include "core/listwindow.h"

#include <QStringList>

class QPushButton;
class QTreeWidget;

namespace users {

class permisos final : public core::ModalList {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(permisos)
public:
    explicit permisos(QWidget* parent = nullptr);

    void Form_Load();
    void b_aceptar_Click();
    void b_cancelar_Click();

    QTreeWidget* lista;
    QPushButton *b_aceptar, *b_cancelar;

private:
    QString login_;
    QStringList codes_;      // the catalogue's codes, one a row
    bool loaded_ = false;    // the stored codes were read: only then may a save replace them
    core::CheckColumn* checks_ = nullptr;
};

} // namespace users
