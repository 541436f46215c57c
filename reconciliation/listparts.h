#pragma once
// Parts the reconciliation's list windows share: their report list, their buttons and the
// position of the selected row.

#include <QString>
#include <QStringList>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace reconciliation {

// A flat list named "lista" with one selected row at a time and these column headers.
QTreeWidget* makeRowList(QWidget* parent, const QStringList& headers);
// A 1200 by 380 twips button that Enter does not press unless it is the window's default.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption);
// 1-based position of the selected row; 0 when none.
int selectedPositionOf(const QTreeWidget* list);
// The row at a position, or the last row when the list is shorter (null for an empty list).
QTreeWidgetItem* rowAtOrLast(const QTreeWidget* list, int position);

} // namespace reconciliation
