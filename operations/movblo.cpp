#include "operations/movblo.h"

#include "core/dbcall.h"
#include "core/globals.h"
#include "core/listactions.h"
#include "core/look.h"
#include "core/waitcursor.h"
#include "core/windows.h"
#include "operations/blockrows.h"
#include "operations/movblo_e.h"
#include "platform/ui/ui.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace operations {

using core::px;
using db::DataType;

namespace {
const core::MenuRegistrar openItem(QStringLiteral("mov_blo"), [] { core::openWorkWindow<movblo>(); });
const core::PopupItems<movblo> popupItems{
    {"blo_incluir", &movblo::b_incluir_Click},
    {"blo_eliminar", &movblo::b_eliminar_Click}
};

// Raw columns of an item.
enum Raw { RawCodlot = 0, RawNumero = 1, RawMonto = 2, RawFactor = 3 };
} // namespace

movblo::movblo(QWidget* parent) : core::ListWindow(QStringLiteral("Bloqueos"), parent)
{
    setObjectName(QStringLiteral("movblo"));
    buildLayout();
    setCancelButton(b_salir);
    setActionButtons({b_incluir, b_eliminar});
    setPopupMenu(lista, QStringLiteral("menublo"));
    connect(b_incluir, &QPushButton::clicked, this, &movblo::b_incluir_Click);
    connect(b_eliminar, &QPushButton::clicked, this, &movblo::b_eliminar_Click);
    connect(b_salir, &QPushButton::clicked, this, &movblo::b_salir_Click);
}

void movblo::buildLayout()
{
    core::applyWindowLook(this);
    lista = core::makeFlatList(this);
    lista->setSelectionMode(QAbstractItemView::ExtendedSelection);
    core::useDataFont(lista);
    lista->setMinimumSize(px(7000), px(5400));
    lista->setColumnCount(4);
    lista->setHeaderLabels({QStringLiteral("Lotería"), QStringLiteral("Número"), QStringLiteral("Monto"), QStringLiteral("Factor")});
    const int widths[] = {2520, 2200, 1100, 1100};
    for (int i = 0; i < 4; ++i) lista->setColumnWidth(i, px(widths[i]));
    lista->headerItem()->setTextAlignment(2, Qt::AlignRight);
    lista->headerItem()->setTextAlignment(3, Qt::AlignRight);

    b_incluir = core::makeButton(QStringLiteral("b_incluir"), QStringLiteral("Incluir"), this);
    b_eliminar = core::makeButton(QStringLiteral("b_eliminar"), QStringLiteral("Eliminar"), this);
    b_salir = core::makeButton(QStringLiteral("b_salir"), QStringLiteral("Salir"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(b_incluir);
    buttons->addWidget(b_eliminar);
    buttons->addStretch();
    buttons->addWidget(b_salir);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(px(150), px(200), px(150), px(100));
    v->addWidget(lista, 1);
    v->addLayout(buttons);
    setTabOrder(lista, b_incluir);
    setTabOrder(b_incluir, b_eliminar);
    setTabOrder(b_eliminar, b_salir);
}

void movblo::Form_Load()
{
    lista->clear();
    x_datos();
}

void movblo::x_datos()
{
    core::WaitCursor busy;
    core::Call c(QStringLiteral("dspblv"));
    c.in(QStringLiteral("p1"), DataType::Char, 3, core::groupCode);
    if (!runLoadCall(c)) return;  // the list keeps the rows it showed
    lista->clear();
    rowCount_ = 0;
    while (c.next()) {
        const QString codlot = c.text(QStringLiteral("codlot"));
        const QVariant numero = c.field(QStringLiteral("numero"));
        const QVariant monto = c.field(QStringLiteral("monto"));
        const QVariant factor = c.field(QStringLiteral("factor"));
        auto* item = new QTreeWidgetItem(lista, {codlot,
                                                 blockNumberText(numero, c.field(QStringLiteral("codsim")),
                                                                 c.field(QStringLiteral("codzod"))),
                                                 blockAmountText(monto), blockFactorText(factor)});
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        core::setRowIndex(item, rowCount_);
        core::setRawValue(item, RawCodlot, codlot);
        core::setRawValue(item, RawNumero, numero);
        core::setRawValue(item, RawMonto, monto);
        core::setRawValue(item, RawFactor, factor);
        ++rowCount_;
    }
    core::fitNameColumn(lista, {.column = 0, .wide = 2520, .narrow = 2260, .fit = 24}, rowCount_);
    if (QTreeWidgetItem* first = lista->topLevelItem(0)) lista->setCurrentItem(first, 0, QItemSelectionModel::NoUpdate);
}

void movblo::b_incluir_Click()
{
    core::formMode = 1;
    core::runChild<movblo_e>(this);
    x_datos();
    lista->setFocus();
}

void movblo::b_eliminar_Click()
{
    if (core::noticeIfEmpty(rowCount_, core::notice::noRowsToDelete)) {
        lista->setFocus();
        return;
    }
    if (ui::message(core::notice::askDeleteSelected, ui::Icon::Question, ui::Buttons::OkCancel) != ui::Answer::Ok) {
        lista->setFocus();
        return;
    }
    // The selected rows' raw values, in list order; never the texts shown.
    QList<QPair<QString, QString>> keys;
    for (QTreeWidgetItem* item : core::allItems(lista))
        if (item->isSelected())
            keys.append({blockLotteryCode(core::rawValue(item, RawCodlot).toString()),
                         core::rawValue(item, RawNumero).toString()});
    if (!keys.isEmpty()) {
        const bool saved = core::runInTransaction([&] {
            for (const auto& [lottery, number] : keys) {
                core::Call del(QStringLiteral("actblv"));
                del.ret(QStringLiteral("p0"), DataType::Integer)
                    .in(QStringLiteral("p1"), DataType::Char, 1, QStringLiteral("3"))
                    .in(QStringLiteral("p2"), DataType::Char, 3, core::groupCode)
                    .in(QStringLiteral("p3"), DataType::Char, 3, lottery)
                    .in(QStringLiteral("p4"), DataType::Char, 6, number);
                if (!del.run()) return false;
            }
            return true;
        });
        if (!saved && core::connectionLost == 1) return;
    }
    x_datos();
    lista->setFocus();
}

void movblo::b_salir_Click() { closeWindow(); }

} // namespace operations
