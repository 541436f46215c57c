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
#include "core/windows.h"
#include "core/waitcursor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace reconciliation {

using core::px;
using db::DataType;

namespace {
constexpr int kListWidth = 8890;  // twips, when the date fits the column it is given
}

movhlp::movhlp(const QDate& date, QWidget* parent) : core::ModalList(QStringLiteral("Histórico Line-Up"), parent), date_(date)
{
    setObjectName(QStringLiteral("movhlp"));
    buildLayout();
}

void movhlp::buildLayout()
{
    tx_vend = makeShownBox(this, "tx_vend", 4000);
    lista = core::makeFlatList(this, {.headers = {QStringLiteral("Fecha"), QStringLiteral("Deuda"), QStringLiteral("Cuenta"),
                                                  QStringLiteral("Movimientos"), QStringLiteral("Depósitos"),
                                                  QStringLiteral("Total")},
                                      .wholeRowFocus = true});
    lista->setColumnWidth(cFecha, px(1300));
    for (int c = cDeuda; c <= cTotal; ++c) {
        lista->setColumnWidth(c, px(1500));
        lista->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    lista->setFixedSize(px(kListWidth), px(2870));
    keepRowSelected(lista);

    b_cuenta = core::makeButton(QStringLiteral("b_cuenta"), QStringLiteral("Cuenta"), this, core::AutoDefault::Off);
    b_movim = core::makeButton(QStringLiteral("b_movim"), QStringLiteral("Movimientos"), this, core::AutoDefault::Off);
    b_depot = core::makeButton(QStringLiteral("b_depot"), QStringLiteral("Depósitos"), this, core::AutoDefault::Off);
    b_salir = core::makeButton(QStringLiteral("b_salir"), QStringLiteral("Salir"), this, core::AutoDefault::Off);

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
        auto* item = new FigureRow({.first = cDeuda, .last = cTotal});
        lista->addTopLevelItem(item);
        const QVariant day = c.field(QStringLiteral("fecha"));
        item->setText(cFecha, core::showServerDate(day));
        core::setRawValue(item, cFecha, day);
        fillFigureCells(item, cDeuda, readFigures(c, FigureSource::History));
        core::setRowIndex(item, ++n);
    }
    core::fitNameColumn(lista, {.column = cFecha, .wide = 1300, .narrow = 1040, .fit = 11}, n);
    fitListToDate();
    if (n > 0) selectItem(lista, lista->topLevelItem(0));
}

void movhlp::fitListToDate()
{
    // The date is never cut: what its column needs beyond the width it was given widens the
    // list, and the window with it, so the other columns keep theirs and nothing scrolls
    // sideways.
    const int given = lista->columnWidth(cFecha);
    core::fitDateColumn(lista, cFecha);
    const int width = px(kListWidth) + lista->columnWidth(cFecha) - given;
    if (width == lista->width()) return;
    lista->setFixedWidth(width);
    adjustSize();
}

void movhlp::openDay(const std::function<void()>& showChild, AfterChild after)
{
    QTreeWidgetItem* item = lista->currentItem();
    if (!item) return;
    const int p = selectedPosition();
    // The child works on exactly the row's day.
    const std::optional<QDate> day = core::readDate(core::rawValue(item, cFecha));
    reconciliationDate = day ? *day : QDate();
    showChild();
    if (after == AfterChild::Reload) cargar_historico();
    if (QTreeWidgetItem* again = rowAtOrLast(lista, p)) selectItem(lista, again);
    lista->setFocus();
}

void movhlp::b_cuenta_Click() { openDay([this] { core::runChild<movclp>(this); }, AfterChild::Nothing); }
void movhlp::b_movim_Click() { openDay([this] { core::runChild<movmlp>(this); }, AfterChild::Reload); }
void movhlp::b_depot_Click() { openDay([this] { core::runChild<movdlp>(this); }, AfterChild::Reload); }
void movhlp::b_salir_Click() { reject(); }

} // namespace reconciliation
