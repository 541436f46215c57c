#include "banking/listparts.h"

#include "core/listwindow.h"
#include "core/look.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace banking {

QTreeWidget* makeList(QWidget* parent, int widthTwips, int heightTwips)
{
    QTreeWidget* list = core::makeFlatList(parent);
    list->setAllColumnsShowFocus(true);
    list->setFont(core::dataFont());
    list->header()->setSectionsClickable(false);
    list->setFixedSize(core::px(widthTwips), core::px(heightTwips));
    return list;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption)
{
    QPushButton* b = core::makeButton(QString::fromLatin1(name), caption, parent);
    b->setAutoDefault(false);  // Enter presses only a window's own default button
    return b;
}

void setColumns(QTreeWidget* list, const QList<QPair<QString, int>>& columns)
{
    list->clear();
    list->setColumnCount(int(columns.size()));
    QStringList headings;
    for (const auto& c : columns) headings << c.first;
    list->setHeaderLabels(headings);
    for (int i = 0; i < columns.size(); ++i) list->setColumnWidth(i, core::px(columns[i].second));
}

} // namespace banking
