#pragma once
// What the user and message lists share: the row their current item shows, counted from 1.

#include "core/listwindow.h"

#include <QList>
#include <QTreeWidget>

namespace users {

// The row the list's current item shows (its row index counts from 1), or null.
template <class Row>
const Row* currentRow(const QTreeWidget* list, const QList<Row>& rows)
{
    const int row = core::rowOf(list->currentItem());
    return row >= 1 && row <= rows.size() ? &rows[row - 1] : nullptr;
}

} // namespace users
