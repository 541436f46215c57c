#include "reconciliation/listparts.h"

#include "core/listwindow.h"
#include "core/look.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace reconciliation {

QTreeWidget* makeRowList(QWidget* parent, const QStringList& headers)
{
    QTreeWidget* list = core::makeFlatList(parent);
    list->setAllColumnsShowFocus(true);
    list->setColumnCount(int(headers.size()));
    list->setHeaderLabels(headers);
    return list;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption)
{
    QPushButton* b = core::makeButton(QString::fromLatin1(name), caption, parent);
    b->setAutoDefault(false);
    return b;
}

QLineEdit* makeShownBox(QWidget* parent, const char* name, int twips)
{
    QLineEdit* box = core::makeBox(QString::fromLatin1(name), parent, true);
    box->setFixedWidth(core::px(twips));
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

QHBoxLayout* makeAgencyHeading(QWidget* parent, const char* labelName, QLineEdit* agency)
{
    auto* heading = new QHBoxLayout;
    heading->addWidget(core::makeLabel(QString::fromLatin1(labelName), QStringLiteral("Agencia:"), parent));
    heading->addWidget(agency);
    heading->addStretch();
    return heading;
}

int selectedPositionOf(const QTreeWidget* list)
{
    QTreeWidgetItem* item = list->currentItem();
    return item ? list->indexOfTopLevelItem(item) + 1 : 0;
}

QTreeWidgetItem* rowAtOrLast(const QTreeWidget* list, int position)
{
    const int n = list->topLevelItemCount();
    if (n == 0) return nullptr;
    return list->topLevelItem(std::clamp(position, 1, n) - 1);
}

void FigureRow::setColour(const QColor& colour)
{
    colour_ = QBrush(colour);
    coloured_ = true;
    emitDataChanged();
}

QVariant FigureRow::data(int column, int role) const
{
    const QVariant own = QTreeWidgetItem::data(column, role);
    if (own.isValid()) return own;
    if (role == Qt::TextAlignmentRole && column >= firstFigure_ && column <= lastFigure_)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ForegroundRole && coloured_ && column >= 0 && column <= lastColoured_) return colour_;
    return own;
}

} // namespace reconciliation
