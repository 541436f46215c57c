#include "reconciliation/movclp.h"

#include "reconciliation/context.h"
#include "reconciliation/rows.h"

#include "core/dates.h"
#include "core/dbcall.h"
#include "core/listwindow.h"
#include "core/look.h"
#include "core/waitcursor.h"
#include "platform/ui/ui.h"

#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace reconciliation {

using core::px;
using db::DataType;

movclp::movclp(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("movclp"));
    setWindowTitle(QStringLiteral("Cuenta Agencia"));
    core::applyWindowLook(this);
    tx_fech = core::makeBox(QStringLiteral("tx_fech"), this, true);
    tx_fech->setFixedWidth(px(1500));
    tx_fech->setFocusPolicy(Qt::NoFocus);
    tx_vend = core::makeBox(QStringLiteral("tx_vend"), this, true);
    tx_vend->setFixedWidth(px(3500));
    tx_vend->setFocusPolicy(Qt::NoFocus);
    lista = new QListWidget(this);
    lista->setObjectName(QStringLiteral("lista"));
    core::noKeyboardSearch(lista);
    QFont mono(QStringLiteral("Courier New"));
    mono.setPointSizeF(8.25);
    mono.setStyleHint(QFont::TypeWriter);
    lista->setFont(mono);
    // Wide enough for a 78-character line.
    lista->setMinimumSize(std::max(px(9000), QFontMetrics(mono).horizontalAdvance(QString(80, QLatin1Char('X'))) + 30),
                          px(4500));
    b_salir = core::makeButton(QStringLiteral("b_salir"), QStringLiteral("Salir"), this);
    b_salir->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(core::makeLabel(QStringLiteral("Label1"), QStringLiteral("Agencia:"), this));
    top->addWidget(tx_vend);
    top->addSpacing(px(300));
    top->addWidget(core::makeLabel(QStringLiteral("Label2"), QStringLiteral("Fecha:"), this));
    top->addWidget(tx_fech);
    top->addStretch();
    top->addWidget(b_salir);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lista);
    // Made larger, the list shows more of the account and "Salir" stays at the right.
    ui::letGrow(this);
    connect(b_salir, &QPushButton::clicked, this, &movclp::b_salir_Click);
}

void movclp::Form_Load()
{
    tx_vend->setText(selectedAgency.rowText);
    agency_ = selectedAgency.code;
    date_ = reconciliationDate;
    cargar_cuenta();
}

void movclp::cargar_cuenta()
{
    core::WaitCursor busy;
    core::Call c(QStringLiteral("dspclv"));
    c.in(QStringLiteral("p1"), DataType::Char, 10, core::sendDate(date_)).in(QStringLiteral("p2"), DataType::Char, 3, agency_);
    if (!c.run()) return;
    std::vector<DayAccountRow> rows;
    while (c.next()) {
        DayAccountRow r{c.field(QStringLiteral("xfecmov")), c.field(QStringLiteral("xloteria")), c.field(QStringLiteral("xmonto")),
                        c.field(QStringLiteral("xcomision")), c.field(QStringLiteral("xpremio")), c.field(QStringLiteral("xtotal"))};
        tx_fech->setText(core::showServerDate(r.xfecmov));
        rows.push_back(std::move(r));
    }
    lista->addItems(dayAccountLines(rows));
}

void movclp::b_salir_Click() { reject(); }

} // namespace reconciliation
