#include "reconciliation/movhlp.h"

#include "reconciliation/context.h"
#include "reconciliation/listparts.h"
#include "reconciliation/movclp.h"
#include "reconciliation/movdlp.h"
#include "reconciliation/movmlp.h"
#include "reconciliation/rows.h"

#include "core/dates.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/look.h"
#include "core/mainwindow.h"
#include "core/waitcursor.h"
#include "platform/ui/ui.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace reconciliation {

using core::px;
using db::DataType;

namespace {
template <class T>
void showDay()
{
    T child(core::MainWindow::instance());
    child.Form_Load();
    ui::execDialog(&child);
}
const char* const kFields[] = {"deuda", "cuent", "movim", "depot", "total"};
}

movhlp::movhlp(const QDate& date, QWidget* parent) : core::ModalList(QStringLiteral("Histórico Line-Up"), parent), date_(date)
{
    setObjectName(QStringLiteral("movhlp"));
    buildLayout();
}

void movhlp::buildLayout()
{
    tx_vend = makeShownBox(this, "tx_vend", 4000);
    lista = makeRowList(this, {QStringLiteral("Fecha"), QStringLiteral("Deuda"), QStringLiteral("Cuenta"),
                            QStringLiteral("Movimientos"), QStringLiteral("Depósitos"), QStringLiteral("Total")});
    lista->setColumnWidth(cFecha, px(1300));
    for (int c = cDeuda; c <= cTotal; ++c) {
        lista->setColumnWidth(c, px(1500));
        lista->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    lista->setFixedSize(px(8890), px(2870));
    keepRowSelected(lista);

    b_cuenta = makeButton(this, "b_cuenta", QStringLiteral("Cuenta"));
    b_movim = makeButton(this, "b_movim", QStringLiteral("Movimientos"));
    b_depot = makeButton(this, "b_depot", QStringLiteral("Depósitos"));
    b_salir = makeButton(this, "b_salir", QStringLiteral("Salir"));

    core::layOutList(this, makeAgencyHeading(this, "Label1", tx_vend), lista, {b_cuenta, b_movim, b_depot}, b_salir);

    setDefaultButton(b_movim);
    setCancelButton(b_salir);
    connect(b_cuenta, &QPushButton::clicked, this, &movhlp::b_cuenta_Click);
    connect(b_movim, &QPushButton::clicked, this, &movhlp::b_movim_Click);
    connect(b_depot, &QPushButton::clicked, this, &movhlp::b_depot_Click);
    connect(b_salir, &QPushButton::clicked, this, &movhlp::b_salir_Click);
    connect(lista, &QTreeWidget::itemDoubleClicked, this, [this] { b_depot_Click(); });
}

void movhlp::Form_Load()
{
    lista->clear();
    tx_vend->setText(selectedAgency.rowText);
    agency_ = selectedAgency.code;
    cargar_historico();
    lista->setFocus();
}

int movhlp::rowCount() const { return lista->topLevelItemCount(); }

int movhlp::selectedPosition() const { return selectedPositionOf(lista); }

void movhlp::cargar_historico()
{
    core::WaitCursor busy;
    core::Call c(QStringLiteral("dsphlv"));
    c.in(QStringLiteral("p1"), DataType::Char, 10, core::sendDate(date_))
        .in(QStringLiteral("p2"), DataType::Char, 3, agency_)
        .in(QStringLiteral("p3"), DataType::Char, 3, core::groupCode);
    if (!c.run()) return;  // the rows shown before stay
    lista->clear();
    int n = 0;
    while (c.next()) {
        auto* item = new QTreeWidgetItem(lista);
        const QVariant day = c.field(QStringLiteral("fecha"));
        item->setText(cFecha, core::showServerDate(day));
        core::setRawValue(item, cFecha, day);
        for (int i = 0; i < 5; ++i) {
            const QVariant v = c.field(QString::fromLatin1(kFields[i]));
            item->setText(cDeuda + i, figureText(v));
            item->setTextAlignment(cDeuda + i, Qt::AlignRight | Qt::AlignVCenter);
            core::setRawValue(item, cDeuda + i, v);
        }
        core::setRowIndex(item, ++n);
    }
    core::fitNameColumn(lista, cFecha, n, 1300, 1040, 11);
    if (n > 0) selectItem(lista, lista->topLevelItem(0));
}

void movhlp::openDay(const std::function<void()>& showChild, bool reload)
{
    QTreeWidgetItem* item = lista->currentItem();
    if (!item) return;
    const int p = selectedPosition();
    // The child works on exactly the row's day.
    const std::optional<QDate> day = core::readDate(core::rawValue(item, cFecha));
    reconciliationDate = day ? *day : QDate();
    showChild();
    if (reload) cargar_historico();
    if (QTreeWidgetItem* again = rowAtOrLast(lista, p)) selectItem(lista, again);
    lista->setFocus();
}

void movhlp::b_cuenta_Click() { openDay(showDay<movclp>, false); }
void movhlp::b_movim_Click() { openDay(showDay<movmlp>, true); }
void movhlp::b_depot_Click() { openDay(showDay<movdlp>, true); }
void movhlp::b_salir_Click() { reject(); }

} // namespace reconciliation
