#include "reconciliation/movdlp.h"

#include "reconciliation/context.h"
#include "reconciliation/listparts.h"
#include "reconciliation/movdlp_e.h"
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

movdlp::movdlp(QWidget* parent) : core::ModalList(QStringLiteral("Depósitos"), parent)
{
    setObjectName(QStringLiteral("movdlp"));
    buildLayout();
}

void movdlp::buildLayout()
{
    tx_vend = makeShownBox(this, "tx_vend", 3500);
    tx_fech = makeShownBox(this, "tx_fech", 1500);

    lista = makeRowList(this, {QStringLiteral("Cuenta"), QStringLiteral("Tipo"), QStringLiteral("Número"),
                            QStringLiteral("Concepto"), QStringLiteral("Monto")});
    lista->setColumnWidth(cCuenta, px(2500));
    lista->setColumnWidth(cTipo, px(700));
    lista->setColumnWidth(cNumero, px(1300));
    lista->setColumnWidth(cConcepto, px(2400));
    lista->setColumnWidth(cMonto, px(1500));
    lista->headerItem()->setTextAlignment(cTipo, Qt::AlignCenter);
    lista->headerItem()->setTextAlignment(cMonto, Qt::AlignRight | Qt::AlignVCenter);
    lista->setFixedSize(px(8500), px(2430));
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

    connect(b_incluir, &QPushButton::clicked, this, &movdlp::b_incluir_Click);
    connect(b_modificar, &QPushButton::clicked, this, &movdlp::b_modificar_Click);
    connect(b_eliminar, &QPushButton::clicked, this, &movdlp::b_eliminar_Click);
    connect(b_salir, &QPushButton::clicked, this, &movdlp::b_salir_Click);
    connect(lista, &QTreeWidget::itemDoubleClicked, this, [this] { b_modificar_Click(); });
}

void movdlp::Form_Load()
{
    tx_vend->setText(selectedAgency.rowText);
    tx_fech->setText(core::showDate(reconciliationDate));
    date_ = reconciliationDate;
    agency_ = selectedAgency.code;
    lista->clear();
    cargar_depositos();
    lista->setFocus();
}

int movdlp::rowCount() const { return lista->topLevelItemCount(); }

int movdlp::selectedPosition() const { return selectedPositionOf(lista); }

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
    core::WaitCursor busy;
    core::Call c(QStringLiteral("dspmbc"));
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
        core::setRowIndex(item, ++n);
    }
    core::fitNameColumn(lista, cConcepto, n, 2400, 2140, 13);
    if (n > 0) selectItem(lista, lista->topLevelItem(0));
}

void movdlp::showEditor(const DepositRow* row)
{
    movdlp_e editor(row, core::MainWindow::instance());
    editor.Form_Load();
    ui::execDialog(&editor);
}

void movdlp::b_incluir_Click()
{
    core::formMode = 1;
    showEditor(nullptr);
    cargar_depositos();
    lista->setFocus();
}

void movdlp::b_modificar_Click()
{
    if (core::noticeIfEmpty(rowCount(), core::notice::noRowsToModify)) {
        lista->setFocus();
        return;
    }
    core::formMode = 2;
    const int p = selectedPosition();
    const DepositRow row = selectedDeposit();
    showEditor(&row);
    cargar_depositos();
    if (QTreeWidgetItem* item = p > 0 ? rowAtOrLast(lista, p) : nullptr) selectItem(lista, item);
    lista->setFocus();
}

void movdlp::b_eliminar_Click()
{
    if (core::noticeIfEmpty(rowCount(), core::notice::noRowsToDelete)) {
        lista->setFocus();
        return;
    }
    if (ui::message(core::notice::askDelete, ui::Icon::Question, ui::Buttons::OkCancel) != ui::Answer::Ok) {
        lista->setFocus();
        return;
    }
    const DepositRow row = selectedDeposit();
    core::Call c(QStringLiteral("actmbc"));
    c.ret()
        .in(QStringLiteral("p1"), DataType::Char, 1, QStringLiteral("3"))
        .in(QStringLiteral("p2"), DataType::Char, 3, core::groupCode)
        .in(QStringLiteral("p3"), DataType::Char, 3, row.codbco)
        .in(QStringLiteral("p4"), DataType::Char, 10, core::sendDate(date_))
        .in(QStringLiteral("p5"), DataType::Char, 2, row.tipmov)
        .in(QStringLiteral("p6"), DataType::Char, 10, row.nummov);
    if (!c.run()) return;  // the answer is not read; a lost connection stops here
    cargar_depositos();
    lista->setFocus();
}

void movdlp::b_salir_Click() { reject(); }

} // namespace reconciliation
