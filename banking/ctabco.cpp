#include "banking/ctabco.h"

#include "banking/ctabco_e.h"
#include "banking/padbco.h"

#include "banking/listparts.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/listactions.h"
#include "core/look.h"
#include "core/mainwindow.h"
#include "core/waitcursor.h"
#include "core/windows.h"
#include "platform/ui/ui.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace banking {

namespace {

using core::px;
using db::DataType;

enum Column { cCode, cName, cAccount };

const core::MenuRegistrar openItem(QStringLiteral("act_bco"), [] { openListWindow<ctabco>(); });
const core::MenuRegistrar popupIncluir(QStringLiteral("bco_incluir"), [] { core::instance<ctabco>()->b_incluir_Click(); });
const core::MenuRegistrar popupModificar(QStringLiteral("bco_modificar"),
                                         [] { core::instance<ctabco>()->b_modificar_Click(); });
const core::MenuRegistrar popupEliminar(QStringLiteral("bco_eliminar"), [] { core::instance<ctabco>()->b_eliminar_Click(); });

} // namespace

ctabco::ctabco(QWidget* parent) : core::ListWindow(QStringLiteral("Cuentas Bancarias"), parent)
{
    setObjectName(QStringLiteral("ctabco"));
    buildLayout();
}

void ctabco::buildLayout()
{
    lista = makeList(this, 7500, 4000);

    b_incluir = makeButton(this, "b_incluir", QStringLiteral("Incluir"));
    b_modificar = makeButton(this, "b_modificar", QStringLiteral("Modificar"));
    b_eliminar = makeButton(this, "b_eliminar", QStringLiteral("Eliminar"));
    b_depot = makeButton(this, "b_depot", QStringLiteral("Depósitos"));
    b_salir = makeButton(this, "b_salir", QStringLiteral("Salir"));

    core::layOutList(this, nullptr, lista, {b_incluir, b_modificar, b_eliminar, b_depot}, b_salir);

    setDefaultButton(b_modificar);
    setCancelButton(b_salir);
    setActionButtons({b_incluir, b_modificar, b_eliminar});
    setPopupMenu(lista, QStringLiteral("menubco"));
    keepRowSelected(lista);

    connect(b_incluir, &QPushButton::clicked, this, &ctabco::b_incluir_Click);
    connect(b_modificar, &QPushButton::clicked, this, &ctabco::b_modificar_Click);
    connect(b_eliminar, &QPushButton::clicked, this, &ctabco::b_eliminar_Click);
    connect(b_depot, &QPushButton::clicked, this, &ctabco::b_depot_Click);
    connect(b_salir, &QPushButton::clicked, this, &ctabco::closeWindow);
    connect(lista, &QTreeWidget::itemDoubleClicked, this, [this] { b_modificar_Click(); });
}

void ctabco::Form_Load()
{
    move(px(2000), px(1500));
    setColumns(lista, {{QStringLiteral("Código"), 800}, {QStringLiteral("Nombre"), 3810}, {QStringLiteral("Cuenta"), 2500}});
    cargar_cuentas_bco();
}

void ctabco::cargar_cuentas_bco()
{
    core::WaitCursor busy;
    core::Call c(QStringLiteral("dspbco"));
    if (!runListCall(c)) return;

    lista->clear();
    int rows = 0;
    while (c.next()) {
        const QVariant code = c.field(QStringLiteral("codbco"));
        const QVariant name = c.field(QStringLiteral("nombco"));
        const QVariant account = c.field(QStringLiteral("ctabco"));
        auto* item = new QTreeWidgetItem({code.toString(), name.toString(), account.toString()});
        core::setRowIndex(item, rows);
        core::setRawValue(item, cCode, code);
        core::setRawValue(item, cName, name);
        core::setRawValue(item, cAccount, account);
        lista->addTopLevelItem(item);
        ++rows;
    }
    core::fitNameColumn(lista, cName, rows, 3810, 3570, 10);
    selectRow(lista, 0);
}

int ctabco::rowCount() const { return lista->topLevelItemCount(); }

std::optional<BankAccount> ctabco::currentAccount() const
{
    const QTreeWidgetItem* item = lista->currentItem();
    if (!item) return std::nullopt;
    return BankAccount{core::rawValue(item, cCode), core::rawValue(item, cName), core::rawValue(item, cAccount)};
}

void ctabco::focusList() { lista->setFocus(); }

void ctabco::b_incluir_Click()
{
    core::formMode = 1;
    showModal<ctabco_e>(this);
    cargar_cuentas_bco();
    focusList();
}

void ctabco::b_modificar_Click()
{
    if (core::noticeIfEmpty(rowCount(), core::notice::noRowsToModify) || !currentAccount()) {
        focusList();
        return;
    }
    core::formMode = 2;
    reloadKeepingRow(lista, [this] {
        showModal<ctabco_e>(this);
        cargar_cuentas_bco();
    });
    focusList();
}

void ctabco::b_eliminar_Click()
{
    if (core::noticeIfEmpty(rowCount(), core::notice::noRowsToDelete)) {
        focusList();
        return;
    }
    const std::optional<BankAccount> row = currentAccount();
    if (!row) return;
    const auto outcome = core::deleteFlow(
        [&] {
            core::Call del(QStringLiteral("actbco"));
            del.ret(QStringLiteral("p0"), DataType::Integer)
                .in(QStringLiteral("p1"), DataType::Char, 1, QStringLiteral("3"))
                .in(QStringLiteral("p2"), DataType::Char, 3, core::groupCode)
                .in(QStringLiteral("p3"), DataType::Char, 3, row->codbco);
            del.run();
            return del.returnValue();
        },
        [this] { cargar_cuentas_bco(); });
    if (outcome != core::DeleteOutcome::Lost) focusList();
}

void ctabco::b_depot_Click()
{
    if (!core::noticeIfEmpty(rowCount(), core::notice::noRowsToConfigure)) showModal<padbco>(this);
    focusList();
}

} // namespace banking
