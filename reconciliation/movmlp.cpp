#include "reconciliation/movmlp.h"

#include "reconciliation/context.h"
#include "reconciliation/listparts.h"
#include "reconciliation/movmlp_e.h"
#include "reconciliation/rows.h"

#include "core/dates.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/listactions.h"
#include "core/look.h"
#include "core/mainwindow.h"
#include "core/waitcursor.h"
#include "platform/ui/ui.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace reconciliation {

using core::px;
using db::DataType;

movmlp::movmlp(QWidget* parent) : core::ModalList(QStringLiteral("Movimientos"), parent)
{
    setObjectName(QStringLiteral("movmlp"));
    buildLayout();
}

void movmlp::buildLayout()
{
    tx_vend = makeShownBox(this, "tx_vend", 3000);
    tx_fech = makeShownBox(this, "tx_fech", 1500);

    lista = makeRowList(this, {QStringLiteral("ID"), QStringLiteral("Tipo"), QStringLiteral("Concepto"), QStringLiteral("Monto")});
    lista->setColumnHidden(cId, true);
    lista->setColumnWidth(cTipo, px(1300));
    lista->setColumnWidth(cConcepto, px(3620));
    lista->setColumnWidth(cMonto, px(1500));
    lista->headerItem()->setTextAlignment(cMonto, Qt::AlignRight | Qt::AlignVCenter);
    lista->setFixedSize(px(6500), px(2430));
    keepRowSelected(lista);

    b_incluir = makeButton(this, "b_incluir", QStringLiteral("Incluir"));
    b_modificar = makeButton(this, "b_modificar", QStringLiteral("Modificar"));
    b_eliminar = makeButton(this, "b_eliminar", QStringLiteral("Eliminar"));
    b_salir = makeButton(this, "b_salir", QStringLiteral("Salir"));

    QHBoxLayout* top = makeAgencyHeading(this, "Label2", tx_vend);
    top->addWidget(core::makeLabel(QStringLiteral("Label1"), QStringLiteral("Fecha:"), this));
    top->addWidget(tx_fech);
    layOutList(this, top, lista, {b_incluir, b_modificar, b_eliminar}, b_salir);
    setTabOrder(lista, b_incluir);
    setTabOrder(b_incluir, b_modificar);
    setTabOrder(b_modificar, b_eliminar);
    setTabOrder(b_eliminar, b_salir);

    setDefaultButton(b_modificar);
    setCancelButton(b_salir);
    setActionButtons({b_incluir, b_modificar, b_eliminar});

    connect(b_incluir, &QPushButton::clicked, this, &movmlp::b_incluir_Click);
    connect(b_modificar, &QPushButton::clicked, this, &movmlp::b_modificar_Click);
    connect(b_eliminar, &QPushButton::clicked, this, &movmlp::b_eliminar_Click);
    connect(b_salir, &QPushButton::clicked, this, &movmlp::b_salir_Click);
    connect(lista, &QTreeWidget::itemDoubleClicked, this, [this] { b_modificar_Click(); });
}

void movmlp::Form_Load()
{
    lista->clear();
    tx_vend->setText(selectedAgency.rowText);
    tx_fech->setText(core::showDate(reconciliationDate));
    date_ = reconciliationDate;
    agency_ = selectedAgency.code;
    cargar_movimientos();
    lista->setFocus();
}

int movmlp::rowCount() const { return lista->topLevelItemCount(); }

int movmlp::selectedPosition() const { return selectedPositionOf(lista); }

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
    core::WaitCursor busy;
    core::Call c(QStringLiteral("dspmlp"));
    c.in(QStringLiteral("p1"), DataType::Char, 10, core::sendDate(date_))
        .in(QStringLiteral("p2"), DataType::Char, 3, agency_)
        .in(QStringLiteral("p3"), DataType::Char, 3, core::groupCode);
    if (!c.run()) {
        disableActionsIfLost();  // for the rest of the window's life
        return;
    }
    lista->clear();
    int n = 0;
    while (c.next()) {
        auto* item = new QTreeWidgetItem(lista);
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
        core::setRowIndex(item, ++n);
    }
    core::fitNameColumn(lista, cConcepto, n, 3620, 3360, 10);
    if (n > 0) selectItem(lista, lista->topLevelItem(0));
}

void movmlp::showEditor(const MovementRow* row)
{
    movmlp_e editor(row, core::MainWindow::instance());
    editor.Form_Load();
    ui::execDialog(&editor);
}

void movmlp::b_incluir_Click()
{
    core::formMode = 1;
    showEditor(nullptr);
    cargar_movimientos();
    lista->setFocus();
}

void movmlp::b_modificar_Click()
{
    if (core::noticeIfEmpty(rowCount(), core::notice::noRowsToModify)) {
        lista->setFocus();
        return;
    }
    core::formMode = 2;
    const int p = selectedPosition();
    const MovementRow row = selectedMovement();
    showEditor(&row);
    cargar_movimientos();
    if (QTreeWidgetItem* item = p > 0 ? rowAtOrLast(lista, p) : nullptr) selectItem(lista, item);
    lista->setFocus();
}

void movmlp::b_eliminar_Click()
{
    if (core::noticeIfEmpty(rowCount(), core::notice::noRowsToDelete)) {
        lista->setFocus();
        return;
    }
    if (ui::message(core::notice::askDelete, ui::Icon::Question, ui::Buttons::OkCancel) != ui::Answer::Ok) {
        lista->setFocus();
        return;
    }
    core::Call c(QStringLiteral("actmlp"));
    c.ret()
        .in(QStringLiteral("p1"), DataType::Char, 1, QStringLiteral("3"))
        .in(QStringLiteral("p2"), DataType::Char, 3, core::groupCode)
        .in(QStringLiteral("p3"), DataType::Char, 3, agency_)
        .in(QStringLiteral("p4"), DataType::Char, 10, core::sendDate(date_))
        .in(QStringLiteral("p5"), DataType::Integer, selectedMovement().idmov);
    if (!c.run()) return;  // the answer is not read; a lost connection stops here
    cargar_movimientos();
    lista->setFocus();
}

void movmlp::b_salir_Click() { reject(); }

} // namespace reconciliation
