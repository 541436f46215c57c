#include "users/listparts.h"

#include "core/listwindow.h"
#include "core/look.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

namespace users {

QTreeWidget* makeList(QWidget* parent, const QStringList& headers, int widthTwips, int heightTwips)
{
    QTreeWidget* list = core::makeFlatList(parent);
    list->header()->setSectionsMovable(false);
    list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->setColumnCount(int(headers.size()));
    list->setHeaderLabels(headers);
    list->setFixedSize(core::px(widthTwips), core::px(heightTwips));
    return list;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption)
{
    return core::makeButton(QString::fromLatin1(name), caption, parent);
}

void placeWindow(QWidget* window, int xTwips, int yTwips)
{
    if (QWidget* frame = window->parentWidget())
        frame->move(core::px(xTwips), core::px(yTwips));
    else
        window->move(core::px(xTwips), core::px(yTwips));
}

} // namespace users
