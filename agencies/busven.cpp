#include "agencies/busven.h"

#include "core/dbcall.h"
#include "core/globals.h"
#include "core/inputrules.h"
#include "core/listwindow.h"
#include "core/look.h"
#include "platform/ui/ui.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace agencies {

namespace {
using core::px;
} // namespace

busven::busven(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("busven"));
    setWindowTitle(QStringLiteral("Buscar Agencias"));
    core::applyWindowLook(this);

    QLabel* label = core::makeLabel(QStringLiteral("Label4"), QStringLiteral("Buscar:"), this);
    tx_busc = core::makeBox(QStringLiteral("tx_busc"), this);
    tx_busc->setMaxLength(30);
    core::upperAsTyped(tx_busc);
    core::selectAllOnFocus(tx_busc);
    core::upperOnLeave(tx_busc);
    lista = core::makeFlatList(this);
    lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    b_buscar = core::makeButton(QStringLiteral("b_buscar"), QStringLiteral("Buscar"), this, core::AutoDefault::AsQtSets,
                                core::ButtonSize::Natural);
    b_buscar->setDefault(true);
    b_salir = core::makeButton(QStringLiteral("b_salir"), QStringLiteral("Salir"), this, core::AutoDefault::AsQtSets,
                               core::ButtonSize::Natural);

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(tx_busc, 0, 1, 1, 3);
    grid->addWidget(lista, 1, 0, 1, 4);
    grid->addWidget(b_buscar, 2, 2);
    grid->addWidget(b_salir, 2, 3);
    setTabOrder(tx_busc, lista);
    setTabOrder(lista, b_buscar);
    setTabOrder(b_buscar, b_salir);
    resize(px(5400), px(5000));

    connect(b_buscar, &QPushButton::clicked, this, &busven::b_buscar_Click);
    connect(b_salir, &QPushButton::clicked, this, &busven::b_salir_Click);
}

void busven::Form_Load()
{
    move(px(6700), px(3200));
    lista->clear();
    lista->setHeaderLabels({QStringLiteral("Código"), QStringLiteral("Nombre")});
    lista->setColumnWidth(0, px(1000));
    lista->setColumnWidth(1, px(3600));
}

void busven::b_buscar_Click()
{
    core::Call c(QStringLiteral("busvev"));
    c.in(QStringLiteral("d1"), db::DataType::Char, 3, core::groupCode)
        .in(QStringLiteral("d2"), db::DataType::Char, 30, tx_busc->text().trimmed());
    if (c.run()) {
        lista->clear();
        QList<QTreeWidgetItem*> items;
        while (c.next()) {
            auto* item = new QTreeWidgetItem(QStringList{c.text(QStringLiteral("codven")), c.text(QStringLiteral("nomven"))});
            core::setRawValue(item, 0, c.field(QStringLiteral("codven")));
            core::setRowIndex(item, int(items.size()) + 1);
            items << item;
        }
        lista->addTopLevelItems(items);
        core::fitNameColumn(lista, {.column = 1}, int(items.size()));
    }
    ui::setWaitCursor(false);
}

void busven::b_salir_Click() { reject(); }

} // namespace agencies
