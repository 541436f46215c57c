#include "reconciliation/movlup.h"

#include "reconciliation/context.h"
#include "reconciliation/listparts.h"
#include "reconciliation/movclp.h"
#include "reconciliation/movdlp.h"
#include "reconciliation/movhlp.h"
#include "reconciliation/movlup_e.h"
#include "reconciliation/movmlp.h"
#include "reconciliation/rows.h"

#include "core/dates.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/look.h"
#include "core/notices.h"
#include "core/typeahead.h"
#include "core/waitcursor.h"
#include "core/windows.h"
#include "platform/ui/ui.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>

namespace reconciliation {

namespace {

using core::px;
using db::DataType;

const QString kCannotActivate = QStringLiteral("Agencia no puede ser activada.          ");
const QString kAskActivate = QStringLiteral("¿Desea activar la agencia seleccionada?     ");
const QString kAskSuspend = QStringLiteral("¿Desea suspender la agencia seleccionada?     ");

const core::MenuRegistrar openItem(QStringLiteral("mov_lup"), [] { core::openWorkWindow<movlup>(); });
const core::PopupItems<movlup> popupItems{
    {"lup_histor", &movlup::b_histor_Click},
    {"lup_cuenta", &movlup::b_cuenta_Click},
    {"lup_movim", &movlup::b_movim_Click},
    {"lup_depot", &movlup::b_depot_Click},
    {"lup_incluir", &movlup::b_incluir_Click},
    {"lup_status", &movlup::b_status_Click}
};

} // namespace

movlup::movlup(QWidget* parent) : core::ListWindow(QStringLiteral("Cuadre de Cuentas"), parent)
{
    setObjectName(QStringLiteral("movlup"));
    buildLayout();
}

void movlup::buildLayout()
{
    core::applyWindowLook(this);
    tx_fech = new core::DatePicker(this);
    tx_fech->setObjectName(QStringLiteral("tx_fech"));
    tx_fech->setFixedWidth(px(1500));
    tx_busc = core::makeBox(QStringLiteral("tx_busc"), this);
    tx_busc->setMaxLength(3);
    tx_busc->setFixedWidth(px(1500));

    lista = core::makeFlatList(this, {.headers = {QStringLiteral("Agencia"), QStringLiteral("Deuda"), QStringLiteral("Cuenta"),
                                                  QStringLiteral("Movimientos"), QStringLiteral("Depósitos"),
                                                  QStringLiteral("Total"), QStringLiteral("Status")},
                                      .wholeRowFocus = true});
    lista->header()->setSectionsMovable(false);
    lista->setColumnWidth(cAgencia, px(2910));
    for (int c = cDeuda; c <= cTotal; ++c) {
        lista->setColumnWidth(c, px(1500));
        lista->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    lista->setColumnHidden(cStatus, true);
    lista->setFixedSize(px(10500), px(4540));
    keepRowSelected(lista);

    b_histor = core::makeButton(QStringLiteral("b_histor"), QStringLiteral("Histórico"), this, core::AutoDefault::Off);
    b_cuenta = core::makeButton(QStringLiteral("b_cuenta"), QStringLiteral("Cuenta"), this, core::AutoDefault::Off);
    // The longest caption of the row: its button grows to hold it.
    b_movim = core::makeButton(QStringLiteral("b_movim"), QStringLiteral("Movimientos"), this, core::AutoDefault::Off,
                               core::ButtonSize::AtLeastWindow);
    b_depot = core::makeButton(QStringLiteral("b_depot"), QStringLiteral("Depósitos"), this, core::AutoDefault::Off);
    b_incluir = core::makeButton(QStringLiteral("b_incluir"), QStringLiteral("Incluir"), this, core::AutoDefault::Off);
    b_status = core::makeButton(QStringLiteral("b_status"), QStringLiteral("Status"), this, core::AutoDefault::Off);
    b_salir = core::makeButton(QStringLiteral("b_salir"), QStringLiteral("Salir"), this, core::AutoDefault::Off);

    auto* top = new QHBoxLayout;
    top->addWidget(core::makeLabel(QStringLiteral("Label1"), QStringLiteral("Fecha:"), this));
    top->addWidget(tx_fech);
    top->addSpacing(px(700));
    top->addWidget(core::makeLabel(QStringLiteral("Label2"), QStringLiteral("Agencia:"), this));
    top->addWidget(tx_busc);
    top->addStretch();
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {b_histor, b_cuenta, b_movim, b_depot, b_incluir, b_status}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(b_salir);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(px(150), px(250), px(150), px(150));
    layout->setSpacing(px(200));
    layout->addLayout(top);
    layout->addWidget(lista);
    layout->addLayout(buttons);

    setTabOrder(tx_busc, lista);
    QWidget* previous = lista;
    for (QPushButton* b : {b_histor, b_cuenta, b_movim, b_depot, b_incluir, b_status, b_salir, static_cast<QPushButton*>(nullptr)}) {
        QWidget* next = b ? static_cast<QWidget*>(b) : tx_fech;
        setTabOrder(previous, next);
        previous = next;
    }

    setDefaultButton(b_movim);
    setCancelButton(b_salir);
    setPopupMenu(lista, QStringLiteral("menulup"));

    typeAhead_ = new core::TypeAhead(lista, tx_busc, core::TypeAhead::listRows(lista, cAgencia));

    connect(b_histor, &QPushButton::clicked, this, &movlup::b_histor_Click);
    connect(b_cuenta, &QPushButton::clicked, this, &movlup::b_cuenta_Click);
    connect(b_movim, &QPushButton::clicked, this, &movlup::b_movim_Click);
    connect(b_depot, &QPushButton::clicked, this, &movlup::b_depot_Click);
    connect(b_incluir, &QPushButton::clicked, this, &movlup::b_incluir_Click);
    connect(b_status, &QPushButton::clicked, this, &movlup::b_status_Click);
    connect(b_salir, &QPushButton::clicked, this, &movlup::b_salir_Click);
    connect(lista, &QTreeWidget::itemClicked, this, [this] { typeAhead_->clearBox(); });
    connect(lista, &QTreeWidget::itemDoubleClicked, this, [this] { b_depot_Click(); });
    connect(tx_fech, &core::DatePicker::changedByUser, this, [this] {
        cargar_lup();
        typeAhead_->clearBox();
        lista->setFocus();
    });
}

void movlup::Form_Load()
{
    move(px(450), px(700));
    tx_fech->setDateFromCode(core::workDate.isValid() ? core::workDate : QDate::currentDate());
    shownDate_ = tx_fech->date();
    lista->clear();
    cargar_lup();
}

int movlup::rowCount() const { return lista->topLevelItemCount(); }

int movlup::selectedPosition() const { return selectedPositionOf(lista); }

void movlup::colourRow(QTreeWidgetItem* item, const QColor& colour)
{
    if (auto* row = dynamic_cast<FigureRow*>(item)) row->setColour(colour);
}

void movlup::cargar_lup()
{
    core::WaitCursor busy;
    const QDate date = tx_fech->date();
    core::Call c(QStringLiteral("dspluv"));
    c.in(QStringLiteral("p1"), DataType::Char, 10, core::sendDate(date))
        .in(QStringLiteral("p2"), DataType::Char, 3, QVariant())
        .in(QStringLiteral("p3"), DataType::Char, 3, core::groupCode);
    if (!c.run()) return;  // the rows of the day shown before stay

    // The rows are made apart from the list and join it at once: the list then takes one
    // insertion instead of a change per cell.
    QList<QTreeWidgetItem*> items;
    while (c.next()) {
        const Figures figures = readFigures(c, FigureSource::DayList);
        if (skipShownRow(figures.texts.data())) continue;
        auto* item = new FigureRow({.first = cDeuda, .last = cTotal, .lastColoured = cTotal});
        const QVariant& code = c.field(QStringLiteral("codven"));
        item->setText(cAgencia, agencyRowText(code.toString(), c.text(QStringLiteral("nomven"))));
        core::setRawValue(item, cAgencia, code.toString());
        fillFigureCells(item, cDeuda, figures);
        const QVariant& status = c.field(QStringLiteral("status"));
        const QString statusText = status.isNull() ? QString() : QString::number(status.toLongLong());
        item->setText(cStatus, statusText);
        core::setRawValue(item, cStatus, status);
        core::setRowIndex(item, int(items.size()) + 1);
        item->setColour(statusColour(statusText, ColourPath::FullLoad));
        items << item;
    }
    lista->clear();
    lista->addTopLevelItems(items);
    shownDate_ = date;
    const int n = int(items.size());
    core::fitNameColumn(lista, {.column = cAgencia, .wide = 2910, .narrow = 2670, .fit = 20}, n);
    if (n > 0) selectItem(lista, items.first());
    habilitar_botones();
    tx_busc->setFocus();
}

void movlup::refrescar_lup()
{
    QTreeWidgetItem* item = lista->currentItem();
    if (!item) return;
    core::WaitCursor busy;
    core::Call c(QStringLiteral("dspluv"));
    c.in(QStringLiteral("p1"), DataType::Char, 10, core::sendDate(shownDate_))
        .in(QStringLiteral("p2"), DataType::Char, 3, core::rawValue(item, cAgencia))
        .in(QStringLiteral("p3"), DataType::Char, 3, core::groupCode);
    if (!c.run() || !c.next()) return;
    fillFigureCells(item, cDeuda, readFigures(c, FigureSource::DayList), NullFigure::KeepsCell);
    const QVariant status = c.field(QStringLiteral("status"));
    if (!status.isNull()) {
        item->setText(cStatus, QString::number(status.toLongLong()));
        core::setRawValue(item, cStatus, status);
    }
    colourRow(item, statusColour(item->text(cStatus), ColourPath::Refresh));
}

void movlup::habilitar_botones()
{
    const bool rows = rowCount() > 0;
    for (QPushButton* b : {b_histor, b_cuenta, b_movim, b_depot}) b->setEnabled(rows);
}

void movlup::publishSelection()
{
    QTreeWidgetItem* item = lista->currentItem();
    if (!item) {
        selectedAgency = SelectedAgency();
        return;
    }
    selectedAgency.code = core::rawValue(item, cAgencia).toString();
    selectedAgency.rowText = item->text(cAgencia);
    selectedAgency.total = core::rawValue(item, cTotal);
}

void movlup::drillDown(const std::function<void()>& showChild, ChildDay day, AfterChild after)
{
    const int p = selectedPosition();
    publishSelection();
    if (day == ChildDay::Shown) reconciliationDate = shownDate_;
    if (showChild) showChild();
    if (after == AfterChild::Refresh)
        refrescar_lup();
    else if (after == AfterChild::Reload)
        cargar_lup();
    const int n = rowCount();
    if (n >= 1) {
        QTreeWidgetItem* item = lista->topLevelItem(p >= 1 ? std::min(p, n) - 1 : n - 1);
        selectItem(lista, item);
        lista->scrollToItem(item);
    }
    lista->setFocus();
}

void movlup::b_histor_Click()
{
    if (selectedPosition() == 0) return;
    drillDown([this] { core::runChild<movhlp>(this, shownDate_); }, ChildDay::Given, AfterChild::Refresh);
}

void movlup::b_cuenta_Click()
{
    if (selectedPosition() == 0) return;
    drillDown([this] { core::runChild<movclp>(this); }, ChildDay::Shown, AfterChild::Nothing);
}

void movlup::b_movim_Click()
{
    if (selectedPosition() == 0) return;
    drillDown([this] { core::runChild<movmlp>(this); }, ChildDay::Shown, AfterChild::Refresh);
}

void movlup::b_depot_Click()
{
    if (selectedPosition() == 0) return;
    drillDown([this] { core::runChild<movdlp>(this); }, ChildDay::Shown, AfterChild::Refresh);
}

void movlup::b_incluir_Click()
{
    drillDown([this] { core::runChild<movlup_e>(this); }, ChildDay::Shown, AfterChild::Reload);
}

void movlup::b_status_Click()
{
    if (rowCount() == 0) {
        ui::message(core::notice::noRowsToUpdate, ui::Icon::Information);
        lista->setFocus();
        return;
    }
    QTreeWidgetItem* item = lista->currentItem();
    if (!item) {
        lista->setFocus();
        return;
    }
    const QString status = item->text(cStatus);
    if (status == QLatin1String("3")) {
        ui::message(kCannotActivate, ui::Icon::Information);
        lista->setFocus();
        return;
    }
    const QString question = status == QLatin1String("2") ? kAskActivate : kAskSuspend;
    if (ui::message(question, ui::Icon::Question, ui::Buttons::OkCancel) != ui::Answer::Ok) {
        lista->setFocus();
        return;
    }
    core::Call c(QStringLiteral("actsta"));
    c.ret().in(QStringLiteral("p1"), DataType::VarChar, 3, core::rawValue(item, cAgencia));
    if (!c.run()) return;  // the row stays as it was
    const QVariant answer = c.returnValue();
    const QString text = answer.isNull() ? QString() : QString::number(answer.toLongLong());
    item->setText(cStatus, text);
    core::setRawValue(item, cStatus, answer);
    colourRow(item, statusColour(text, ColourPath::StatusSwitch));
    lista->setFocus();
}

void movlup::b_salir_Click() { closeWindow(); }

} // namespace reconciliation
