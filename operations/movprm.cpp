#include "operations/movprm.h"

#include "core/dates.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/look.h"
#include "core/waitcursor.h"
#include "core/windows.h"
#include "operations/winnerrows.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace operations {

using core::px;
using db::DataType;

namespace {
const core::MenuRegistrar openItem(QStringLiteral("mov_prm"), [] { core::openWorkWindow<movprm>(); });
} // namespace

movprm::movprm(QWidget* parent) : core::ListWindow(QStringLiteral("Números Premiados"), parent)
{
    setObjectName(QStringLiteral("movprm"));
    buildLayout();
    setCancelButton(b_salir);
    connect(b_salir, &QPushButton::clicked, this, &movprm::b_salir_Click);
    connect(tx_fech, &core::DatePicker::changedByUser, this, [this] {
        if (!loading_) tx_fech_Change();
    });
    connect(timex, &QTimer::timeout, this, loading_.skipWhileRunning([this] { timex_Timer(); }));
}

movprm::~movprm() { timex->stop(); }

void movprm::buildLayout()
{
    core::applyWindowLook(this);
    Label1 = core::makeLabel(QStringLiteral("Label1"), QStringLiteral("Fecha:"), this);
    Label1->setFixedWidth(px(800));
    tx_fech = new core::DatePicker(this);
    tx_fech->setObjectName(QStringLiteral("tx_fech"));
    core::useDataFont(tx_fech);
    tx_fech->setFixedSize(px(1500), px(315));
    b_salir = core::makeButton(QStringLiteral("b_salir"), QStringLiteral("Salir"), this);

    lista = core::makeFlatList(this);
    core::useDataFont(lista);
    lista->setMinimumSize(px(8800), px(5600));
    lista->setColumnCount(5);
    lista->setHeaderLabels({QStringLiteral("Código"), QStringLiteral("Nombre"), QStringLiteral("Número"),
                            QStringLiteral("Signo"), QStringLiteral("Status")});
    const int widths[] = {800, 2790, 2500, 1600, 1500};
    for (int i = 0; i < 5; ++i) lista->setColumnWidth(i, px(widths[i]));
    for (int i = 2; i < 5; ++i) lista->headerItem()->setTextAlignment(i, Qt::AlignHCenter);

    timex = new QTimer(this);
    timex->setObjectName(QStringLiteral("timex"));
    timex->setInterval(30000);

    auto* top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(tx_fech);
    top->addStretch();
    top->addWidget(b_salir);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(px(150), px(220), px(150), px(120));
    v->addLayout(top);
    v->addWidget(lista, 1);
}

void movprm::Form_Load()
{
    {
        auto scope = loading_.hold();
        tx_fech->setDateFromCode(core::workDate);
    }
    listar_premiados();
    timex->start();
}

void movprm::listar_premiados()
{
    auto scope = loading_.hold();
    core::WaitCursor busy;
    core::Call c(QStringLiteral("dstprm"));
    c.in(QStringLiteral("p1"), DataType::Char, 10, core::sendDate(tx_fech->completedDate()))
        .in(QStringLiteral("p2"), DataType::Char, 3, core::groupCode)
        .in(QStringLiteral("p3"), DataType::Integer, core::ZORDER_SYS);
    if (!c.run()) return;  // the list keeps the rows of its last good load
    lista->clear();
    int rows = 0;
    while (c.next()) {
        WinningNumber row{c.text(QStringLiteral("codlot")), c.text(QStringLiteral("nomlot")), c.field(QStringLiteral("codsim")),
                          c.field(QStringLiteral("codrul")),  c.field(QStringLiteral("codzod")), c.field(QStringLiteral("numpre")),
                          c.field(QStringLiteral("status"))};
        const WinningCells cells = winningCells(row);
        auto* item = new QTreeWidgetItem(lista, {row.codlot, row.nomlot, cells.number, cells.sign, cells.status});
        for (int col = 2; col < 5; ++col) item->setTextAlignment(col, Qt::AlignHCenter);
        core::setRowIndex(item, rows);
        core::setRawValue(item, 0, row.codlot);
        core::setRawValue(item, 2, row.numpre);
        core::setRawValue(item, 4, row.status);
        ++rows;
    }
    core::fitNameColumn(lista, {.column = 1, .wide = 2300, .narrow = 2060, .fit = 25}, rows);
}

void movprm::tx_fech_Change() { listar_premiados(); }

void movprm::timex_Timer()
{
    const QList<QTreeWidgetItem*> selected = lista->selectedItems();
    const int position = selected.isEmpty() ? -1 : lista->indexOfTopLevelItem(selected.first());
    listar_premiados();
    if (position < 0 || position >= lista->topLevelItemCount()) return;
    QTreeWidgetItem* item = lista->topLevelItem(position);
    lista->setCurrentItem(item);
    lista->scrollToItem(item);
}

void movprm::b_salir_Click() { closeWindow(); }

} // namespace operations
