#include "users/mensajes_v.h"

#include "core/dbcall.h"
#include "core/look.h"
#include "core/typeahead.h"
#include "core/waitcursor.h"
#include "core/listwindow.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace users {

namespace {
using core::px;
using db::DataType;
enum Column { cTick, cCode, cName };
} // namespace

mensajes_v::mensajes_v(int mode, qint64 number, QWidget* parent)
    : core::ModalList(QStringLiteral("Mensaje - Vendedores"), parent), mode_(mode), number_(number)
{
    setObjectName(QStringLiteral("mensajes_v"));
    core::applyWindowLook(this);
    lista = core::makeFlatList(this, {.headers = {QStringLiteral(".."), QStringLiteral("Código"), QStringLiteral("Nombre")},
                                      .widthTwips = 4700,
                                      .heightTwips = 4150,
                                      .headerAlignment = Qt::AlignLeft | Qt::AlignVCenter,
                                      .headerMoves = false});

    const core::SearchBox search = core::makeSearchBox(this);
    tx_busc = search.box;
    b_aceptar = core::makeButton(QStringLiteral("b_aceptar"), QStringLiteral("Aceptar"), this);
    b_cancelar = core::makeButton(QStringLiteral("b_cancelar"), QStringLiteral("Cancelar"), this);
    setDefaultButton(b_aceptar);
    setCancelButton(b_cancelar);

    core::layoutTickList(this, lista, search, b_aceptar, b_cancelar);

    checks_ = new core::CheckColumn(lista, cTick);
    typeAhead_ = new core::TypeAhead(lista, tx_busc, core::TypeAhead::listRows(lista, cCode));
    connect(b_aceptar, &QPushButton::clicked, this, &mensajes_v::b_aceptar_Click);
    connect(b_cancelar, &QPushButton::clicked, this, &mensajes_v::b_cancelar_Click);
    // A click on a row, a tick or a header starts the next search afresh.
    connect(lista, &QTreeWidget::itemClicked, this, [this] { typeAhead_->clearBox(); });
    connect(lista->header(), &QHeaderView::sectionClicked, this, [this] { typeAhead_->clearBox(); });
    connect(checks_, &core::CheckColumn::tickedByUser, this, [this](QTreeWidgetItem* item, bool checked) {
        typeAhead_->clearBox();
        if (mode_ != 1) checks_->setChecked(item, !checked);  // receipts are the server's
    });
}

void mensajes_v::Form_Load()
{
    core::WaitCursor busy;
    move(px(6000), px(2500));
    const bool choosing = mode_ == 1;
    setWindowTitle(choosing ? QStringLiteral("Mensajes - Seleccionar Agencias") : QStringLiteral("Mensajes - Recibidos"));
    b_aceptar->setEnabled(choosing);
    b_aceptar->setDefault(choosing);
    b_cancelar->setDefault(!choosing);
    checks_->setHeaderToggles(choosing);
    lista->clear();
    lista->setColumnWidth(cTick, px(300));
    lista->setColumnWidth(cCode, px(700));
    lista->setColumnWidth(cName, px(3600));
    checks_->resetToggle();

    core::Call c(QStringLiteral("getsme"));
    c.in(QStringLiteral("d1"), DataType::Integer, mode_).in(QStringLiteral("d2"), DataType::BigInt, number_);
    if (!c.run()) return;
    QList<QTreeWidgetItem*> items;
    while (c.next()) {
        auto* item = new QTreeWidgetItem;
        const QVariant status = c.field(QStringLiteral("status"));
        checks_->setCheckable(item, !status.isNull() && status.toLongLong() != 0);
        item->setText(cCode, c.text(QStringLiteral("codven")));
        item->setText(cName, c.text(QStringLiteral("nomven")));
        core::setRawValue(item, cCode, c.field(QStringLiteral("codven")));
        core::setRowIndex(item, int(items.size()) + 1);
        items << item;
    }
    lista->addTopLevelItems(items);
    core::fitNameColumn(lista, {.column = cName}, int(items.size()));
}

void mensajes_v::b_aceptar_Click()
{
    if (mode_ != 1) return;
    const QList<QTreeWidgetItem*> ticked = checks_->checkedItems();
    if (!ticked.isEmpty()) {
        // Every recipient is added, or none.
        core::runInTransaction([&] {
            core::Call c(QStringLiteral("actsme"));
            c.in(QStringLiteral("d1"), DataType::Integer, 1)
                .in(QStringLiteral("d2"), DataType::BigInt, number_)
                .in(QStringLiteral("d3"), DataType::VarChar, 3, QString());
            for (QTreeWidgetItem* item : ticked) {
                c.set(QStringLiteral("d3"), core::rawValue(item, cCode).toString().trimmed());
                if (!c.run()) return false;
            }
            return true;
        });
    }
    accept();
}

void mensajes_v::b_cancelar_Click() { reject(); }

} // namespace users
