#include "agencies/copven.h"

#include "agencies/ctaven.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/listwindow.h"
#include "core/look.h"
#include "core/typeahead.h"
#include "core/waitcursor.h"
#include "core/windows.h"
#include "platform/ui/ui.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace agencies {

namespace {
using core::px;
constexpr int kCodeColumn = 1;
} // namespace

copven::copven(QWidget* parent) : core::ModalList(QStringLiteral("Copiar Agencia"), parent)
{
    setObjectName(QStringLiteral("copven"));

    lista = core::makeFlatList(this);
    lista->header()->setSectionsMovable(false);
    const core::SearchBox search = core::makeSearchBox(this);
    tx_busc = search.box;
    b_aceptar = core::makeButton(QStringLiteral("b_aceptar"), QStringLiteral("Aceptar"), this, core::AutoDefault::AsQtSets,
                                 core::ButtonSize::Natural);
    b_aceptar->setDefault(true);
    setDefaultButton(b_aceptar);
    b_cancelar = core::makeButton(QStringLiteral("b_cancelar"), QStringLiteral("Cancelar"), this, core::AutoDefault::AsQtSets,
                                  core::ButtonSize::Natural);

    core::layoutTickList(this, lista, search, b_aceptar, b_cancelar);
    resize(px(5200), px(5000));

    connect(b_aceptar, &QPushButton::clicked, this, &copven::b_aceptar_Click);
    connect(b_cancelar, &QPushButton::clicked, this, &copven::b_cancelar_Click);
    setCancelButton(b_cancelar);
    checks_ = new core::CheckColumn(lista, 0);
    checks_->setHeaderToggles(true);
    connect(lista, &QTreeWidget::itemClicked, this, [this] { typeAhead_->clearBox(); });

    typeAhead_ = new core::TypeAhead(lista, tx_busc, core::TypeAhead::listRows(lista, kCodeColumn));
}

void copven::Form_Load()
{
    move(px(6700), px(3000));
    copyDone = false;
    lista->clear();
    lista->setHeaderLabels({QStringLiteral(".."), QStringLiteral("Código"), QStringLiteral("Nombre")});
    lista->setColumnWidth(0, px(300));
    lista->setColumnWidth(1, px(700));
    lista->setColumnWidth(2, px(3600));

    const ctaven* tree = core::existing<ctaven>();
    const QString node = tree ? tree->selectedNodeText() : QString();
    sourceCode_ = node.left(3);
    sourceName_ = node.mid(6);
    setWindowTitle(QStringLiteral("Copiar Agencia - ") + sourceCode_ + QStringLiteral("  ") + sourceName_);

    core::Call c(QStringLiteral("dstvev"));
    c.in(QStringLiteral("d1"), db::DataType::Char, 3, core::groupCode);
    if (c.run()) {
        QList<QTreeWidgetItem*> items;
        while (c.next()) {
            const QString code = c.text(QStringLiteral("codven"));
            if (code == sourceCode_ || code.trimmed() == core::groupCode.trimmed()) continue;  // never the source or the group itself
            auto* item = new QTreeWidgetItem;
            checks_->setCheckable(item, false);
            item->setText(kCodeColumn, code);
            item->setText(2, c.text(QStringLiteral("nomven")));
            core::setRawValue(item, kCodeColumn, c.field(QStringLiteral("codven")));
            core::setRowIndex(item, int(items.size()) + 1);
            items << item;
        }
        lista->addTopLevelItems(items);
        core::fitNameColumn(lista, {.column = 2}, int(items.size()));
        checks_->resetToggle();
    }
}

void copven::lista_ColumnClick(int column)
{
    if (column == checks_->column()) checks_->toggleAll();
}

void copven::b_aceptar_Click()
{
    copySelected();
    accept();
}

void copven::copySelected()
{
    core::WaitCursor busy;  // across every copy call
    core::Call c(QStringLiteral("copven"));
    c.in(QStringLiteral("d1"), db::DataType::Char, 3, sourceCode_).in(QStringLiteral("d2"), db::DataType::Char, 3, QString());
    for (QTreeWidgetItem* item : checks_->checkedItems()) {
        c.set(QStringLiteral("d2"), core::rawValue(item, kCodeColumn).toString().trimmed());
        c.run();
        if (core::connectionLost != 0) break;  // the rows further down are not copied
        copyDone = true;  // a copy the user stopped may have been done: the tree is read again
        // The user closed the window during this copy: those after it are not sent.
        if (db::isCancelled(c.error())) break;
    }
}

void copven::b_cancelar_Click() { reject(); }

} // namespace agencies
