#include "banking/movdpb.h"

#include "banking/bankrows.h"
#include "banking/movdpb_e.h"

#include "core/listwindow.h"
#include "core/amounts.h"
#include "core/dates.h"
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

enum Column { cDate, cBank, cNumber, cAmount };

const core::MenuRegistrar openItem(QStringLiteral("mov_dpb"), [] { core::openWorkWindow<movdpb>(); });
const core::PopupItems<movdpb> popupItems{
    {"dpb_incluir", &movdpb::b_incluir_Click},
    {"dpb_modificar", &movdpb::b_modificar_Click},
    {"dpb_eliminar", &movdpb::b_eliminar_Click}
};

} // namespace

movdpb::movdpb(QWidget* parent) : core::ListWindow(QStringLiteral("Depósitos Banca"), parent)
{
    setObjectName(QStringLiteral("movdpb"));
    buildLayout();
}

void movdpb::buildLayout()
{
    lista = core::makeFlatList(
        this, {.widthTwips = 7600, .heightTwips = 3500, .dataFont = true, .wholeRowFocus = true, .headerClicks = false});

    b_incluir = core::makeButton(QStringLiteral("b_incluir"), QStringLiteral("Incluir"), this, core::AutoDefault::Off);
    b_modificar = core::makeButton(QStringLiteral("b_modificar"), QStringLiteral("Modificar"), this, core::AutoDefault::Off);
    b_eliminar = core::makeButton(QStringLiteral("b_eliminar"), QStringLiteral("Eliminar"), this, core::AutoDefault::Off);
    b_salir = core::makeButton(QStringLiteral("b_salir"), QStringLiteral("Salir"), this, core::AutoDefault::Off);
    core::layOutList(this, nullptr, lista, {b_incluir, b_modificar, b_eliminar}, b_salir);
    core::fixFrame(this);

    setDefaultButton(b_modificar);
    setCancelButton(b_salir);
    setActionButtons({b_incluir, b_modificar, b_eliminar});
    setPopupMenu(lista, QStringLiteral("menudpb"));
    keepRowSelected(lista);
    connect(b_incluir, &QPushButton::clicked, this, &movdpb::b_incluir_Click);
    connect(b_modificar, &QPushButton::clicked, this, &movdpb::b_modificar_Click);
    connect(b_eliminar, &QPushButton::clicked, this, &movdpb::b_eliminar_Click);
    connect(b_salir, &QPushButton::clicked, this, &movdpb::closeWindow);
    core::onListDoubleClick(lista, [this] { b_modificar_Click(); });
}

void movdpb::Form_Load()
{
    move(px(1800), px(1300));
    core::setColumns(lista, {{QStringLiteral("Fecha"), 1500}, {QStringLiteral("Cuenta Bancaria"), 2000},
                       {QStringLiteral("Número"), 1500}, {QStringLiteral("Monto"), 1500}});
    lista->headerItem()->setTextAlignment(cAmount, Qt::AlignRight | Qt::AlignVCenter);
    cargar_depositos_banca();
}

void movdpb::cargar_depositos_banca()
{
    core::WaitCursor busy;
    core::Call c(QStringLiteral("dspdpo"));
    c.in(QStringLiteral("p1"), DataType::Char, 3, core::groupCode);
    if (!runLoadCall(c)) return;

    lista->clear();
    rows_.clear();
    while (c.next()) {
        const GroupDeposit& d = rows_.emplace_back(GroupDeposit{c.field(QStringLiteral("fecmov")), c.field(QStringLiteral("codbco")),
                                                                c.field(QStringLiteral("numero")), c.field(QStringLiteral("monto"))});
        auto* item = new QTreeWidgetItem(groupDepositCells(d.fecmov, d.codbco, d.numero, d.monto));
        item->setTextAlignment(cAmount, Qt::AlignRight | Qt::AlignVCenter);
        core::setRowIndex(item, int(rows_.size()) - 1);
        lista->addTopLevelItem(item);
    }
    core::fitNameColumn(lista, {.column = cBank, .wide = 3020, .narrow = 2760, .fit = 10}, int(rows_.size()));
    selectRow(lista, 0);
}

std::optional<GroupDeposit> movdpb::currentDeposit() const
{
    const int row = core::rowOf(lista->currentItem());
    if (row < 0 || row >= int(rows_.size())) return std::nullopt;
    return rows_[size_t(row)];
}

void movdpb::focusList() { lista->setFocus(); }

void movdpb::b_incluir_Click()
{
    core::formMode = 1;
    core::runChild<movdpb_e>(this);
    cargar_depositos_banca();
    focusList();
}

void movdpb::b_modificar_Click()
{
    core::modifySelected(lista, rowCount(), currentDeposit().has_value(), [this] {
        // The row at the same position is selected again when the list still has one there;
        // otherwise the reload's first row stays selected.
        const int row = core::rowOf(lista->currentItem());
        core::runChild<movdpb_e>(this);
        cargar_depositos_banca();
        if (row < rowCount()) selectRow(lista, row);
    });
}

void movdpb::b_eliminar_Click()
{
    if (core::noticeIfEmpty(rowCount(), core::notice::noRowsToDelete)) {
        focusList();
        return;
    }
    const std::optional<GroupDeposit> d = currentDeposit();
    if (!d) return;
    if (ui::message(core::notice::askDelete, ui::Icon::Question, ui::Buttons::OkCancel) != ui::Answer::Ok) {
        focusList();
        return;
    }
    QVariant answer;
    {
        // The row's own values: its date as sent, its stored amount.
        core::Call del(QStringLiteral("actdpo"));
        del.ret(QStringLiteral("p0"), DataType::TinyInt)
            .in(QStringLiteral("p1"), DataType::Char, 1, QStringLiteral("3"))
            .in(QStringLiteral("p2"), DataType::Char, 10, core::sendDate(core::readDate(d->fecmov).value_or(QDate())))
            .in(QStringLiteral("p3"), DataType::Char, 3, core::groupCode)
            .in(QStringLiteral("p4"), DataType::Char, 3, d->codbco.toString().left(3))
            .in(QStringLiteral("p5"), DataType::Char, 10, d->numero)
            .in(QStringLiteral("p6"), DataType::Double, d->monto.toDouble());
        del.run();
        answer = del.returnValue();
    }
    if (core::connectionLost == 0) {
        if (!answer.isNull() && answer.toInt() == 3) ui::message(core::notice::processedCannotDelete, ui::Icon::Warning);
        cargar_depositos_banca();
    }
    focusList();
}

} // namespace banking
