#include "users/usuarios.h"

#include "core/dbcall.h"
#include "core/globals.h"
#include "core/look.h"
#include "core/mainwindow.h"
#include "core/notices.h"
#include "core/waitcursor.h"
#include "core/typeahead.h"
#include "core/windows.h"
#include "platform/ui/ui.h"
#include "users/listparts.h"
#include "users/permisos.h"
#include "users/usuarios_e.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace users {

namespace {

using core::px;
using db::DataType;

enum Column { cUser, cPassword, cAgency, cRegister };

const core::MenuRegistrar openItem(QStringLiteral("userx"), [] { core::openWorkWindow<usuarios>(); });
const core::PopupItems<usuarios> popupItems{
    {"usr_incluir", &usuarios::b_incluir_Click},
    {"usr_modificar", &usuarios::b_modificar_Click},
    {"usr_eliminar", &usuarios::b_eliminar_Click},
    {"usr_permisos", &usuarios::b_permiso_Click}
};

} // namespace

usuarios::usuarios(QWidget* parent) : core::ListWindow(QStringLiteral("Usuarios"), parent)
{
    setObjectName(QStringLiteral("usuarios"));
    buildLayout();
}

void usuarios::buildLayout()
{
    lista = makeUserList(
        this, {QStringLiteral("Usuario"), QStringLiteral("Clave"), QStringLiteral("Agencia"), QStringLiteral("Caja")}, 7950);

    b_incluir = core::makeButton(QStringLiteral("b_incluir"), QStringLiteral("Incluir"), this);
    b_modificar = core::makeButton(QStringLiteral("b_modificar"), QStringLiteral("Modificar"), this);
    b_eliminar = core::makeButton(QStringLiteral("b_eliminar"), QStringLiteral("Eliminar"), this);
    b_permiso = core::makeButton(QStringLiteral("b_permiso"), QStringLiteral("Permisos"), this);
    b_salir = core::makeButton(QStringLiteral("b_salir"), QStringLiteral("Salir"), this);
    tx_busc = core::makeBox(QStringLiteral("tx_busc"), this);
    tx_busc->setFixedWidth(px(1200));

    auto* bottom = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{b_incluir, b_modificar, b_eliminar, b_permiso}) bottom->addWidget(w);
    bottom->addStretch();
    bottom->addWidget(tx_busc);
    bottom->addWidget(b_salir);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(lista);
    outer->addLayout(bottom);

    setTabOrder(b_incluir, b_modificar);
    setTabOrder(b_modificar, b_eliminar);
    setTabOrder(b_eliminar, b_permiso);
    setTabOrder(b_permiso, b_salir);
    setTabOrder(b_salir, tx_busc);

    setDefaultButton(b_modificar);
    setCancelButton(b_salir);
    setActionButtons({b_incluir, b_modificar, b_eliminar, b_permiso});
    setPopupMenu(lista, QStringLiteral("menuusr"));
    keepRowSelected(lista);

    connect(b_incluir, &QPushButton::clicked, this, &usuarios::b_incluir_Click);
    connect(b_modificar, &QPushButton::clicked, this, &usuarios::b_modificar_Click);
    connect(b_eliminar, &QPushButton::clicked, this, &usuarios::b_eliminar_Click);
    connect(b_permiso, &QPushButton::clicked, this, &usuarios::b_permiso_Click);
    connect(b_salir, &QPushButton::clicked, this, &usuarios::b_salir_Click);
    core::onListDoubleClick(lista, [this] { b_modificar_Click(); });
    connect(lista, &QTreeWidget::itemClicked, this, [this] { typeAhead_->clearBox(); });

    core::TypeAheadOptions search;
    search.boxLength = 6;
    search.notFound = QStringLiteral("Usuario no existe.          ");
    typeAhead_ = new core::TypeAhead(lista, tx_busc, core::TypeAhead::listRows(lista, cUser), search);
}

void usuarios::Form_Load()
{
    core::placeWindow(this, 1700, 1000);
    lista->clear();
    rows_.clear();
    lista->setColumnWidth(cUser, px(1400));
    lista->setColumnWidth(cPassword, px(1400));
    lista->setColumnWidth(cAgency, px(3630));
    lista->setColumnWidth(cRegister, px(1400));
    cargar_usuarios();
}

void usuarios::cargar_usuarios()
{
    core::WaitCursor busy;
    core::Call c(QStringLiteral("dspusr"));
    c.in(QStringLiteral("p1"), DataType::Char, 3, core::groupCode);
    if (!runLoadCall(c)) return;  // the rows shown stay as they were
    QList<UserRow> rows;
    QList<QTreeWidgetItem*> items;
    while (c.next()) {
        // The password column is never filled: the server keeps no readable password.
        UserRow row{c.field(QStringLiteral("logusr")), c.field(QStringLiteral("codven")), c.field(QStringLiteral("nomven")),
                    c.field(QStringLiteral("iduser"))};
        auto* item = new QTreeWidgetItem;
        item->setText(cUser, row.loginText());
        item->setText(cAgency, row.agencyText());
        item->setText(cRegister, row.registerText());
        core::setRawValue(item, cUser, row.logusr);
        core::setRowIndex(item, int(rows.size()) + 1);
        rows << row;
        items << item;
    }
    selectItem(lista, nullptr);
    lista->clear();
    rows_ = rows;
    lista->addTopLevelItems(items);
    core::fitNameColumn(lista, {.column = cAgency, .wide = 3630, .narrow = 3370, .fit = 20}, int(rows_.size()));
    if (!rows_.isEmpty()) selectRow(lista, 1);
}

const UserRow* usuarios::selectedUser() const
{
    return currentRow(lista, rows_);
}

QString usuarios::selectedLogin() const
{
    const UserRow* u = selectedUser();
    return u ? u->loginText() : QString();
}

QString usuarios::selectedAgency() const
{
    const UserRow* u = selectedUser();
    return u ? u->agencyText() : QString();
}

QString usuarios::selectedRegister() const
{
    const UserRow* u = selectedUser();
    return u ? u->registerText() : QString();
}

void usuarios::focusList() { lista->setFocus(); }

void usuarios::b_incluir_Click()
{
    core::formMode = 1;
    core::runChild<usuarios_e>(this);
    cargar_usuarios();
    focusList();
}

void usuarios::b_modificar_Click()
{
    if (rows_.isEmpty()) {
        ui::message(core::notice::noRowsToModify, ui::Icon::Information);
        focusList();
        return;
    }
    const int before = core::rowOf(lista->currentItem());
    core::formMode = 2;
    core::runChild<usuarios_e>(this);
    cargar_usuarios();
    if (before >= 1 && rows_.size() >= before) selectRow(lista, before);
    focusList();
}

void usuarios::b_eliminar_Click()
{
    if (rows_.isEmpty()) {
        ui::message(core::notice::noRowsToDelete, ui::Icon::Information);
        focusList();
        return;
    }
    const UserRow* user = selectedUser();
    if (!user) return;
    const QString login = user->loginText();
    if (ui::message(core::notice::askDelete, ui::Icon::Question, ui::Buttons::OkCancel)
        != ui::Answer::Ok) {
        focusList();
        return;
    }
    core::Call del(QStringLiteral("actusr"));
    del.ret(QStringLiteral("p0"), DataType::TinyInt)
        .in(QStringLiteral("p1"), DataType::Char, 1, QStringLiteral("3"))
        .in(QStringLiteral("p2"), DataType::Char, 10, login)
        .in(QStringLiteral("p3"), DataType::Char, 10, QVariant())
        .in(QStringLiteral("p4"), DataType::Char, 3, QVariant())
        .in(QStringLiteral("p5"), DataType::Char, 2, QVariant());
    del.run();
    if (core::connectionLost != 0) return;
    // A refused delete shows nothing: the reloaded list still holds the user.
    cargar_usuarios();
    focusList();
}

void usuarios::b_permiso_Click()
{
    if (rows_.isEmpty()) {
        ui::message(core::notice::noRowsToConfigure, ui::Icon::Information);
        focusList();
        return;
    }
    if (!selectedUser()) return;
    core::runChild<permisos>(this);
    focusList();
}

void usuarios::b_salir_Click() { closeWindow(); }

} // namespace users
