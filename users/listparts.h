#pragma once
// What the user and message lists share: their list's look and the row their current item
// shows, counted from 1.

#include "core/listwindow.h"

#include <QList>
#include <QTreeWidget>

namespace users {

// The list of a user or message window: its headers over a list of the given width, 4550
// twips high, headers aligned left and kept in their places.
inline QTreeWidget* makeUserList(QWidget* parent, const QStringList& headers, int widthTwips)
{
    return core::makeFlatList(parent, {.headers = headers,
                                       .widthTwips = widthTwips,
                                       .heightTwips = 4550,
                                       .headerAlignment = Qt::AlignLeft | Qt::AlignVCenter,
                                       .headerMoves = false});
}

// The row the list's current item shows (its row index counts from 1), or null.
template <class Row>
const Row* currentRow(const QTreeWidget* list, const QList<Row>& rows)
{
    const int row = core::rowOf(list->currentItem());
    return row >= 1 && row <= rows.size() ? &rows[row - 1] : nullptr;
}

} // namespace users
