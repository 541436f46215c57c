#include "banking/movbco.h"

#include "banking/bankrows.h"
#include "core/listwindow.h"
#include "banking/movbco_e.h"
#include "banking/movdpo.h"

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
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace banking {

namespace {

using core::px;
using db::DataType;

enum Column { cAccount, cType, cNumber, cConcept, cAmount, cAgency };

const core::MenuRegistrar openItem(QStringLiteral("mov_bco"), [] { core::openWorkWindow<movbco>(); });
const core::PopupItems<movbco> popupItems{
    {"mbc_incluir", &movbco::b_incluir_Click},
    {"mbc_modificar", &movbco::b_modificar_Click},
    {"mbc_eliminar", &movbco::b_eliminar_Click},
    {"mbc_depositos", &movbco::b_depositos_Click}
};

} // namespace

movbco::movbco(QWidget* parent) : core::ListWindow(QStringLiteral("Movimientos Bancarios"), parent)
{
    setObjectName(QStringLiteral("movbco"));
    buildLayout();
}

void movbco::buildLayout()
{
    QLabel* fecha = core::makeLabel(QStringLiteral("Label1"), QStringLiteral("Fecha:"), this);
    tx_fech = new core::DatePicker(this);
    tx_fech->setObjectName(QStringLiteral("tx_fech"));
    tx_fech->setFixedWidth(px(1500));
    core::useDataFont(tx_fech);

    lista = core::makeFlatList(
        this, {.widthTwips = 10500, .heightTwips = 4540, .dataFont = true, .wholeRowFocus = true, .headerClicks = false});
    // Cells show the server's values untrimmed: trailing blanks are clipped, not elided.
    lista->setTextElideMode(Qt::ElideNone);

    b_incluir = core::makeButton(QStringLiteral("b_incluir"), QStringLiteral("Incluir"), this, core::AutoDefault::Off);
    b_modificar = core::makeButton(QStringLiteral("b_modificar"), QStringLiteral("Modificar"), this, core::AutoDefault::Off);
    b_eliminar = core::makeButton(QStringLiteral("b_eliminar"), QStringLiteral("Eliminar"), this, core::AutoDefault::Off);
    b_depositos = core::makeButton(QStringLiteral("b_depositos"), QStringLiteral("Depósitos"), this, core::AutoDefault::Off);
    b_salir = core::makeButton(QStringLiteral("b_salir"), QStringLiteral("Salir"), this, core::AutoDefault::Off);

    auto* top = new QHBoxLayout;
    top->addWidget(fecha);
    top->addWidget(tx_fech);
    top->addStretch();
    core::layOutList(this, top, lista, {b_incluir, b_modificar, b_eliminar, b_depositos}, b_salir);
    setTabOrder(lista, tx_fech);
    setTabOrder(tx_fech, b_incluir);

    setDefaultButton(b_modificar);
    setCancelButton(b_salir);
    setActionButtons({b_incluir, b_modificar, b_eliminar, b_depositos});
    setPopupMenu(lista, QStringLiteral("menumbc"));
    keepRowSelected(lista);

    connect(b_incluir, &QPushButton::clicked, this, &movbco::b_incluir_Click);
    connect(b_modificar, &QPushButton::clicked, this, &movbco::b_modificar_Click);
    connect(b_eliminar, &QPushButton::clicked, this, &movbco::b_eliminar_Click);
    connect(b_depositos, &QPushButton::clicked, this, &movbco::b_depositos_Click);
    connect(b_salir, &QPushButton::clicked, this, &movbco::closeWindow);
    core::onListDoubleClick(lista, [this] { b_modificar_Click(); });
    connect(tx_fech, &core::DatePicker::changedByUser, this, [this] { cargar_movimientos_bco(); });
}

void movbco::Form_Load()
{
    move(px(450), px(700));
    tx_fech->setDateFromCode(core::workDate);
    core::setColumns(lista, {{QStringLiteral("Cuenta"), 2500}, {QStringLiteral("Tipo"), 700}, {QStringLiteral("Número"), 1300},
                       {QStringLiteral("Concepto"), 2400}, {QStringLiteral("Monto"), 1500}, {QStringLiteral("Agencia"), 2000}});
    lista->headerItem()->setTextAlignment(cType, Qt::AlignHCenter | Qt::AlignVCenter);
    lista->headerItem()->setTextAlignment(cAmount, Qt::AlignRight | Qt::AlignVCenter);
    cargar_movimientos_bco();
}

QDate movbco::pickedDate() const { return tx_fech->date(); }

void movbco::cargar_movimientos_bco()
{
    core::WaitCursor busy;
    const QDate listDate = tx_fech->date();
    core::Call c(QStringLiteral("dspmbc"));
    c.in(QStringLiteral("p1"), DataType::Char, 10, core::sendDate(listDate))
        .in(QStringLiteral("p2"), DataType::Char, 3, QStringLiteral("   "))
        .in(QStringLiteral("p3"), DataType::Char, 3, core::groupCode);
    if (!runLoadCall(c)) return;

    lista->clear();
    rows_.clear();
    while (c.next()) {
        const auto f = [&c](const char* name) { return c.field(QString::fromLatin1(name)); };
        const BankMovement& m = rows_.emplace_back(BankMovement{f("codbco"), f("nombco"), f("tipmov"), f("nummov"),
                                                                f("concep"), f("monto"), f("codven"), f("nomven")});
        auto* item = new QTreeWidgetItem({codeAndShortName(m.codbco, m.nombco), m.tipmov.toString(), m.nummov.toString(),
                                          m.concep.toString(), core::amountCell(m.monto),
                                          codeAndShortName(m.codven, m.nomven)});
        item->setTextAlignment(cType, Qt::AlignHCenter | Qt::AlignVCenter);
        item->setTextAlignment(cAmount, Qt::AlignRight | Qt::AlignVCenter);
        core::setRowIndex(item, int(rows_.size()) - 1);
        lista->addTopLevelItem(item);
    }
    rowsDate_ = listDate;
    core::fitNameColumn(lista, {.column = cConcept, .wide = 2400, .narrow = 2160, .fit = 20}, int(rows_.size()));
    selectRow(lista, 0);
}

std::optional<BankMovement> movbco::currentMovement() const
{
    const int row = core::rowOf(lista->currentItem());
    if (row < 0 || row >= int(rows_.size())) return std::nullopt;
    return rows_[size_t(row)];
}

void movbco::focusList() { lista->setFocus(); }

void movbco::b_incluir_Click()
{
    core::formMode = 1;
    core::runChild<movbco_e>(this);
    cargar_movimientos_bco();
    focusList();
}

void movbco::b_modificar_Click()
{
    core::modifySelected(lista, rowCount(), currentMovement().has_value(), [this] {
        reloadKeepingRow(lista, [this] {
            core::runChild<movbco_e>(this);
            cargar_movimientos_bco();
        });
    });
}

void movbco::b_eliminar_Click()
{
    if (core::noticeIfEmpty(rowCount(), core::notice::noRowsToDelete)) {
        focusList();
        return;
    }
    const std::optional<BankMovement> row = currentMovement();
    if (!row) return;
    if (ui::message(core::notice::askDelete, ui::Icon::Question, ui::Buttons::OkCancel) != ui::Answer::Ok) {
        focusList();
        return;
    }
    {
        // The row is deleted under the date it was loaded for; its answer is not read: the
        // reload shows whether it is gone.
        core::Call del(QStringLiteral("actmbc"));
        del.ret(QStringLiteral("p1"), DataType::Integer)
            .in(QStringLiteral("p2"), DataType::Char, 1, QStringLiteral("3"))
            .in(QStringLiteral("p3"), DataType::Char, 3, core::groupCode)
            .in(QStringLiteral("p4"), DataType::Char, 3, row->codbco.toString().left(3))
            .in(QStringLiteral("p5"), DataType::Char, 10, core::sendDate(rowsDate_))
            .in(QStringLiteral("p6"), DataType::Char, 2, row->tipmov)
            .in(QStringLiteral("p7"), DataType::Char, 10, row->nummov);
        del.run();
    }
    if (core::connectionLost != 0) return;
    cargar_movimientos_bco();
    focusList();
}

void movbco::b_depositos_Click()
{
    core::runChild<movdpo>(this);
    cargar_movimientos_bco();
    focusList();
}

} // namespace banking
