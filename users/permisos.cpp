#include "users/permisos.h"

#include "core/dbcall.h"
#include "core/globals.h"
#include "core/login_menus.h"
#include "core/look.h"
#include "core/waitcursor.h"
#include "core/windows.h"
#include "core/listwindow.h"
#include "users/userrows.h"
#include "users/usuarios.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace users {

namespace {
using core::px;
using db::DataType;
} // namespace

permisos::permisos(QWidget* parent) : core::ModalList(QStringLiteral("Permisos"), parent)
{
    setObjectName(QStringLiteral("permisos"));
    core::applyWindowLook(this);
    lista = core::makeFlatList(this, {.headers = {QString()},
                                      .widthTwips = 4500,
                                      .heightTwips = 2640,
                                      .headerAlignment = Qt::AlignLeft | Qt::AlignVCenter,
                                      .headerMoves = false});

    b_aceptar = core::makeButton(QStringLiteral("b_aceptar"), QStringLiteral("Aceptar"), this);
    b_aceptar->setDefault(true);
    b_cancelar = core::makeButton(QStringLiteral("b_cancelar"), QStringLiteral("Cancelar"), this);
    setDefaultButton(b_aceptar);
    setCancelButton(b_cancelar);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(b_aceptar);
    buttons->addWidget(b_cancelar);
    auto* column = new QVBoxLayout;
    column->addWidget(lista);
    column->addLayout(buttons);
    // The caption names the user and is set at load; the window widens to show it whole,
    // the list and its buttons staying together in the middle.
    auto* outer = new QHBoxLayout(this);
    outer->addStretch();
    outer->addLayout(column);
    outer->addStretch();
    core::keepTitleWhole(this);
    setTabOrder(b_aceptar, b_cancelar);
    setTabOrder(b_cancelar, lista);

    checks_ = new core::CheckColumn(lista, 0);
    connect(b_aceptar, &QPushButton::clicked, this, &permisos::b_aceptar_Click);
    connect(b_cancelar, &QPushButton::clicked, this, &permisos::b_cancelar_Click);
}

void permisos::Form_Load()
{
    move(px(5500), px(3800));
    lista->clear();
    lista->setColumnWidth(0, px(4430));
    loaded_ = false;
    codes_.clear();

    const usuarios* list = core::existing<usuarios>();
    login_ = list ? list->selectedLogin().trimmed() : QString();
    const QString reg = list ? list->selectedRegister().trimmed() : QString();
    const bool office = reg.isEmpty();
    setWindowTitle(QStringLiteral("Permisos - Usuario: ") + login_
                   + (office ? QStringLiteral(" (Plexa)") : QStringLiteral(" (Agencia)")));
    if (login_.isEmpty()) return;  // no user: nothing to show, nothing a save could change

    core::WaitCursor busy;
    core::Call c(QStringLiteral("getmap"));
    c.in(QStringLiteral("d1"), DataType::Char, 10, login_);
    if (!c.run()) return;
    QStringList locked;
    while (c.next()) locked << c.text(QStringLiteral("codmnu"));

    codes_ = office ? core::groupMenuCodes : core::agencyMenuCodes;
    const QStringList& captions = office ? core::groupMenuCaptions : core::agencyMenuCaptions;
    const QList<bool> ticks = permissionTicks(codes_, locked);
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < codes_.size(); ++i) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, captions.value(i));
        checks_->setCheckable(item, ticks[i]);
        core::setRowIndex(item, i + 1);
        items << item;
    }
    lista->addTopLevelItems(items);
    core::fitNameColumn(lista, {.column = 0, .wide = 4430, .narrow = 4170, .fit = 10}, int(items.size()));
    loaded_ = true;
}

void permisos::b_aceptar_Click()
{
    if (loaded_) {
        QList<bool> ticks;
        for (int i = 0; i < lista->topLevelItemCount(); ++i) ticks << core::CheckColumn::isChecked(lista->topLevelItem(i));
        const QStringList lock = codesToLock(codes_, ticks);
        // The set is replaced whole or not at all.
        core::runInTransaction([&] {
            core::Call clear(QStringLiteral("delmap"));
            clear.in(QStringLiteral("d1"), DataType::Char, 10, login_);
            if (!clear.run()) return false;
            core::Call add(QStringLiteral("actmap"));
            add.in(QStringLiteral("d1"), DataType::Char, 10, login_).in(QStringLiteral("d2"), DataType::Char, 3, QString());
            for (const QString& code : lock) {
                add.set(QStringLiteral("d2"), code);
                if (!add.run()) return false;
            }
            return true;
        });
    }
    accept();
}

void permisos::b_cancelar_Click() { reject(); }

} // namespace users
