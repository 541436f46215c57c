#pragma once
// A list's double click as the user windows take it: anywhere on the list, on a row or on
// the empty space below the rows (an empty list answers with its notice).

#include <functional>

class QAbstractItemView;

namespace users {

void onListDoubleClick(QAbstractItemView* view, std::function<void()> handler);

} // namespace users
