#include "reconciliation/daylist.h"

#include "reconciliation/context.h"
#include "reconciliation/listparts.h"

#include "core/dates.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/listactions.h"
#include "core/look.h"
#include "core/waitcursor.h"
#include "platform/ui/ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace reconciliation {

using db::DataType;

AgencyDayList::AgencyDayList(const QString& caption, const QString& name, int agencyTwips, const QStringList& headers,
                             QWidget* parent)
    : core::ModalList(caption, parent)
{
    setObjectName(name);
    tx_vend = makeShownBox(this, "tx_vend", agencyTwips);
    tx_fech = makeShownBox(this, "tx_fech", 1500);
    lista = core::makeFlatList(this, {.headers = headers, .wholeRowFocus = true});
    b_incluir = core::makeButton(QStringLiteral("b_incluir"), QStringLiteral("Incluir"), this, core::AutoDefault::Off);
    b_modificar = core::makeButton(QStringLiteral("b_modificar"), QStringLiteral("Modificar"), this, core::AutoDefault::Off);
    b_eliminar = core::makeButton(QStringLiteral("b_eliminar"), QStringLiteral("Eliminar"), this, core::AutoDefault::Off);
    b_salir = core::makeButton(QStringLiteral("b_salir"), QStringLiteral("Salir"), this, core::AutoDefault::Off);
}

void AgencyDayList::layOut()
{
    keepRowSelected(lista);

    QHBoxLayout* top = makeAgencyHeading(this, "Label2", tx_vend);
    top->addWidget(core::makeLabel(QStringLiteral("Label1"), QStringLiteral("Fecha:"), this));
    top->addWidget(tx_fech);
    core::layOutList(this, top, lista, {b_incluir, b_modificar, b_eliminar}, b_salir);

    setDefaultButton(b_modificar);
    setCancelButton(b_salir);
    setActionButtons({b_incluir, b_modificar, b_eliminar});

    connect(b_incluir, &QPushButton::clicked, this, &AgencyDayList::b_incluir_Click);
    connect(b_modificar, &QPushButton::clicked, this, &AgencyDayList::b_modificar_Click);
    connect(b_eliminar, &QPushButton::clicked, this, &AgencyDayList::b_eliminar_Click);
    connect(b_salir, &QPushButton::clicked, this, &AgencyDayList::b_salir_Click);
    core::onListDoubleClick(lista, [this] { b_modificar_Click(); });
}

void AgencyDayList::Form_Load()
{
    lista->clear();
    tx_vend->setText(selectedAgency.rowText);
    tx_fech->setText(core::showDate(reconciliationDate));
    date_ = reconciliationDate;
    agency_ = selectedAgency.code;
    reload();
    lista->setFocus();
}

int AgencyDayList::rowCount() const { return lista->topLevelItemCount(); }

int AgencyDayList::selectedPosition() const { return selectedPositionOf(lista); }

void AgencyDayList::loadRows(const QString& procedure,
                             const std::function<void(const core::Call&, QTreeWidgetItem*)>& fill,
                             const core::NameColumnFit& nameColumn)
{
    core::WaitCursor busy;
    core::Call c(procedure);
    c.in(QStringLiteral("p1"), DataType::Char, 10, core::sendDate(date_))
        .in(QStringLiteral("p2"), DataType::Char, 3, agency_)
        .in(QStringLiteral("p3"), DataType::Char, 3, core::groupCode);
    if (!runLoadCall(c)) return;  // the rows shown stay
    lista->clear();
    int n = 0;
    while (c.next()) {
        auto* item = new QTreeWidgetItem(lista);
        fill(c, item);
        core::setRowIndex(item, ++n);
    }
    core::fitNameColumn(lista, nameColumn, n);
    if (n > 0) selectItem(lista, lista->topLevelItem(0));
}

void AgencyDayList::b_incluir_Click()
{
    core::formMode = 1;
    edit(EditedRow::New);
    reload();
    lista->setFocus();
}

void AgencyDayList::b_modificar_Click()
{
    if (core::noticeIfEmpty(rowCount(), core::notice::noRowsToModify)) {
        lista->setFocus();
        return;
    }
    core::formMode = 2;
    const int p = selectedPosition();
    edit(EditedRow::Selected);
    reload();
    if (QTreeWidgetItem* item = p > 0 ? rowAtOrLast(lista, p) : nullptr) selectItem(lista, item);
    lista->setFocus();
}

void AgencyDayList::b_eliminar_Click()
{
    if (core::noticeIfEmpty(rowCount(), core::notice::noRowsToDelete)) {
        lista->setFocus();
        return;
    }
    if (ui::message(core::notice::askDelete, ui::Icon::Question, ui::Buttons::OkCancel) != ui::Answer::Ok) {
        lista->setFocus();
        return;
    }
    if (!deleteSelected()) return;  // the answer is not read; a lost connection stops here
    reload();
    lista->setFocus();
}

void AgencyDayList::b_salir_Click() { reject(); }

} // namespace reconciliation
