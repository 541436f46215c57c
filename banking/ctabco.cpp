#include "banking/ctabco.h"

#include "banking/ctabco_e.h"
#include "banking/padbco.h"

#include "core/listwindow.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/listactions.h"
#include "core/look.h"
#include "core/mainwindow.h"
#include "core/waitcursor.h"
#include "core/windows.h"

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

const core::MenuRegistrar openItem(QStringLiteral("act_bco"), [] { core::openWorkWindow<ctabco>(); });
const core::PopupItems<ctabco> popupItems{
    {"bco_incluir", &ctabco::b_incluir_Click},
    {"bco_modificar", &ctabco::b_modificar_Click},
    {"bco_eliminar", &ctabco::b_eliminar_Click}
};

} // namespace

ctabco::ctabco(QWidget* parent) : core::ListWindow(QStringLiteral("Cuentas Bancarias"), parent)
{
    setObjectName(QStringLiteral("ctabco"));
    buildLayout();
}

void ctabco::buildLayout()
{
    lista = core::makeFlatList(
        this, {.widthTwips = 7500, .heightTwips = 4000, .dataFont = true, .wholeRowFocus = true, .headerClicks = false});

    b_incluir = core::makeButton(QStringLiteral("b_incluir"), QStringLiteral("Incluir"), this, core::AutoDefault::Off);
    b_modificar = core::makeButton(QStringLiteral("b_modificar"), QStringLiteral("Modificar"), this, core::AutoDefault::Off);
    b_eliminar = core::makeButton(QStringLiteral("b_eliminar"), QStringLiteral("Eliminar"), this, core::AutoDefault::Off);
    b_depot = core::makeButton(QStringLiteral("b_depot"), QStringLiteral("Depósitos"), this, core::AutoDefault::Off);
    b_salir = core::makeButton(QStringLiteral("b_salir"), QStringLiteral("Salir"), this, core::AutoDefault::Off);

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
    core::onListDoubleClick(lista, [this] { b_modificar_Click(); });
}

void ctabco::Form_Load()
{
    move(px(2000), px(1500));
    core::setColumns(lista,
                     {{QStringLiteral("Código"), 800}, {QStringLiteral("Nombre"), 3810}, {QStringLiteral("Cuenta"), 2500}});
    cargar_cuentas_bco();
}

void ctabco::cargar_cuentas_bco()
{
    core::WaitCursor busy;
    core::Call c(QStringLiteral("dspbco"));
    c.in(QStringLiteral("p1"), DataType::Char, 3, core::groupCode);
    if (!runLoadCall(c)) return;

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
    core::fitNameColumn(lista, {.column = cName, .wide = 3810, .narrow = 3570, .fit = 10}, rows);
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
    core::runChild<ctabco_e>(this);
    cargar_cuentas_bco();
    focusList();
}

void ctabco::b_modificar_Click()
{
    core::modifySelected(lista, rowCount(), currentAccount().has_value(), [this] {
        reloadKeepingRow(lista, [this] {
            core::runChild<ctabco_e>(this);
            cargar_cuentas_bco();
        });
    });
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
    if (!core::noticeIfEmpty(rowCount(), core::notice::noRowsToConfigure)) core::runChild<padbco>(this);
    focusList();
}

} // namespace banking
