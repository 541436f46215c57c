#include "reconciliation/movdlp.h"

#include "reconciliation/movdlp_e.h"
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

movdlp::movdlp(QWidget* parent)
    : AgencyDayList(QStringLiteral("Depósitos"), QStringLiteral("movdlp"), 3500,
                    {QStringLiteral("Cuenta"), QStringLiteral("Tipo"), QStringLiteral("Número"),
                     QStringLiteral("Concepto"), QStringLiteral("Monto")},
                    parent)
{
    lista->setColumnWidth(cCuenta, px(2500));
    lista->setColumnWidth(cTipo, px(700));
    lista->setColumnWidth(cNumero, px(1300));
    lista->setColumnWidth(cConcepto, px(2400));
    lista->setColumnWidth(cMonto, px(1500));
    lista->headerItem()->setTextAlignment(cTipo, Qt::AlignCenter);
    lista->headerItem()->setTextAlignment(cMonto, Qt::AlignRight | Qt::AlignVCenter);
    lista->setFixedSize(px(8500), px(2430));
    layOut();
}

DepositRow movdlp::selectedDeposit() const
{
    DepositRow r;
    const QTreeWidgetItem* item = lista->currentItem();
    if (!item) return r;
    r.codbco = core::rawValue(item, cCuenta);
    r.tipmov = core::rawValue(item, cTipo);
    r.nummov = core::rawValue(item, cNumero);
    r.monto = core::rawValue(item, cMonto);
    r.accountText = item->text(cCuenta);
    r.typeText = item->text(cTipo);
    r.numberText = item->text(cNumero);
    r.concep = item->text(cConcepto);
    r.montoText = item->text(cMonto);
    return r;
}

void movdlp::cargar_depositos()
{
    loadRows(
        QStringLiteral("dspmbc"),
        [](const core::Call& c, QTreeWidgetItem* item) {
            const QVariant bank = c.field(QStringLiteral("codbco"));
            item->setText(cCuenta, bank.toString() + QStringLiteral(" - ") + c.text(QStringLiteral("nombco")).left(20));
            core::setRawValue(item, cCuenta, bank);
            const QVariant type = c.field(QStringLiteral("tipmov")), number = c.field(QStringLiteral("nummov"));
            item->setText(cTipo, type.toString());
            item->setTextAlignment(cTipo, Qt::AlignCenter);
            core::setRawValue(item, cTipo, type);
            item->setText(cNumero, number.toString());
            core::setRawValue(item, cNumero, number);
            item->setText(cConcepto, c.text(QStringLiteral("concep")));
            const QVariant amount = c.field(QStringLiteral("monto"));
            item->setText(cMonto, figureText(amount));
            item->setTextAlignment(cMonto, Qt::AlignRight | Qt::AlignVCenter);
            core::setRawValue(item, cMonto, amount);
        },
        {.column = cConcepto, .wide = 2400, .narrow = 2140, .fit = 13});
}

void movdlp::edit(EditedRow edited)
{
    const bool selected = edited == EditedRow::Selected;
    const DepositRow row = selected ? selectedDeposit() : DepositRow{};
    core::runChild<movdlp_e>(this, selected ? &row : nullptr);
}

bool movdlp::deleteSelected()
{
    const DepositRow row = selectedDeposit();
    core::Call c(QStringLiteral("actmbc"));
    c.ret()
        .in(QStringLiteral("p1"), DataType::Char, 1, QStringLiteral("3"))
        .in(QStringLiteral("p2"), DataType::Char, 3, core::groupCode)
        .in(QStringLiteral("p3"), DataType::Char, 3, row.codbco)
        .in(QStringLiteral("p4"), DataType::Char, 10, core::sendDate(date()))
        .in(QStringLiteral("p5"), DataType::Char, 2, row.tipmov)
        .in(QStringLiteral("p6"), DataType::Char, 10, row.nummov);
    return c.run();
}

} // namespace reconciliation
