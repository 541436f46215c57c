#include "banking/padbco.h"

#include "banking/bankrows.h"
#include "core/listwindow.h"

#include "core/dbcall.h"
#include "core/globals.h"
#include "core/look.h"
#include "core/waitcursor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace banking {

namespace {
using core::px;
using db::DataType;
enum Column { cTick, cBank };
} // namespace

padbco::padbco(QWidget* parent) : core::ModalList(QStringLiteral("Cuentas Bancarias - Depósitos"), parent)
{
    setObjectName(QStringLiteral("padbco"));
    core::applyWindowLook(this);
    buildLayout();
}

void padbco::buildLayout()
{
    lista = core::makeFlatList(
        this, {.widthTwips = 4800, .heightTwips = 3600, .dataFont = true, .wholeRowFocus = true, .headerClicks = false});
    checks_ = new core::CheckColumn(lista, cTick);
    // The header ticks nothing here: each account is marked on its own.

    b_aceptar = core::makeButton(QStringLiteral("b_aceptar"), QStringLiteral("Aceptar"), this);
    b_cancelar = core::makeButton(QStringLiteral("b_cancelar"), QStringLiteral("Cancelar"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {b_aceptar, b_cancelar}) buttons->addWidget(b);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(lista);
    outer->addLayout(buttons);
    setTabOrder(lista, b_aceptar);
    setTabOrder(b_aceptar, b_cancelar);

    setDefaultButton(b_aceptar);
    setCancelButton(b_cancelar);
    connect(b_aceptar, &QPushButton::clicked, this, &padbco::b_aceptar_Click);
    connect(b_cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void padbco::Form_Load()
{
    move(px(6000), px(2800));
    lista->clear();
    lista->setColumnCount(2);
    lista->setHeaderLabels({QStringLiteral(".."), QStringLiteral("Cuenta Bancaria")});
    lista->setColumnWidth(cTick, px(300));
    lista->setColumnWidth(cBank, px(4130));
    cargar_depositos_bco();
}

void padbco::cargar_depositos_bco()
{
    core::WaitCursor busy;
    core::Call c(QStringLiteral("dsppdb"));
    c.in(QStringLiteral("p1"), DataType::Char, 3, core::groupCode);
    if (!c.run()) return;
    lista->clear();
    int rows = 0;
    while (c.next()) {
        const QVariant bank = c.field(QStringLiteral("banco"));
        auto* item = new QTreeWidgetItem({QString(), bank.toString()});
        core::setRowIndex(item, rows);
        core::setRawValue(item, cBank, bank);
        lista->addTopLevelItem(item);
        checks_->setCheckable(item, c.field(QStringLiteral("stabco")).toInt() == 1);
        ++rows;
    }
    core::fitNameColumn(lista, {.column = cBank, .wide = 4130, .narrow = 3870, .fit = 15}, rows);
    selectRow(lista, 0);
}

void padbco::guardar_depositos_bco()
{
    const QList<QTreeWidgetItem*> items = core::allItems(lista);
    if (items.isEmpty()) return;
    // Every row's mark in one save: all are written or none.
    core::runInTransaction([&] {
        for (QTreeWidgetItem* item : items) {
            selectItem(lista, item);
            core::Call c(QStringLiteral("actpdb"));
            c.in(QStringLiteral("p1"), DataType::Char, 3, firstChars(core::rawValue(item, cBank).toString(), 3))
                .in(QStringLiteral("p2"), DataType::Char, 3, core::groupCode)
                .in(QStringLiteral("p3"), DataType::Integer, core::CheckColumn::isChecked(item, cTick) ? 1 : 0);
            if (!c.run()) return false;
        }
        return true;
    });
}

void padbco::b_aceptar_Click()
{
    guardar_depositos_bco();
    accept();
}

} // namespace banking
