#include "banking/movdpo.h"

#include "banking/bankrows.h"
#include "core/listwindow.h"

#include "core/amounts.h"
#include "core/dates.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/look.h"
#include "core/notices.h"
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

enum Column { cTick, cDate, cAgency, cBank, cNumber, cAmount };

const QString kAskProcess = QStringLiteral("¿Desea procesar los registros seleccionados?     ");

const core::PopupItems<movdpo> popupItems{
    {"dpo_procesar", &movdpo::b_procesar_Click},
    {"dpo_eliminar", &movdpo::b_eliminar_Click}
};

} // namespace

movdpo::movdpo(QWidget* parent) : core::ModalList(QStringLiteral("Depósitos"), parent)
{
    setObjectName(QStringLiteral("movdpo"));
    core::applyWindowLook(this);
    buildLayout();
    core::instanceSlot<movdpo>() = this;
}

void movdpo::buildLayout()
{
    lista = core::makeFlatList(
        this, {.widthTwips = 10600, .heightTwips = 3400, .dataFont = true, .wholeRowFocus = true, .headerClicks = false});
    checks_ = new core::CheckColumn(lista, cTick);
    checks_->setHeaderToggles(true);

    b_procesar = core::makeButton(QStringLiteral("b_procesar"), QStringLiteral("Procesar"), this, core::AutoDefault::Off);
    b_eliminar = core::makeButton(QStringLiteral("b_eliminar"), QStringLiteral("Eliminar"), this, core::AutoDefault::Off);
    b_salir = core::makeButton(QStringLiteral("b_salir"), QStringLiteral("Salir"), this, core::AutoDefault::Off);
    core::layOutList(this, nullptr, lista, {b_procesar, b_eliminar}, b_salir);

    setCancelButton(b_salir);
    setActionButtons({b_procesar, b_eliminar});
    setPopupMenu(lista, QStringLiteral("menudpo"));
    connect(b_procesar, &QPushButton::clicked, this, &movdpo::b_procesar_Click);
    connect(b_eliminar, &QPushButton::clicked, this, &movdpo::b_eliminar_Click);
    connect(b_salir, &QPushButton::clicked, this, &movdpo::b_salir_Click);
}

void movdpo::Form_Load()
{
    move(px(600), px(3300));
    core::setColumns(lista, {{QStringLiteral(".."), 300}, {QStringLiteral("Fecha"), 1200}, {QStringLiteral("Agencia"), 3000},
                       {QStringLiteral("Cuenta Bancaria"), 3000}, {QStringLiteral("Número"), 1500}, {QStringLiteral("Monto"), 1500}});
    core::fitDateColumn(lista, cDate);
    lista->headerItem()->setTextAlignment(cAmount, Qt::AlignRight | Qt::AlignVCenter);
    cargar_depositos_pendientes();
    checks_->resetToggle();
}

void movdpo::cargar_depositos_pendientes()
{
    core::WaitCursor busy;
    core::Call c(QStringLiteral("dspdpb"));
    c.in(QStringLiteral("p1"), DataType::Char, 3, core::groupCode);
    if (!runLoadCall(c)) return;

    lista->clear();
    rows_.clear();
    while (c.next()) {
        Deposit d;
        const QVariant delivered = c.field(QStringLiteral("fecmov"));
        d.fecmov = core::readDate(delivered).value_or(QDate());
        d.codven = c.text(QStringLiteral("codven"));
        d.codbco = c.text(QStringLiteral("codbco"));
        d.numero = c.text(QStringLiteral("numero"));
        const QVariant monto = c.field(QStringLiteral("monto"));
        d.monto = monto.toLongLong();
        rows_.push_back(d);
        auto* item = new QTreeWidgetItem({QString(), core::showServerDate(delivered), d.codven,
                                          d.codbco, d.numero, core::amountCell(monto)});
        item->setTextAlignment(cAmount, Qt::AlignRight | Qt::AlignVCenter);
        core::setRowIndex(item, int(rows_.size()) - 1);
        lista->addTopLevelItem(item);
        checks_->setCheckable(item, false);
    }
    core::fitNameColumn(lista, {.column = cAgency, .wide = 3020, .narrow = 2760, .fit = 10}, int(rows_.size()));
}

std::vector<const Deposit*> movdpo::tickedRows() const
{
    std::vector<const Deposit*> out;
    for (QTreeWidgetItem* item : checks_->checkedItems()) {
        const int row = core::rowOf(item);
        if (row >= 0 && row < int(rows_.size())) out.push_back(&rows_[size_t(row)]);
    }
    return out;
}

void movdpo::focusList() { lista->setFocus(); }

bool movdpo::confirmAction(const QString& noRows, const QString& noneTicked, const QString& question)
{
    const QString stop = rows_.empty() ? noRows : tickedRows().empty() ? noneTicked : QString();
    if (!stop.isEmpty()) {
        ui::message(stop, ui::Icon::Information);
    } else if (ui::message(question, ui::Icon::Question, ui::Buttons::OkCancel) == ui::Answer::Ok) {
        return true;
    }
    focusList();
    return false;
}

void movdpo::b_procesar_Click()
{
    if (!confirmAction(core::notice::noRowsToProcess, core::notice::noSelectedToProcess, kAskProcess)) return;
    const auto ticked = tickedRows();
    QStringList refused;
    {
        core::WaitCursor busy;
        // All ticked rows in one save: a failure leaves every deposit as it was. A refused
        // row is an answer: the others go on, and its warning waits until the transaction
        // has ended, so no other office's write waits on a message box.
        core::runInTransaction([&] {
            for (const Deposit* d : ticked) {
                selectRow(lista, int(d - rows_.data()));
                core::Call c(QStringLiteral("actdpb"));
                c.ret(QStringLiteral("p0"), DataType::TinyInt)
                    .in(QStringLiteral("p1"), DataType::Char, 10, core::sendDate(d->fecmov))
                    .in(QStringLiteral("p2"), DataType::Char, 3, d->codven)
                    .in(QStringLiteral("p3"), DataType::Char, 3, core::groupCode)
                    .in(QStringLiteral("p4"), DataType::Char, 3, d->codbco)
                    .in(QStringLiteral("p5"), DataType::Char, 10, d->numero)
                    .in(QStringLiteral("p6"), DataType::BigInt, d->monto);
                if (!c.run()) return false;
                const QVariant answer = c.returnValue();
                if (!answer.isNull() && answer.toInt() == 1) refused << refusedDepositText(d->numero);
            }
            return true;
        });
    }
    for (const QString& text : refused) ui::message(text, ui::Icon::Warning);
    if (core::connectionLost != 0) return;
    cargar_depositos_pendientes();
    focusList();
}

void movdpo::b_eliminar_Click()
{
    if (!confirmAction(core::notice::noRowsToDelete, core::notice::noSelectedToDelete, core::notice::askDeleteSelected))
        return;
    const auto ticked = tickedRows();
    {
        core::WaitCursor busy;
        core::runInTransaction([&] {
            for (const Deposit* d : ticked) {
                selectRow(lista, int(d - rows_.data()));
                core::Call c(QStringLiteral("actdpo"));
                c.ret(QStringLiteral("p0"), DataType::TinyInt)
                    .in(QStringLiteral("p1"), DataType::Char, 1, QStringLiteral("3"))
                    .in(QStringLiteral("p2"), DataType::Char, 10, core::sendDate(d->fecmov))
                    .in(QStringLiteral("p3"), DataType::Char, 3, d->codven)
                    .in(QStringLiteral("p4"), DataType::Char, 3, d->codbco)
                    .in(QStringLiteral("p5"), DataType::Char, 10, d->numero)
                    .in(QStringLiteral("p6"), DataType::BigInt, d->monto);
                if (!c.run()) return false;
            }
            return true;
        });
    }
    if (core::connectionLost != 0) return;
    cargar_depositos_pendientes();
    focusList();
}

void movdpo::b_salir_Click() { accept(); }

} // namespace banking
