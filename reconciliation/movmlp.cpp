#include "reconciliation/movmlp.h"

#include "reconciliation/movmlp_e.h"
#include "reconciliation/rows.h"

#include "core/dates.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/look.h"
#include "core/windows.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace reconciliation {

using core::px;
using db::DataType;

movmlp::movmlp(QWidget* parent)
    : AgencyDayList(QStringLiteral("Movimientos"), QStringLiteral("movmlp"), 3000,
                    {QStringLiteral("ID"), QStringLiteral("Tipo"), QStringLiteral("Concepto"), QStringLiteral("Monto")},
                    parent)
{
    lista->setColumnHidden(cId, true);
    lista->setColumnWidth(cTipo, px(1300));
    lista->setColumnWidth(cConcepto, px(3620));
    lista->setColumnWidth(cMonto, px(1500));
    lista->headerItem()->setTextAlignment(cMonto, Qt::AlignRight | Qt::AlignVCenter);
    lista->setFixedSize(px(6500), px(2430));
    layOut();
}

MovementRow movmlp::selectedMovement() const
{
    MovementRow r;
    const QTreeWidgetItem* item = lista->currentItem();
    if (!item) return r;
    r.idmov = core::rawValue(item, cId);
    r.tipmov = core::rawValue(item, cTipo);
    r.monto = core::rawValue(item, cMonto);
    r.typeText = item->text(cTipo);
    r.concep = item->text(cConcepto);
    r.montoText = item->text(cMonto);
    return r;
}

void movmlp::cargar_movimientos()
{
    loadRows(
        QStringLiteral("dspmlp"),
        [](const core::Call& c, QTreeWidgetItem* item) {
            const QVariant id = c.field(QStringLiteral("idmov"));
            item->setText(cId, id.toString());
            core::setRawValue(item, cId, id);
            const QVariant type = c.field(QStringLiteral("tipmov"));
            item->setText(cTipo, movementTypeText(type));
            core::setRawValue(item, cTipo, type);
            item->setText(cConcepto, c.text(QStringLiteral("concep")));
            const QVariant amount = c.field(QStringLiteral("monto"));
            item->setText(cMonto, figureText(amount));
            item->setTextAlignment(cMonto, Qt::AlignRight | Qt::AlignVCenter);
            core::setRawValue(item, cMonto, amount);
        },
        {.column = cConcepto, .wide = 3620, .narrow = 3360, .fit = 10});
}

void movmlp::edit(EditedRow edited)
{
    const bool selected = edited == EditedRow::Selected;
    const MovementRow row = selected ? selectedMovement() : MovementRow{};
    core::runChild<movmlp_e>(this, selected ? &row : nullptr);
}

bool movmlp::deleteSelected()
{
    core::Call c(QStringLiteral("actmlp"));
    c.ret()
        .in(QStringLiteral("p1"), DataType::Char, 1, QStringLiteral("3"))
        .in(QStringLiteral("p2"), DataType::Char, 3, core::groupCode)
        .in(QStringLiteral("p3"), DataType::Char, 3, agency())
        .in(QStringLiteral("p4"), DataType::Char, 10, core::sendDate(date()))
        .in(QStringLiteral("p5"), DataType::Integer, selectedMovement().idmov);
    return c.run();
}

} // namespace reconciliation
